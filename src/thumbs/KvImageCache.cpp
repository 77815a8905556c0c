#include "thumbs/KvImageCache.h"

#include "platform/MonitorColour.h"
#include "platform/NativeNames.h"
#include "text/TextHelpers.h"
#include "widgets/QImageFrom.h"
#include "widgets/ThumbStrip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <climits>
#include <sys/stat.h>
#include <utility>

namespace vistorn {

namespace {

// The lists are UTF-8 text, one entry a line: a name with a line break, or with bytes
// that are no UTF-8, cannot be written there and found again.
bool FitsInTheLists(const QString& text) {
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
           !platform::holdsRawBytes(text);
}

widgets::ThumbStrip::Filter StripFilter(imaging::Filter filter) {
    switch (filter) {
    case imaging::Filter::Lanczos3:
        return widgets::ThumbStrip::Filter::Lanczos;
    case imaging::Filter::Linear:
        return widgets::ThumbStrip::Filter::Linear;
    case imaging::Filter::None:
        break;
    }
    return widgets::ThumbStrip::Filter::None;
}

imaging::Filter ImagingFilter(widgets::ThumbStrip::Filter filter) {
    switch (filter) {
    case widgets::ThumbStrip::Filter::Lanczos:
        return imaging::Filter::Lanczos3;
    case widgets::ThumbStrip::Filter::Linear:
        return imaging::Filter::Linear;
    case widgets::ThumbStrip::Filter::None:
        break;
    }
    return imaging::Filter::None;
}

} // namespace

KvImageCache::KvImageCache(const QString& cacheFolder, widgets::ThumbStrip* strip, QObject* parent)
    : QObject(parent), ThumbSettings(96, 96, 82), Strip(strip),
      CacheFolder(AddBackslash(cacheFolder)) {
    jobs = new ThumbnailJobs([this](ThumbnailJobs::Result& result) { Commit(result); }, this);
    // Reported on the UI thread; the cache outlives its writes, as Release waits for them.
    listWrites = std::make_unique<ListWrites>([this](const QString& reason) {
        QMetaObject::invokeMethod(
            this, [this, reason] { TellStoreFailure(reason); }, Qt::QueuedConnection);
    });
    if (Strip)
        connect(Strip, &widgets::ThumbStrip::itemFailed, this, &KvImageCache::RemakeBroken);
    TakeLock();
    Load();
}

// Two copies writing one cache would give their folders the same subfolders and overwrite
// each other's lists. The first copy keeps the folder locked while it runs; a lock left by
// a copy that has ended is taken over (QLockFile checks whether its process still lives).
void KvImageCache::TakeLock() {
    QDir().mkpath(CacheFolder);
    lock = std::make_unique<QLockFile>(CacheFolder + LockName);
    lock->setStaleLockTime(0); // held for the whole run, however long: stale only when dead
    if (!lock->tryLock(0)) {
        inMemoryOnly = true;
        inMemoryReason =
            lock->error() == QLockFile::LockFailedError
                ? QStringLiteral("Another copy of Vistorn is using the thumbnail cache: this "
                                 "one keeps its thumbnails in memory only.")
                : QStringLiteral("The thumbnail cache folder cannot be written: thumbnails are "
                                 "kept in memory only.");
        lock.reset();
    }
}

KvImageCache::~KvImageCache() {
    Release();
}

QDateTime KvImageCache::Epoch() {
    return QDateTime(QDate(1978, 1, 1), QTime(0, 0, 0), Qt::LocalTime);
}

std::optional<qint64> KvImageCache::FileStamp(const QString& path) {
    struct stat status {};
    if (::stat(platform::nativeName(path).constData(), &status) != 0)
        return std::nullopt;
    const QDateTime modified =
        QDateTime::fromSecsSinceEpoch(qint64(status.st_mtim.tv_sec)).toLocalTime();
    if (!modified.isValid())
        return std::nullopt;
    // Wall-clock difference, as the file-date format holds local times without a zone.
    const QTime time = modified.time();
    const QDateTime wall(modified.date(), QTime(time.hour(), time.minute(), time.second() & ~1),
                         Qt::UTC);
    const QDateTime epoch(QDate(1978, 1, 1), QTime(0, 0, 0), Qt::UTC);
    return qAbs(epoch.secsTo(wall)) / 60;
}

void KvImageCache::EnterFolder(const QString& folder) {
    jobs->CommitNow(); // what is already made for the folder being left is kept
    if (!CurrentSubfolder.isEmpty() && !CurrentFolder.isEmpty() && FileSizes.Count() > 0)
        WriteLists(true);
    Cancel();
    CurrentFolder = folder;
    storeFailureTold = false;
    FileSizes.Clear();
    FileDates.Clear();
    FolderBytes = 0;
    CurrentSubfolder.clear();
    const int position = folder.isEmpty() ? -1 : FolderNumbers.IndexOfName(folder);
    if (position < 0)
        return;
    FolderNumbers.MoveToTop(position);
    FolderSizes.MoveToTop(position);
    CurrentSubfolder = QStringLiteral("dir") + FolderNumbers.ValueAt(0);
    FolderBytes = NameValueList::ParseNumber(FolderSizes.ValueAt(0)).value_or(0);
    ReadFolderLists();
}

QString KvImageCache::SubfolderFor(const QString& folder, bool create) {
    const int position = FolderNumbers.IndexOfName(folder);
    if (position >= 0)
        return QStringLiteral("dir") + FolderNumbers.ValueAt(position);
    if (!create || inMemoryOnly)
        return QString();
    const QString number = QString::number(NextFolderNumber);
    FolderNumbers.Insert(0, folder + QLatin1Char('=') + number);
    FolderSizes.Insert(0, folder + QStringLiteral("=0"));
    const QString subfolder = QStringLiteral("dir") + number;
    // A leftover of a damaged list must not lend its thumbnails to another folder.
    if (QFileInfo::exists(CacheFolder + subfolder))
        DeleteFolder(CacheFolder + subfolder);
    QDir().mkpath(CacheFolder + subfolder);
    ++NextFolderNumber;
    return subfolder;
}

// A thumbnail cut short, emptied or replaced no longer has the size it was written with.
bool KvImageCache::IsValid(const QString& name, qint64 stamp, const QString& thumb) const {
    const int position = FileDates.IndexOfName(name);
    if (position < 0 || NameValueList::ParseNumber(FileDates.ValueAt(position)) != stamp)
        return false;
    const QFileInfo file(thumb);
    return file.isFile() && file.size() > 0 && file.size() == FileSizes.Number(name, -1);
}

// The strip could not decode a stored thumbnail of the open folder: it is made again from
// its image, and the lists take the new one.
void KvImageCache::RemakeBroken(int index, const QString& source) {
    if (CurrentSubfolder.isEmpty() || released)
        return;
    const QString subfolder = CacheFolder + CurrentSubfolder + QLatin1Char('/');
    const QString name = source.mid(subfolder.size());
    if (!source.startsWith(subfolder) || !FileDates.Contains(name))
        return;
    FileDates.SetValue(name, 0);
    GetThumb(CurrentFolder + name, index);
}

void KvImageCache::ShowFromSource(int index, const QString& source) {
    if (Strip && index >= 0 && index < Strip->count())
        Strip->setItemSource(index, source);
}

QString KvImageCache::GetThumb(const QString& imagePath, int itemIndex) {
    const QString name = QFileInfo(imagePath).fileName();
    const std::optional<qint64> stamp = FileStamp(imagePath);
    if (!stamp || name.isEmpty()) {
        ShowFromSource(itemIndex, imagePath);
        return QString();
    }
    const bool storable = !inMemoryOnly && !CurrentFolder.isEmpty() &&
                          FitsInTheLists(CurrentFolder) && FitsInTheLists(name);
    if (storable && CurrentSubfolder.isEmpty())
        CurrentSubfolder = SubfolderFor(CurrentFolder, true);
    const QString thumb =
        storable ? CacheFolder + CurrentSubfolder + QLatin1Char('/') + name : QString();
    const quint64 mark = WrittenMark(imagePath);
    if (storable && mark == 0 && IsValid(name, *stamp, thumb)) {
        if (Strip)
            Strip->setFilter(widgets::ThumbStrip::Filter::None);
        ShowFromSource(itemIndex, thumb);
        return thumb;
    }
    if (released) {
        ShowFromSource(itemIndex, imagePath);
        return QString();
    }
    if (Strip && ThumbQuality >= 0 && ThumbQuality <= 2)
        Strip->setFilter(StripFilter(ThumbFilter(ThumbQuality, imaging::Filter::None)));
    ThumbnailJobs::Job job;
    job.item = Strip ? Strip->itemId(itemIndex) : 0;
    job.imagePath = imagePath;
    job.name = name;
    job.thumb = thumb;
    job.stamp = *stamp;
    job.width = ThumbWidth;
    job.height = ThumbHeight;
    job.quality = ThumbQuality;
    job.otherFilter = Strip ? ImagingFilter(Strip->filter()) : imaging::Filter::Linear;
    job.cameraPreview = CameraThumbnails;
    job.writtenMark = mark;
    ++queued;
    jobs->Queue(std::move(job));
    return thumb;
}

void KvImageCache::Cancel() {
    jobs->Cancel();
    queued = 0;
    finished = 0;
}

void KvImageCache::WaitForWorkers() {
    jobs->WaitUntilIdle();
}

void KvImageCache::Commit(ThumbnailJobs::Result& result) {
    const ThumbnailJobs::Job& job = result.job;
    ++finished;
    // Where the item is now; -1 when its image was deleted since the job was queued.
    const int index = Strip ? Strip->indexOfItem(job.item) : -1;
    if (!result.made.ok()) {
        ShowFromSource(index, job.imagePath);
        Q_EMIT progress(finished, queued);
        return;
    }
    if (!result.writeError.isEmpty())
        TellStoreFailure(result.writeError);
    if (result.written) {
        // The bytes counted are those the list held, even when the file was cut short since.
        const qint64 counted = FileSizes.Number(job.name, 0);
        FolderBytes += result.newSize - counted;
        TotalBytes += result.newSize - counted;
        FileSizes.SetValue(job.name, result.newSize);
        // Written again after this job was queued: the thumbnail may show the old content.
        const quint64 latest = WrittenMark(job.imagePath);
        FileDates.SetValue(job.name, latest > job.writtenMark ? 0 : job.stamp);
        if (latest != 0 && latest == job.writtenMark)
            written.remove(QFileInfo(job.imagePath).canonicalFilePath());
    }
    if (index >= 0) {
        Strip->setItemSource(index, result.written ? job.thumb : job.imagePath);
        // The result is done with after this: its picture is converted where it lies.
        Strip->setItemImage(index,
                            widgets::ToQImage(platform::forMonitor(std::move(result.made.image))));
        Q_EMIT thumbnailMade(index);
    }
    Q_EMIT progress(finished, queued);
}

void KvImageCache::SetSizes(int width, int height, qint64 maxCacheSize, int quality) {
    if (TakeThumbValues(width, height, quality))
        Clear();
    if (maxCacheSize > 0 && maxCacheSize != MaxCacheSize) {
        MaxCacheSize = maxCacheSize;
        Evict();
    }
}

void KvImageCache::Evict() {
    if (inMemoryOnly)
        return;
    const int last = FolderNumbers.Count() - 1;
    if (TotalBytes <= MaxCacheSize || last < 1)
        return;
    TotalBytes = qMax<qint64>(0, TotalBytes - FolderSizes.Number(FolderSizes.NameAt(last)));
    listWrites->WaitForAll(); // a list written late would bring the folder back
    DeleteFolder(CacheFolder + QStringLiteral("dir") + FolderNumbers.ValueAt(last));
    FolderNumbers.RemoveAt(last);
    FolderSizes.RemoveAt(last);
    Save();
}

void KvImageCache::Clear() {
    Cancel();
    // A job already writing would put its file back into the emptied folder.
    WaitForWorkers();
    DeleteCacheFiles();
    NextFolderNumber = 0;
    TotalBytes = 0;
    // The open folder gets a fresh subfolder when its next thumbnail is made,
    // never the deleted one's number, which a later folder will be given.
    FileSizes.Clear();
    FileDates.Clear();
    FolderBytes = 0;
    CurrentSubfolder.clear();
    Load();
}

// Everything in the cache folder but the lock, which this copy keeps holding; a copy
// without the lock deletes nothing.
void KvImageCache::DeleteCacheFiles() {
    if (inMemoryOnly)
        return;
    listWrites->WaitForAll();
    const QFileInfoList entries =
        QDir(CacheFolder)
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            DeleteFolder(entry.filePath());
        else if (!entry.fileName().startsWith(LockName))
            QFile::remove(entry.filePath());
    }
}

