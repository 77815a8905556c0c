#include "image/KvImageEn.h"

#include "image/TiledPicture.h"
#include "imaging/Imaging.h"
#include "platform/AtomicWrite.h"
#include "platform/MonitorColour.h"
#include "platform/NativeNames.h"
#include "platform/Prompter.h"
#include "text/BindEvent.h"
#include "text/TextHelpers.h"
#include "widgets/AnimationPlayer.h"
#include "widgets/ImageView.h"
#include "widgets/QImageFrom.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLocale>
#include <QSlider>
#include <QToolButton>
#include <optional>
#include <utility>

namespace vistorn {

const QString KvImageEn::ActionNames =
    QStringLiteral("Crop|RotateRight|FlipHoriz|FlipVert|CropP|RotateRightP|FlipHorizP|FlipVertP|"
                   "Equalize|EqualizeP");

KvImageEn::KvImageEn(widgets::ImageView* view, QObject* parent) : QObject(parent), View(view) {
    Control = view;
    // A watcher rather than a continuation: waiting on a future that has a continuation
    // bound to this thread would deadlock when an edit needs the picture early.
    platform::connectGuarded(&pendingWatcher, &QFutureWatcherBase::finished, this, nullptr,
                             [this] { takeDecode(); });
    platform::connectGuarded(&pendingWatcher, &QFutureWatcherBase::resultReadyAt, this, nullptr,
                             [this](int index) { showPreview(index); });
    wireAnimation();
}

void KvImageEn::BindControls(QObject* owner, const QString& nameSuffix, const QString& buttonPrefix,
                             const QString& menuPrefix) {
    Owner = owner;
    ButtonPrefix = buttonPrefix;
    MenuPrefix = menuPrefix;
    NameSuffix = nameSuffix;
    // A form carries only some of the edits, so only the controls it has are bound; one of
    // them that cannot be clicked is still a wiring fault that BindEvent reports.
    QStringList actions;
    SplitText(ActionNames, QStringLiteral("|"), actions);
    QStringList present;
    for (const QString& prefix : {buttonPrefix, menuPrefix})
        for (const QString& action : actions)
            if (owner->findChild<QObject*>(prefix + action + nameSuffix))
                present << prefix + action + nameSuffix;
    BindEvent(owner, present.join(QLatin1Char('|')), QStringLiteral("OnClick"),
              [this](QObject* sender) { ActionClick(sender); });
    ZoomTrack = owner->findChild<QSlider*>(QStringLiteral("TrZoom") + nameSuffix);
    ZoomList = owner->findChild<QComboBox*>(QStringLiteral("DZoom") + nameSuffix);
    if (ZoomList)
        platform::connectGuarded(ZoomList, &QComboBox::currentTextChanged, this, nullptr,
                                 [this](const QString&) { ZoomChanged(); });
}

void KvImageEn::ActionClick(QObject* sender) {
    const QString name = sender ? sender->objectName() : QString();
    const auto strip = [&name, this](const QString& prefix) {
        return name.mid(prefix.size(), name.size() - prefix.size() - NameSuffix.size());
    };
    QString action;
    if (qobject_cast<QToolButton*>(sender))
        action = strip(ButtonPrefix);
    else if (qobject_cast<QAction*>(sender))
        action = strip(MenuPrefix);
    Act(action);
}

void KvImageEn::ZoomChanged() {
    if (!ZoomList)
        return;
    const QString text = ZoomList->currentText();
    if (text == QLatin1String("Fit")) {
        ZoomSyncing = true;
        SetZoom(-1);
        if (ZoomTrack)
            ZoomTrack->setValue(GetZoom() * 10);
        ZoomSyncing = false;
        return;
    }
    View->setAutoFit(false);
    if (ZoomTrack) {
        bool ok = false;
        const double percent = QLocale::c().toDouble(text.trimmed(), &ok);
        ZoomTrack->setValue(ok ? int(percent * 10) : 100);
        View->setZoom(ZoomTrack->value() / 10.0);
        return;
    }
    SetZoom(StrToInt(text).value_or(100));
}

void KvImageEn::NotifyChanged() {
    if (OnChange)
        OnChange(this);
}

void KvImageEn::ShowSelection(const SelectionRect& rect) {
    const QRect area = QRect(QPoint(rect.x0, rect.y0), QPoint(rect.x1, rect.y1)).normalized();
    View->setSelection(View->viewportToImage(area));
}

void KvImageEn::Reload() {
    Load(FileName);
}

void KvImageEn::Load(const QString& fileName) {
    ClearEdits();
    FileName = fileName;
    stampFile();
    startDecode(fileName);
}

// Shows a prefetched decode at once; otherwise the picture fitted to the view paints first
// and the full one takes its place when ready, keeping it as its reduced copy.
void KvImageEn::startDecode(const QString& path) {
    animation->stop();
    dropTiles();
    picture = {};
    loadError.clear();
    incomplete = false;
    View->setMessage({});
    View->clearSelection();
    View->setSelectionGrid({});
    deferredPrefetch.clear();
    const std::optional<QFuture<DecodedImage>> prefetched = prefetcher.Take(path);
    const QSize box = View->viewport()->size() * View->devicePixelRatioF();
    dropPending();
    pending = prefetched ? *prefetched : DecodeLater(path, box);
    if (pending.isFinished()) {
        takeDecode();
        return;
    }
    pendingWatcher.setFuture(pending);
}

void KvImageEn::takeDecode() {
    if (!pending.isValid() || pending.resultCount() == 0)
        return;
    DecodedImage decoded = pending.resultAt(pending.resultCount() - 1);
    std::optional<DecodedImage> fitted;
    for (int i = 0; i + 1 < pending.resultCount(); ++i)
        if (pending.resultAt(i).fitted)
            fitted = pending.resultAt(i);
    pending = {};
    picture = std::move(decoded.picture);
    if (!deferredPrefetch.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!deferredPrefetch.isEmpty())
                    Prefetch(std::exchange(deferredPrefetch, {}));
            },
            Qt::QueuedConnection);
    loadError = decoded.error;
    incomplete = decoded.incomplete;
    const QString name = platform::shownName(QFileInfo(FileName).fileName());
    if (!loadError.isEmpty()) {
        View->clear();
        const QString message = QStringLiteral("Cannot show \"%1\": %2").arg(name, loadError);
        View->setMessage(message);
        Q_EMIT LoadNote(message);
        Q_EMIT LoadFailed(FileName, message);
        return;
    }
    if (decoded.tiled) {
        showTiled(decoded);
        return;
    }
    // The fitted picture becomes the full image's reduced copy, so the full image is not
    // reduced again (also when both came before the view could show the first).
    if (fitted)
        View->setFittedCopy(fitted->shown, fitted->fullSize);
    View->setImage(decoded.shown);
    showCropGrid();
    const QString note =
        incomplete ? QStringLiteral("\"%1\" is incomplete: the file ends early, so only the part "
                                    "that could be read is shown.")
                         .arg(name)
                   : QString();
    View->setMessage(note);
    Q_EMIT LoadNote(note);
    if (!incomplete)
        animation->play(FileName);
}

