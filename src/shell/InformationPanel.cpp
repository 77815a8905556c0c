#include "shell/InformationPanel.h"

#include "platform/BackgroundWork.h"
#include "platform/NativeNames.h"
#include "widgets/HistogramView.h"
#include "widgets/ImageView.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <exception>

namespace vistorn {

namespace {

// A folder's path breaks after each separator, so a deep one wraps instead of widening the
// panel.
QString Breakable(const QString& text) {
    QString broken = text;
    broken.replace(QLatin1Char('/'), QStringLiteral("/\u200b"));
    return broken;
}

QLabel* LineLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

InformationPanel::InformationPanel(widgets::ImageView* shownIn, QWidget* parent)
    : QDockWidget(QStringLiteral("Image Information"), parent), view(shownIn),
      jobs(std::make_shared<platform::JobCount>()) {
    setObjectName(QStringLiteral("PnlInformation"));
    setFeatures(QDockWidget::DockWidgetClosable);
    setAllowedAreas(Qt::RightDockWidgetArea);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("CtrlInformation"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    // A size smaller than the window's, as panels of facts beside a picture usually are: more
    // lines fit on one row of the narrow panel.
    QFont small = content->font();
    if (small.pointSizeF() > 0) {
        small.setPointSizeF(small.pointSizeF() * 0.9);
        content->setFont(small);
    }
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(6, 4, 6, 6);
    column->setSpacing(8);
    histogram = new widgets::HistogramView(content);
    histogram->setObjectName(QStringLiteral("CtrlHistogram"));
    column->addWidget(histogram);
    note = LineLabel(QStringLiteral("No image is shown."), content);
    note->setEnabled(false);
    note->hide(); // until there is nothing to show
    column->addWidget(note);
    linesBox = new QWidget(content);
    lines = new QGridLayout(linesBox);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setHorizontalSpacing(8);
    lines->setVerticalSpacing(2);
    lines->setColumnStretch(1, 1);
    column->addWidget(linesBox);
    column->addStretch(1);
    scroll->setWidget(content);
    setWidget(scroll);
    setMinimumWidth(230);
    // Shown and hidden only through the Show menu's item, which keeps the setting: the main
    // window's own menu of its panels would bypass it.
    toggleViewAction()->setVisible(false);
}

InformationPanel::~InformationPanel() {
    jobs->waitUntilIdle();
}

QSize InformationPanel::sizeHint() const {
    return {300, QDockWidget::sizeHint().height()};
}

bool InformationPanel::Idle() const {
    return jobs->running() == 0;
}

void InformationPanel::Follow(const QString& shownFile) {
    file = shownFile;
    if (!isHidden())
        refresh();
}

void InformationPanel::closeEvent(QCloseEvent* event) {
    QDockWidget::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT Closed();
}

void InformationPanel::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    refresh();
}

// Closed, the panel forgets what it showed, so opening it again reads the image then shown.
void InformationPanel::hideEvent(QHideEvent* event) {
    QDockWidget::hideEvent(event);
    if (isHidden())
        forget();
}

void InformationPanel::forget() {
    ++factsRound;
    ++pictureRound;
    factsFor = {};
    pictureKey = 0;
}

void InformationPanel::refresh() {
    if (file.isEmpty()) {
        forget();
        showFacts({});
        histogram->clear();
        return;
    }
    const QFileInfo info(file);
    const Stamp stamp{file, info.size(), info.lastModified()};
    if (stamp != factsFor)
        readFacts(stamp);
    // The picture as the view holds it: the full one, or the fitted copy of one too large to
    // hold, whose detail comes from tiles.
    const QImage picture = view->image().isNull() ? view->preview() : view->image();
    if (picture.isNull()) {
        ++pictureRound;
        pictureKey = 0;
        histogram->clear();
    } else if (picture.cacheKey() != pictureKey) {
        countPicture(picture);
    }
}

void InformationPanel::readFacts(const Stamp& stamp) {
    factsFor = stamp;
    const quint64 round = ++factsRound;
    const QFileInfo info(stamp.file);
    const std::string path = platform::nativePath(stamp.file);
    const std::string name = platform::shownName(info.fileName()).toStdString();
    const std::string folder =
        platform::shownName(QDir::toNativeSeparators(info.absolutePath())).toStdString();
    // As the smooth copy is, it is about the picture on screen; it never waits behind a
    // neighbour's prefetch or the strip's thumbnails.
    platform::BackgroundWork::instance().start(
        jobs,
        [this, round, path, name, folder] {
            std::vector<imaging::FactGroup> groups;
            try {
                groups = imaging::describePhotoFacts(imaging::readPhotoFacts(path), name, folder);
            } catch (const std::exception& error) {
                groups = {{"File", {{"Name", name}, {"Problem", error.what()}}}};
            }
            QMetaObject::invokeMethod(
                this,
                [this, round, groups = std::move(groups)] {
                    if (round == factsRound)
                        showFacts(groups);
                },
                Qt::QueuedConnection);
        },
        platform::JobPriority::ScaledCopy);
}

void InformationPanel::countPicture(const QImage& picture) {
    pictureKey = picture.cacheKey();
    const quint64 round = ++pictureRound;
    platform::BackgroundWork::instance().start(
        jobs,
        [this, round, picture] {
            imaging::Histogram counted;
            try {
                counted = widgets::HistogramOf(picture);
            } catch (const std::exception&) {
                // Out of memory for a converted copy: no histogram rather than none of the rest.
            }
            QMetaObject::invokeMethod(
                this,
                [this, round, counted] {
                    if (round == pictureRound)
                        histogram->setHistogram(counted);
                },
                Qt::QueuedConnection);
        },
        platform::JobPriority::ScaledCopy);
}

void InformationPanel::showFacts(const std::vector<imaging::FactGroup>& groups) {
    shown = groups;
    while (QLayoutItem* item = lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    note->setVisible(groups.empty());
    int row = 0;
    for (const imaging::FactGroup& group : groups) {
        QLabel* title = LineLabel(QString::fromStdString(group.title), linesBox);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        if (row > 0)
            title->setContentsMargins(0, 8, 0, 0);
        lines->addWidget(title, row++, 0, 1, 2);
        for (const imaging::FactLine& line : group.lines) {
            QLabel* label = LineLabel(QString::fromStdString(line.label), linesBox);
            label->setForegroundRole(QPalette::PlaceholderText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            const QString value = QString::fromStdString(line.value);
            QLabel* shownValue =
                LineLabel(line.label == "Folder" ? Breakable(value) : value, linesBox);
            shownValue->setWordWrap(true);
            shownValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
            shownValue->setToolTip(value);
            lines->addWidget(label, row, 0);
            lines->addWidget(shownValue, row++, 1);
        }
    }
}

QString InformationPanel::Text() const {
    QStringList text;
    for (const imaging::FactGroup& group : shown) {
        text << QString::fromStdString(group.title);
        for (const imaging::FactLine& line : group.lines)
            text << QString::fromStdString(line.label + ": " + line.value);
    }
    return text.join(QLatin1Char('\n'));
}

} // namespace vistorn
