#include "settings/KvApplication.h"

#include "platform/AtomicWrite.h"
#include "text/DataFile.h"
#include "text/TextHelpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vistorn {

namespace {

QString keyOf(const QByteArray& line) {
    const qsizetype equals = line.indexOf('=');
    return equals < 0 ? QString() : QString::fromUtf8(line.left(equals));
}

QList<QByteArray> splitLines(const QByteArray& content) {
    QList<QByteArray> lines = content.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the newline that ends the last line starts no new one
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

} // namespace

KvApplication::KvApplication(QWidget* window) : mainWindow(window) {
    read();
}

QString KvApplication::FileName() const {
    return AppDir() + QStringLiteral("app.inf");
}

void KvApplication::read() {
    lines.clear();
    readFailed = false;
    lastError.clear();
    const DataFile file = ReadDataFile(FileName());
    if (file.status == DataFile::Missing)
        return;
    if (!file.ok()) {
        readFailed = true;
        lastError = QStringLiteral("The settings file \"%1\" cannot be read (%2). Vistorn starts "
                                   "with its default settings and leaves the file as it is.")
                        .arg(FileName(), file.error);
        return;
    }
    lines = splitLines(file.bytes);
}

void KvApplication::Load() {
    read();
    if (mainWindow && HasKey(QStringLiteral("WindowWidth")))
        SetOuterGeometry(mainWindow, GetInt(QStringLiteral("WindowLeft")),
                         GetInt(QStringLiteral("WindowTop")), GetInt(QStringLiteral("WindowWidth")),
                         GetInt(QStringLiteral("WindowHeight")));
}

bool KvApplication::Save() {
    if (mainWindow && IsNormalState(mainWindow)) {
        const QRect frame = mainWindow->frameGeometry();
        SetInt(QStringLiteral("WindowLeft"), frame.x());
        SetInt(QStringLiteral("WindowTop"), frame.y());
        SetInt(QStringLiteral("WindowWidth"), frame.width());
        SetInt(QStringLiteral("WindowHeight"), frame.height());
    }
    if (readFailed)
        return false; // lastError already says why the file is left alone
    QByteArray content;
    for (const QByteArray& line : lines)
        content += line + "\r\n";
    // Written beside the old file, synced and renamed over it, so a crash or a full disk
    // leaves the old one; every failed step is reported (QSaveFile let a failed flush or
    // sync through and renamed an empty file over the settings).
    if (const QString failure = platform::tryWriteFileAtomically(FileName(), content);
        !failure.isEmpty()) {
        lastError = QStringLiteral("The settings could not be saved to \"%1\" (%2).")
                        .arg(FileName(), failure);
        return false;
    }
    lastError.clear();
    return true;
}

qsizetype KvApplication::indexOf(const QString& key) const {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype equals = lines.at(i).indexOf('=');
        if (equals >= 0 && keyOf(lines.at(i)).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString KvApplication::GetValue(const QString& key) const {
    const qsizetype i = indexOf(key);
    if (i < 0)
        return {};
    const QByteArray& line = lines.at(i);
    return QString::fromUtf8(line.mid(line.indexOf('=') + 1));
}

void KvApplication::SetValue(const QString& key, const QString& value) {
    const qsizetype i = indexOf(key);
    if (i < 0) {
        lines.append(key.toUtf8() + '=' + value.toUtf8());
    } else if (value.isEmpty()) {
        lines.removeAt(i);
    } else {
        QByteArray& line = lines[i];
        line = line.left(line.indexOf('=') + 1) + value.toUtf8();
    }
}

int KvApplication::GetInt(const QString& key) const {
    return StrToInt(GetValue(key)).value_or(0);
}

void KvApplication::SetInt(const QString& key, int value) {
    SetValue(key, QString::number(value));
}

bool KvApplication::HasKey(const QString& key) const {
    return indexOf(key) >= 0;
}

bool KvApplication::UpdateDue(int days, int runs) {
    return UpdateDue(days, runs, QDateTime::currentDateTime());
}

bool KvApplication::UpdateDue(int days, int runs, const QDateTime& now) {
    const QString dateKey = QStringLiteral("LastUpdateDate");
    const QString runsKey = QStringLiteral("LastUpdateRuns");
    const qint64 today = DayNumber(now);
    if (!HasKey(dateKey) || !HasKey(runsKey)) {
        SetValue(dateKey, QString::number(today));
        SetInt(runsKey, 1);
        return false;
    }
    const qint64 stored = GetInt(dateKey);
    const int count = qMax(GetInt(runsKey), 0);
    if (stored > today)
        SetValue(dateKey, QString::number(today));
    const bool due = today - stored > days && count > runs;
    if (due) {
        SetValue(dateKey, QString::number(today));
        SetInt(runsKey, 1);
    } else {
        SetInt(runsKey, count + 1);
    }
    return due;
}

qint64 DayNumber(const QDateTime& when) {
    const QDate epoch(1899, 12, 30);
    const QTime time = when.time();
    const double fraction = time.msecsSinceStartOfDay() / 86400000.0;
    return RoundHalfEven(double(epoch.daysTo(when.date())) + fraction);
}

bool IsNormalState(const QWidget* window) {
    return !(window->windowState() &
             (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

namespace {

// A side smaller than this, or larger than twice the desktop, is no stored window size.
constexpr int kMinimumSide = 200;
// The design's outer size, for a window whose stored size is not sane.
constexpr int kDesignWidth = 997;
constexpr int kDesignHeight = 745;
// How much of the top edge must lie on a screen for the user to grab and move the window.
constexpr int kGrabWidth = 100;
constexpr int kGrabHeight = 24;

int saneSide(qint64 side, int desktopSide, int fallback) {
    if (side < kMinimumSide || side > 2 * qint64(qMax(desktopSide, kMinimumSide)))
        return fallback;
    return int(side);
}

} // namespace

QRect PlaceOnScreen(qint64 left, qint64 top, qint64 width, qint64 height, QSize least) {
    QRect desktop;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        desktop |= screen->geometry();
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect home = primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
    const int fallbackWidth = qMin(kDesignWidth, home.width());
    const int fallbackHeight = qMin(kDesignHeight, home.height());
    const int w = qMax(saneSide(width, desktop.width(), fallbackWidth), least.width());
    const int h = qMax(saneSide(height, desktop.height(), fallbackHeight), least.height());
    // Far-off positions are out of every screen; bounding them keeps the rectangle's
    // arithmetic inside int.
    const qint64 reach = qint64(1) << 24;
    if (left > -reach && left < reach && top > -reach && top < reach) {
        const QRect frame(int(left), int(top), w, h);
        const QRect grip(frame.left(), frame.top(), frame.width(), qMin(kGrabHeight, h));
        for (const QScreen* screen : screens) {
            const QRect shared = grip & screen->availableGeometry();
            if (shared.width() >= qMin(kGrabWidth, w) && shared.height() >= qMin(kGrabHeight, h))
                return frame;
        }
    }
    // Nowhere to be seen: centred on the primary screen, smaller than it (unless the window
    // cannot be made that small).
    // A tenth of the screen is left free, so the window manager's own frame fits too.
    const QSize size(qMax(qMin(w, home.width() * 9 / 10), least.width()),
                     qMax(qMin(h, home.height() * 9 / 10), least.height()));
    return QRect(home.center() - QPoint(size.width() / 2, size.height() / 2), size);
}

void SetOuterGeometry(QWidget* window, int left, int top, int width, int height) {
    // The frame is known only once the window is shown; before that it counts as none.
    const QRect frame = window->frameGeometry();
    const int extraWidth = frame.width() - window->width();
    const int extraHeight = frame.height() - window->height();
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize()) +
                        QSize(extraWidth, extraHeight);
    const QRect placed = PlaceOnScreen(left, top, width, height, least);
    window->resize(qMax(placed.width() - extraWidth, 1), qMax(placed.height() - extraHeight, 1));
    window->move(placed.topLeft());
}

} // namespace vistorn