void KvImageEn::showPreview(int index) {
    if (!pending.isValid() || pending.isFinished())
        return;
    const DecodedImage reduced = pending.resultAt(index);
    // A picture too large to hold comes as one result, which takeDecode shows with its tiles.
    if (reduced.tiled)
        return;
    if (reduced.fitted)
        View->setFittedCopy(reduced.shown, reduced.fullSize);
    else if (reduced.preview)
        View->setPreview(reduced.shown, reduced.fullSize);
}

void KvImageEn::ShowAgain() {
    if (picture && !pending.isValid())
        showPicture();
    if (tiled)
        tiled->Forget();
}

void KvImageEn::showPicture() {
    View->setImage(widgets::ToQImage(platform::forMonitor(picture)));
}

const imaging::Image& KvImageEn::Picture() {
    // Shown from tiles but within what memory allows: decoded whole now, for the work that
    // needs it; the view then shows that picture in place of the tiles.
    if (tiled && !picture && !pending.isValid() && !TooLargeForMemory()) {
        dropTiles();
        pending = DecodeLater(FileName);
    }
    if (pending.isValid()) {
        pending.waitForFinished();
        takeDecode();
    }
    static const imaging::Image none;
    return picture ? *picture : none;
}

void KvImageEn::SetPicture(imaging::Image newPicture) {
    animation->stop();
    picture = std::make_shared<const imaging::Image>(std::move(newPicture));
    View->clearSelection();
    showPicture();
}

KvImageEn::~KvImageEn() {
    // The watcher must not be left on a future that still reports.
    if (pending.isValid()) {
        pending.cancel();
        pending.waitForFinished();
    }
    dropPending();
    dropTiles();
    prefetcher.Clear();
    animation.reset();
}

// A decode of an image that is no longer wanted stops instead of running on.
void KvImageEn::dropPending() {
    if (pending.isValid() && !pending.isFinished())
        pending.cancel();
    pending = {};
    pendingWatcher.setFuture(QFuture<DecodedImage>());
}

void KvImageEn::Blank() {
    animation->stop();
    dropPending();
    dropTiles();
    deferredPrefetch.clear();
    picture = {};
    FileName.clear();
    ClearEdits();
    loadError.clear();
    incomplete = false;
    View->clear();
    View->setMessage({});
    Q_EMIT LoadNote({});
}