// The entry's stamp becomes 0, which no file time matches, so the thumbnail is remade
// on this run or the next even if the remake is never finished now.
void KvImageCache::FileWritten(const QString& path) {
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty())
        return;
    written.insert(canonical, ++writes);
    const QString name = file.fileName();
    QString folder = file.path() + QLatin1Char('/');
    if (!CurrentFolder.isEmpty() && folder != CurrentFolder &&
        QDir(folder).canonicalPath() == QDir(CurrentFolder).canonicalPath())
        folder = CurrentFolder;
    if (folder == CurrentFolder && !CurrentFolder.isEmpty()) {
        if (FileDates.Contains(name))
            FileDates.SetValue(name, 0);
        return;
    }
    const QString subfolder = SubfolderFor(folder, false);
    if (!subfolder.isEmpty() && !inMemoryOnly)
        ForgetStamp(subfolder, name);
}

quint64 KvImageCache::WrittenMark(const QString& imagePath) const {
    if (written.isEmpty())
        return 0;
    return written.value(QFileInfo(imagePath).canonicalFilePath(), 0);
}

void KvImageCache::Release() {
    if (released)
        return;
    released = true;
    jobs->Finish();
    Save();
    lock.reset(); // unlocks: the next copy may use the cache
}

} // namespace vistorn

#include "moc_KvImageCache.cpp"
