#pragma once
// The thumbnail cache: one small image file per image the strip has shown, in
// a folder beside the program, so that a folder opened again fills its strip
// from these files. Validity rests on file names and last-write times. It holds no decoded
// pictures: the strip's bounded widgets::ThumbnailCache keeps those, made here or loaded there.
//
// The lists change on the UI thread only. Thumbnails that must be made are made
// and written by ThumbnailJobs on the background pool; the results come back to
// the UI thread, which records them in the lists and hands them to the strip.
// Entering another folder, clearing and resizing drop the outstanding work. The lists
// of a folder left are written on the file-writing thread (ListWrites), from copies.

#include "imaging/Geometry.h"
#include "thumbs/ListWrites.h"
#include "thumbs/NameValueList.h"
#include "thumbs/ThumbSettings.h"
#include "thumbs/ThumbnailJobs.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QLockFile;

namespace vistorn {

namespace widgets {
class ThumbStrip;
}

// ThumbWidth, ThumbHeight and ThumbQuality come from ThumbSettings: 96 x 96, quality 82.
class KvImageCache : public QObject, public ThumbSettings {
    Q_OBJECT
public:
    // Create: `cacheFolder` ends with "/"; `strip` (not owned) may be null.
    KvImageCache(const QString& cacheFolder, widgets::ThumbStrip* strip, QObject* parent = nullptr);
    ~KvImageCache() override;

    void Load();
    // Writes the lists now, after any still being written in the background.
    void Save();
    void EnterFolder(const QString& folder);
    QString SubfolderFor(const QString& folder, bool create);
    // The thumbnail's path. A valid one is shown at once; any other is made on
    // a worker and reaches the strip item later (thumbnailMade), wherever deletes
    // have moved the item meanwhile. Empty when the image cannot be cached at all.
    QString GetThumb(const QString& imagePath, int itemIndex);
    void SetSizes(int width, int height, qint64 maxCacheSize, int quality);
    void Evict();
    void Clear();
    // The program itself wrote the image at `path`: its thumbnail is remade the next time
    // it is asked for, even when the file's time (in whole minutes) looks unchanged.
    void FileWritten(const QString& path);
    // Ends the work: nothing more is started, the running workers are waited
    // for, what they made is kept, and the cache is saved. The destructor
    // does the same when it has not been done.
    void Release();

    // Another copy of the program holds the cache folder: this one neither reads nor
    // writes it, and makes every thumbnail in memory only.
    bool InMemoryOnly() const { return inMemoryOnly; }
    // Why, in a sentence for the status bar; empty when the cache is in use.
    QString InMemoryReason() const { return inMemoryReason; }
    // The lock file that keeps a second copy out, in the cache folder.
    static inline const QString LockName = QStringLiteral("lock");

    // Thumbnails queued for the current folder that have not come back yet.
    int Pending() const { return queued - finished; }
    bool Busy() const { return Pending() > 0; }
    // Blocks until the workers have made every queued thumbnail; the results
    // still arrive through the event loop.
    void WaitForWorkers();

    // Whole minutes between Epoch and the file's last-write time (local time,
    // two-second resolution); nothing when the time cannot be read.
    static std::optional<qint64> FileStamp(const QString& path);
    // 1 January 1978, 00:00:00.
    static QDateTime Epoch();

    QPointer<widgets::ThumbStrip> Strip;
    QString CacheFolder;
    qint64 NextFolderNumber = 0;
    qint64 TotalBytes = 0;
    qint64 MaxCacheSize = 100000000;
    QString CurrentFolder;
    QString CurrentSubfolder;
    qint64 FolderBytes = 0;
    NameValueList FolderNumbers;
    NameValueList FolderSizes;
    NameValueList FileDates;
    NameValueList FileSizes;

Q_SIGNALS:
    // After each thumbnail of the current folder comes back, made or not.
    void progress(int done, int total);
    // A thumbnail was made and handed to the strip's item, at `index` now.
    void thumbnailMade(int index);
    // A thumbnail or a list could not be written: a sentence for the status bar, sent once
    // for each folder entered.
    void storeFailed(const QString& note);

private:
    void TakeLock();
    void DeleteCacheFiles();
    void RemakeBroken(int index, const QString& source);
    void Cancel();
    void Commit(ThumbnailJobs::Result& result);
    void ShowFromSource(int index, const QString& source);
    bool IsValid(const QString& name, qint64 stamp, const QString& thumb) const;
    void ReadHeader(const QStringList& header);
    void AlignFolderLists();
    void ReadFolderLists();
    void WriteLists(bool inBackground);
    void SaveFolderLists(bool inBackground);
    void SaveList(const NameValueList& list, const QString& file, bool inBackground = false);
    void ForgetStamp(const QString& subfolder, const QString& name);
    void TellStoreFailure(const QString& reason);
    QString HeaderText() const;
    quint64 WrittenMark(const QString& imagePath) const;

    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<ListWrites> listWrites;
    bool inMemoryOnly = false;
    QString inMemoryReason;
    ThumbnailJobs* jobs = nullptr;
    int queued = 0;
    int finished = 0;
    bool released = false;
    bool storeFailureTold = false; // storeFailed was sent for the folder entered
    // Images this program wrote whose thumbnails are not yet remade, by canonical path;
    // the value tells one write from the next, so only a thumbnail made after the last
    // write settles it.
    QHash<QString, quint64> written;
    quint64 writes = 0;
};

} // namespace vistorn