void KvImageEn::Prefetch(const QStringList& paths) {
    // Decoded beside the picture on its way, the neighbours would take the cores it needs
    // and hold their files and pixels at the same moment: they start once it is in.
    if (pending.isValid() && !pending.isFinished()) {
        QStringList started;
        for (const QString& path : prefetcher.Kept())
            if (paths.contains(path))
                started << path;
        prefetcher.Keep(started, DecodedBytes(FileName)); // drops the ones not wanted now
        deferredPrefetch = paths;
        return;
    }
    deferredPrefetch.clear();
    // The picture on screen, and those kept for undo, count against the budget.
    std::uint64_t shownBytes = history.HeldBytes();
    if (picture)
        shownBytes += picture->byteCount() +
                      (picture->channels() == 2
                           ? std::uint64_t(picture->width()) * std::uint64_t(picture->height()) * 4
                           : 0);
    prefetcher.Keep(paths, shownBytes);
}

void KvImageEn::GetInfo(QStringList& lines) {
    int width = 0, height = 0, depth = 0;
    qint64 size = 0;
    GetDetails(width, height, depth, size);
    const QFileInfo info(FileName);
    lines << QStringLiteral("Name: %1").arg(platform::shownName(info.fileName()))
          << QStringLiteral("File size: %1 bytes").arg(size)
          << QStringLiteral("Width: %1").arg(width) << QStringLiteral("Height: %1").arg(height)
          << QStringLiteral("Colour depth: %1 bits").arg(depth)
          << QStringLiteral("File date: %1").arg(info.lastModified().toString(Qt::ISODate));
}

void KvImageEn::GetDetails(int& width, int& height, int& colorDepth, qint64& fileSize) {
    GetSize(width, height);
    static const imaging::Image none;
    const imaging::Image& current = tiled ? none : Picture();
    colorDepth = tiled                       ? 24
                 : current.sourceDepth() > 0 ? current.sourceDepth()
                                             : current.channels() * 8;
    fileSize = FileSizeOf(FileName);
}

void KvImageEn::GetSize(int& width, int& height) {
    // Not decoded whole just to be measured.
    const QSize size = tiled ? tiled->Size() : QSize(Picture().width(), Picture().height());
    width = size.width();
    height = size.height();
}

int KvImageEn::ColorCount() {
    const imaging::Image& current = Picture();
    return current.empty() ? 0 : int(imaging::countColors(current));
}

void KvImageEn::SetJpegOptions(int quality, int smoothing) {
    saveOptions.jpegQuality = quality;
    saveOptions.jpegSmoothing = smoothing;
}

void KvImageEn::GetJpegOptions(int& quality, int& smoothing) {
    quality = saveOptions.jpegQuality;
    smoothing = saveOptions.jpegSmoothing;
}

void KvImageEn::SetControl(QWidget* control) {
    if (auto* view = qobject_cast<widgets::ImageView*>(control))
        View = view;
    else
        platform::Prompter::tell(nullptr, platform::Prompt::Kind::Error, QStringLiteral("Vistorn"),
                                 QStringLiteral("SORRY. KVIMAGEEN ONLY SUPPORTS IMAGEENVIEW"));
    Control = control;
}

void KvImageEn::SetZoom(int percent) {
    if (percent == -1) {
        View->setAutoFit(true);
        return;
    }
    if (ZoomSyncing)
        return;
    View->setAutoFit(false);
    if (percent > 0 && percent != GetZoom())
        View->setZoom(percent);
}

int KvImageEn::GetZoom() {
    return int(View->zoom());
}

void KvImageEn::SetMouseMode(const QString& name) {
    using Mode = widgets::ImageView::MouseMode;
    MouseMode = name;
    Mode mode = Mode::None;
    if (name.compare(QLatin1String("Hand"), Qt::CaseInsensitive) == 0)
        mode = Mode::Hand;
    else if (name.compare(QLatin1String("Zoom"), Qt::CaseInsensitive) == 0)
        mode = Mode::ZoomBox;
    else if (name.compare(QLatin1String("Rect"), Qt::CaseInsensitive) == 0)
        mode = Mode::Select;
    View->setMouseMode(mode);
}

void KvImageEn::SetViewSize(int, int, int, int width, int height) {
    View->resize(width, height);
}

// X11 gives no handle to a picture drawn from memory, so this is Qt's key of the picture on
// screen: it stays while the pixels are shared, changes with every edit, 0 when none is shown.
qint64 KvImageEn::BitmapHandle() {
    return View->image().cacheKey();
}

void KvImageEn::ClearModified(QString& text) {
    ClearEdits();
    text.clear();
}

} // namespace vistorn
