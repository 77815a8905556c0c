#include "thumbs/KvImageGroup.h"

#include "files/KvFindFiles.h"
#include "image/KvImageEn.h"
#include "imaging/FileBytes.h"
#include "imaging/FormatSniffer.h"
#include "imaging/ImagingError.h"
#include "platform/NativeNames.h"
#include "platform/Prompter.h"
#include "text/ColorCode.h"
#include "text/FontString.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageCache.h"
#include "thumbs/TakenDates.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <unistd.h>

namespace vistorn {

namespace {

// The caption font of a font string; "Arial", 8 points, black when there is none.
std::pair<QFont, QColor> captionFont(const QString& fontString) {
    QFont font(QStringLiteral("Arial"), 8);
    qint32 color = 0;
    if (!fontString.isEmpty()) {
        try {
            FontFromString(fontString, font, color);
        } catch (const FontStringError&) {
            // a damaged font string keeps what it could apply
        }
    }
    return {font, ColorFromCode(color, QPalette())};
}

// Longest stretch the UI thread spends asking for thumbnails before it lets the window
// paint and the user act.
constexpr int RequestSliceMs = 12;

// Thumbnails asked for and not back yet, at most. Enough to keep every worker busy, few
// enough that what the user scrolls to is made next rather than behind the whole folder.
int ThumbsInFlight() {
    return std::max(8, 4 * QThread::idealThreadCount());
}

} // namespace

KvImageGroup::KvImageGroup(const QString& cacheFolder, QObject* parent)
    : QObject(parent), ThumbSettings(96, 96, 80), CacheFolder(cacheFolder) {
    takenDates = new TakenDates(this);
    thumbRequests = new QTimer(this);
    thumbRequests->setInterval(0);
    platform::connectGuarded(thumbRequests, &QTimer::timeout, this, nullptr,
                             [this] { requestThumbs(); });
}

KvImageGroup::~KvImageGroup() {
    if (cache)
        cache->Release();
}

bool KvImageGroup::IsImageName(const QString& name) {
    return imaging::isReadableExtension(QFileInfo(name).suffix().toStdString());
}

void KvImageGroup::Attach(widgets::ImageView* view, widgets::ThumbStrip* thumbStrip,
                          KvImageEn* image) {
    viewer = view;
    strip = thumbStrip;
    if (strip)
        strip->setCameraPreviews(CameraThumbnails);
    if (!CacheFolder.isEmpty()) {
        cache = new KvImageCache(CacheFolder, strip, this);
        connect(cache, &KvImageCache::progress, this, [this] { resumeThumbs(); });
        // The sizes stored with the cache stand until the start-up settings arrive.
        TakeThumbValues(96, 96, 80);
        layOutStrip();
    }
    if (strip)
        connect(strip, &widgets::ThumbStrip::viewMoved, this, [this] {
            thumbOrder.LookFrom(strip->visibleRange().first);
            resumeThumbs();
        });
    viewerImage = image ? image : (view ? new KvImageEn(view, this) : nullptr);
    if (view) {
        slideTimer = new QTimer(this);
        platform::connectGuarded(slideTimer, &QTimer::timeout, this, nullptr,
                                 [this] { SlideTick(); });
    }
}

void KvImageGroup::SetThumbSettings(int width, int height, int, int quality) {
    TakeThumbValues(width, height, quality);
    if (cache) {
        // Thumbnails stored at another size would be drawn in cells they do not fit and
        // never remade, as their images have not changed: such a cache starts afresh.
        // The group's settled values, so a missing setting never gives the cache a zero size.
        if (cache->ThumbWidth != ThumbWidth || cache->ThumbHeight != ThumbHeight)
            cache->SetSizes(ThumbWidth, ThumbHeight, 0, ThumbQuality);
        cache->ThumbQuality = ThumbQuality;
    }
    layOutStrip();
}

void KvImageGroup::SetCameraThumbnails(bool use, bool remakeCache) {
    CameraThumbnails = use;
    if (strip)
        strip->setCameraPreviews(use);
    if (!cache || cache->CameraThumbnails == use)
        return;
    cache->CameraThumbnails = use;
    // Turned off because a preview was stale: the thumbnails made from previews go too.
    if (remakeCache && !use) {
        cache->Clear();
        OpenFolder(Folder);
    }
}

void KvImageGroup::layOutStrip() {
    if (!strip)
        return;
    const auto [font, color] = captionFont(ThumbFont);
    const int bottomGap = QFontMetrics(font).boundingRect(QStringLiteral("XYy")).height() + 2;
    strip->setCaptionFont(font, color);
    strip->setBottomGap(bottomGap);
    strip->setThumbSize(ThumbWidth, ThumbHeight);
}

void KvImageGroup::ApplyThumbSettings(int width, int height, const QString& font, int maxCacheSize,
                                      int quality) {
    const bool fontChanged = !font.isNull() && font != ThumbFont;
    const bool valuesChanged = TakeThumbValues(width, height, quality);
    if (fontChanged || valuesChanged) {
        ThumbFont = font;
        if (cache)
            cache->SetSizes(ThumbWidth, ThumbHeight, maxCacheSize, ThumbQuality);
        layOutStrip();
        OpenFolder(Folder);
    }
    if (maxCacheSize > 0 && cache)
        cache->SetSizes(ThumbWidth, ThumbHeight, maxCacheSize, ThumbQuality);
}

void KvImageGroup::SetThumbFont(const QString& font) {
    ApplyThumbSettings(0, 0, font, 0, -1);
}

void KvImageGroup::OpenFolder(const QString& folder, bool) {
    CurrentIndex = -1;
    if (closing)
        return;
    // The place of a trashed image means nothing in another folder; listing this one
    // again (new thumbnail settings) keeps it.
    if (folder != Folder)
        forgetTrashed();
    thumbRequests->stop();
    takenDates->Cancel();
    thumbOrder.Reset(0);
    Names.clear();
    Files.clear();
    Folder = folder;
    if (strip)
        strip->clear();
    if (cache)
        cache->EnterFolder(folder);
    if (folder.isEmpty())
        return;
    // The scan asks nothing and runs no events, so nothing can re-enter the group meanwhile.
    // The names reach the strip in one batch: a folder of thousands lists at once.
    QStringList images;
    KvFindFiles* scanner = KvFindFiles::Create([&images](const QString& name) {
        if (IsImageName(name))
            images.append(name);
    });
    scanner->Scan(folder, QStringLiteral("rhsa"), QStringLiteral("*.*"));
    scanner->Release();
    appendImages(inOrderNow(images));
    if (NeedsDates(sortOrder))
        sortListed(); // listed by name meanwhile
}

bool KvImageGroup::Filling() const {
    return cache && (!thumbOrder.Done() || cache->Busy());
}

void KvImageGroup::requestThumbs() {
    QElapsedTimer slice;
    slice.start();
    const int inFlight = ThumbsInFlight();
    const auto [first, last] = strip ? strip->visibleRange() : std::pair(0, -1);
    const auto byName = [this](int a, int b) { return CompareNames(Names.at(a), Names.at(b)) < 0; };
    while (slice.elapsed() < RequestSliceMs) {
        if (cache->Pending() >= inFlight) {
            thumbRequests->stop(); // resumed as they come back
            return;
        }
        int index = thumbOrder.NextAmong(first, last, byName);
        if (index < 0)
            index = thumbOrder.Next();
        if (index < 0) {
            thumbRequests->stop();
            return;
        }
        cache->GetThumb(Files.at(index), index);
    }
}

void KvImageGroup::resumeThumbs() {
    if (cache && !closing && !thumbOrder.Done() && !thumbRequests->isActive())
        thumbRequests->start();
}

void KvImageGroup::AddImage(const QString& name) {
    if (IsImageName(name))
        appendImage(name);
}

bool KvImageGroup::IsImageContent(const QString& path) {
    try {
        const auto head = imaging::readFileStart(platform::nativePath(path), 4096);
        const imaging::ImageFormat format =
            imaging::sniffFormat(head, QFileInfo(path).suffix().toLower().toStdString());
        // Documents that merely contain pictures are not images the viewer shows.
        return format != imaging::ImageFormat::Unknown && format != imaging::ImageFormat::Pdf &&
               format != imaging::ImageFormat::Svg;
    } catch (const imaging::ImagingError&) {
        return false; // unreadable, or no regular file
    }
}

int KvImageGroup::IncludeImage(const QString& path) {
    const int listed = indexOfFile(path);
    if (listed >= 0 || closing || Folder.isEmpty())
        return listed;
    const QFileInfo info(path);
    if (AddBackslash(info.absolutePath()) != Folder || !IsImageContent(path))
        return -1;
    appendImage(info.fileName());
    return int(Files.size()) - 1;
}

void KvImageGroup::appendImage(const QString& name) {
    appendImages({name});
}

void KvImageGroup::appendImages(const QStringList& names) {
    if (names.isEmpty())
        return;
    const int first = int(Files.size());
    QStringList captions;
    captions.reserve(names.size());
    for (const QString& name : names) {
        Names.append(name);
        Files.append(Folder + name);
        captions.append(platform::shownName(name));
    }
    if (!strip)
        return;
    const int selected = strip->selectedIndex();
    strip->addItems(captions);
    thumbOrder.Append(int(names.size()));
    if (cache) {
        resumeThumbs(); // their thumbnails are asked for from the event loop
    } else {
        for (int i = first; i < Files.size(); ++i)
            strip->setItemSource(i, Files.at(i));
    }
    if (selected < 0)
        selectInStrip(0);
    else if (strip->selectedIndex() != selected)
        selectInStrip(selected);
}

void KvImageGroup::selectInStrip(int index) {
    suppressSelect = true;
    strip->setSelectedIndex(index);
    suppressSelect = false;
}

void KvImageGroup::SelectImage(QObject*, int index) {
    if (suppressSelect || closing)
        return;
    if (index >= Files.size())
        index = -1;
    const int count = int(Files.size());
    const bool back =
        index >= 0 && CurrentIndex >= 0 && count > 2 && index == (CurrentIndex + count - 1) % count;
    CurrentIndex = index;
    if (index < 0) {
        CurrentFile.clear();
        if (viewerImage)
            viewerImage->Blank();
        return;
    }
    CurrentFile = Files.at(index);
    if (viewerImage) {
        viewerImage->Load(CurrentFile);
        prefetchNeighbours(index, back);
    }
    ImageDelay = SlideDelay;
}

// The images next and previous are the likely next choices; decode them ahead, the one in
// the direction the user moves first, as the budget may leave room for only one.
void KvImageGroup::prefetchNeighbours(int index, bool back) {
    const int count = int(Files.size());
    QStringList neighbours;
    if (count > 1)
        neighbours << Files.at((index + 1) % count);
    if (count > 2)
        neighbours.insert(back ? 0 : 1, Files.at((index + count - 1) % count));
    viewerImage->Prefetch(neighbours);
}

void KvImageGroup::NextImage() {
    if (Files.isEmpty())
        return;
    const int selected = strip ? strip->selectedIndex() : CurrentIndex;
    const int next = (selected + 1) % int(Files.size());
    if (strip)
        selectInStrip(next);
    SelectImage(strip, next);
}

void KvImageGroup::PrevImage() {
    if (Files.isEmpty())
        return;
    const int count = int(Files.size());
    const int selected = strip ? strip->selectedIndex() : CurrentIndex;
    const int previous = (count + selected - 1) % count;
    if (strip)
        selectInStrip(previous);
    SelectImage(strip, previous);
}

void KvImageGroup::StartShow() {
    // Without images there is nothing to step to, and no delay has been set yet.
    if (slideTimer && viewer && viewer->isVisible() && !Files.isEmpty()) {
        slideTimer->setInterval(ImageDelay);
        slideTimer->start();
    }
}

void KvImageGroup::StopShow() {
    if (slideTimer)
        slideTimer->stop();
}

bool KvImageGroup::Playing() const {
    return slideTimer && slideTimer->isActive();
}

void KvImageGroup::SlideTick() {
    slideTimer->stop();
    const bool goesOn = !Files.isEmpty() && (!SettleBeforeMove || SettleBeforeMove());
    if (closing)
        return; // released while the question was open
    if (!goesOn) {
        Q_EMIT ShowStopped();
        return;
    }
    NextImage();
    slideTimer->setInterval(ImageDelay);
    slideTimer->start();
}

int KvImageGroup::resolve(int index) const {
    return index == -1 ? CurrentIndex : index;
}

bool KvImageGroup::DeleteImage(int index) {
    index = resolve(index);
    if (index < 0 || index >= Files.size())
        return false;
    if (::unlink(platform::nativeName(Files.at(index)).constData()) != 0) {
        platform::Prompter::tell(nullptr, platform::Prompt::Kind::Warning,
                                 QStringLiteral("Delete Image"),
                                 QStringLiteral("\"%1\" could not be deleted.")
                                     .arg(platform::shownName(Files.at(index))));
        return false;
    }
    removeListed(index);
    forgetTrashed(); // a delete for good cannot be undone, nor one before it
    return true;
}

void KvImageGroup::removeListed(int index) {
    // The edits go with the file, and only once it is gone: a failed delete keeps them.
    if (viewerImage && viewerImage->FileName == Files.at(index))
        viewerImage->ClearEdits();
    CurrentIndex = -1;
    Names.removeAt(index);
    Files.removeAt(index);
    thumbOrder.Remove(index);
    int next = index > 0 ? index - 1 : (Files.isEmpty() ? -1 : 0);
    if (strip) {
        strip->removeItem(index);
        selectInStrip(next);
        next = strip->selectedIndex();
    }
    SelectImage(strip, next);
}

void KvImageGroup::RefreshImage(int index) {
    index = resolve(index);
    if (!strip || index < 0 || index >= strip->count())
        return;
    strip->setItemSource(index, CurrentFile);
    // Decoded now, so the saved picture shows at once; the cache sees its date on the next open.
    strip->loadItemNow(index);
}

void KvImageGroup::FileWritten(const QString& path) {
    if (path.isEmpty())
        return;
    if (cache)
        cache->FileWritten(path);
    const int index = indexOfFile(path);
    if (index < 0 || !strip || index >= strip->count())
        return;
    if (!cache) {
        strip->setItemSource(index, Files.at(index));
        strip->redrawItem(index);
    } else if (thumbOrder.Asked(index)) {
        cache->GetThumb(Files.at(index), index); // the fill has passed it: remake it now
    }
}

// The index of the listed image that is the file at `path`, however the path is spelled.
int KvImageGroup::indexOfFile(const QString& path) const {
    const int index = int(Files.indexOf(path));
    if (index >= 0)
        return index;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || QFileInfo(canonical).path() != QDir(Folder).canonicalPath())
        return -1;
    return int(Names.indexOf(QFileInfo(canonical).fileName()));
}

void KvImageGroup::Release() {
    if (closing)
        return;
    closing = true;
    StopShow();
    thumbRequests->stop();
    takenDates->Cancel();
    if (cache)
        cache->Release(); // what the workers made is kept and the lists are written now
    deleteLater();
}

} // namespace vistorn
