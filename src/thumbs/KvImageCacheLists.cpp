// The cache's lists: dirnums.dat and dirsizes.dat in the cache folder, and each folder's
// filedates.dat and filesizes.dat in its subfolder.
#include "platform/AtomicWrite.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageCache.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <climits>

namespace vistorn {

namespace {

const QString DirNums = QStringLiteral("dirnums.dat");
const QString DirSizes = QStringLiteral("dirsizes.dat");
// Present in a cache whose thumbnails hold sRGB numbers; one made before is filled anew.
const QString SrgbMark = QStringLiteral("srgb.dat");
const QString FileDatesName = QStringLiteral("filedates.dat");
const QString FileSizesName = QStringLiteral("filesizes.dat");

constexpr int DefaultThumbSize = 96;
constexpr int DefaultQuality = 1;
constexpr qint64 DefaultMaxCacheSize = 100000000;

qint64 SizeOnDisk(const QString& file) {
    try {
        return FileSizeOf(file);
    } catch (const FileError&) {
        return 0;
    }
}

// Bytes of the thumbnail files in a subfolder, its two lists not counted.
qint64 ThumbBytesIn(const QString& subfolder) {
    qint64 total = 0;
    const QFileInfoList entries =
        QDir(subfolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries)
        if (entry.fileName() != FileDatesName && entry.fileName() != FileSizesName)
            total += entry.size();
    return total;
}

} // namespace

void KvImageCache::Load() {
    FolderNumbers.Clear();
    FolderSizes.Clear();
    FileDates.Clear();
    FileSizes.Clear();
    if (inMemoryOnly)
        return;
    listWrites->WaitFor(CacheFolder + DirNums);
    listWrites->WaitFor(CacheFolder + DirSizes);
    if (!QFileInfo::exists(CacheFolder + DirSizes)) {
        Save();
        return;
    }
    FolderNumbers.Load(CacheFolder + DirNums);
    const QStringList header = FolderNumbers.TakeFirst(6);
    FolderSizes.Load(CacheFolder + DirSizes);
    AlignFolderLists();
    ReadHeader(header);
    if (!QFileInfo::exists(CacheFolder + SrgbMark)) {
        // Its thumbnails kept their files' numbers, so a tagged photo's showed wrong on
        // every monitor: emptied once, keeping the settings, and made again as they are met.
        DeleteCacheFiles();
        FolderNumbers.Clear();
        FolderSizes.Clear();
        NextFolderNumber = 0;
        TotalBytes = 0;
        Save();
    }
}

void KvImageCache::ReadHeader(const QStringList& header) {
    const auto number = [&header](int line) -> std::optional<qint64> {
        return line < header.size() ? NameValueList::ParseNumber(header.at(line)) : std::nullopt;
    };
    const auto atLeast = [](std::optional<qint64> value, qint64 lowest, qint64 fallback) {
        return value && *value >= lowest ? *value : fallback;
    };
    // The folder lines already raised NextFolderNumber past every number they use.
    NextFolderNumber = qMax(NextFolderNumber, atLeast(number(0), 0, 0));
    qint64 listed = 0;
    for (int i = 0; i < FolderSizes.Count(); ++i)
        listed += NameValueList::ParseNumber(FolderSizes.ValueAt(i)).value_or(0);
    TotalBytes = atLeast(number(1), 0, listed);
    MaxCacheSize = atLeast(number(2), 1, DefaultMaxCacheSize);
    ThumbWidth = int(qMin<qint64>(atLeast(number(3), 1, DefaultThumbSize), INT_MAX));
    ThumbHeight = int(qMin<qint64>(atLeast(number(4), 1, DefaultThumbSize), INT_MAX));
    const std::optional<qint64> quality = number(5);
    ThumbQuality =
        quality && *quality >= INT_MIN && *quality <= INT_MAX ? int(*quality) : DefaultQuality;
}

// Keeps the folder lines that name a folder and a number not used before, and
// gives each the size dirsizes.dat holds for it, so that both lists hold the
// same folders in the same order even after a damaged or hand-edited file.
void KvImageCache::AlignFolderLists() {
    NameValueList numbers;
    NameValueList sizes;
    QSet<qint64> used;
    NextFolderNumber = 0;
    for (int i = 0; i < FolderNumbers.Count(); ++i) {
        const QString folder = FolderNumbers.NameAt(i);
        const std::optional<qint64> number = NameValueList::ParseNumber(FolderNumbers.ValueAt(i));
        if (folder.isEmpty() || !number || *number < 0 || used.contains(*number) ||
            numbers.Contains(folder))
            continue;
        used.insert(*number);
        numbers.Append(folder + QLatin1Char('=') + QString::number(*number));
        sizes.Append(folder + QLatin1Char('=') +
                     QString::number(qMax<qint64>(0, FolderSizes.Number(folder))));
        NextFolderNumber = qMax(NextFolderNumber, *number + 1);
    }
    FolderNumbers = numbers;
    FolderSizes = sizes;
}

QString KvImageCache::HeaderText() const {
    return QStringList({QString::number(NextFolderNumber), QString::number(TotalBytes),
                        QString::number(MaxCacheSize), QString::number(ThumbWidth),
                        QString::number(ThumbHeight), QString::number(ThumbQuality)})
        .join(QLatin1Char('\n'));
}

void KvImageCache::Save() {
    listWrites->WaitForAll();
    WriteLists(false);
}

void KvImageCache::WriteLists(bool inBackground) {
    if (inMemoryOnly)
        return;
    QDir().mkpath(CacheFolder);
    if (!CurrentSubfolder.isEmpty() && !CurrentFolder.isEmpty() && FileSizes.Count() > 0)
        SaveFolderLists(inBackground);
    NameValueList numbers;
    for (const QString& line : HeaderText().split(QLatin1Char('\n')))
        numbers.Append(line);
    for (const QString& line : FolderNumbers.Lines())
        numbers.Append(line);
    SaveList(numbers, CacheFolder + DirNums, inBackground);
    SaveList(FolderSizes, CacheFolder + DirSizes, inBackground);
    if (!QFileInfo::exists(CacheFolder + SrgbMark))
        platform::tryWriteFileAtomically(CacheFolder + SrgbMark,
                                         "Every thumbnail here holds sRGB numbers.\r\n");
}

void KvImageCache::SaveFolderLists(bool inBackground) {
    if (FolderSizes.Contains(CurrentFolder))
        FolderSizes.SetValue(CurrentFolder, FolderBytes);
    const QString subfolder = CacheFolder + CurrentSubfolder + QLatin1Char('/');
    QDir().mkpath(subfolder);
    SaveList(FileSizes, subfolder + FileSizesName, inBackground);
    SaveList(FileDates, subfolder + FileDatesName, inBackground);
}

// Reads the entered folder's two lists. What is missing is rebuilt from the disk, so that
// FolderBytes and TotalBytes count the files really there (never below 0: a damaged header).
void KvImageCache::ReadFolderLists() {
    const QString subfolder = CacheFolder + CurrentSubfolder + QLatin1Char('/');
    qint64 actual = 0;
    listWrites->WaitFor(subfolder + FileDatesName);
    listWrites->WaitFor(subfolder + FileSizesName);
    if (QFileInfo(subfolder).isDir()) {
        FileDates.Load(subfolder + FileDatesName);
        if (FileSizes.Load(subfolder + FileSizesName))
            return;
        for (int i = 0; i < FileDates.Count(); ++i)
            FileSizes.Append(FileDates.NameAt(i) + QLatin1Char('=') +
                             QString::number(SizeOnDisk(subfolder + FileDates.NameAt(i))));
        actual = ThumbBytesIn(subfolder);
    }
    TotalBytes = qMax<qint64>(0, TotalBytes + actual - FolderBytes);
    FolderBytes = actual;
    FolderSizes.SetValue(CurrentFolder, FolderBytes);
}

// The entry's stamp in a folder's list on disk becomes 0, so its thumbnail is remade.
void KvImageCache::ForgetStamp(const QString& subfolder, const QString& name) {
    NameValueList dates;
    const QString list = CacheFolder + subfolder + QLatin1Char('/') + FileDatesName;
    listWrites->WaitFor(list);
    if (dates.Load(list) && dates.Contains(name)) {
        dates.SetValue(name, 0);
        SaveList(dates, list);
    }
}

void KvImageCache::SaveList(const NameValueList& list, const QString& file, bool inBackground) {
    if (inBackground) {
        listWrites->Write(list.Lines(), file);
        return;
    }
    QString error;
    if (!list.Save(file, &error))
        TellStoreFailure(error);
}

// A full or read-only disk costs only speed: the strip still fills, from memory. The user
// hears of it once a folder, not once a thumbnail.
void KvImageCache::TellStoreFailure(const QString& reason) {
    if (storeFailureTold)
        return;
    storeFailureTold = true;
    Q_EMIT storeFailed(
        QStringLiteral("Thumbnails could not be kept in the cache, so they are made again "
                       "next time. %1")
            .arg(reason));
}

} // namespace vistorn
