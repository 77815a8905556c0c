// Arbitrary bytes as the thumbnail cache's lists: the input is cut at lines "%%" into
// dirnums.dat, dirsizes.dat and the first folder's filedates.dat and filesizes.dat. The
// cache reads them, enters a folder, makes room for another and saves; a second cache
// over what the first saved must save the very same lists.
#include "FuzzTextSupport.h"
#include "thumbs/KvImageCache.h"

using namespace vistorn;

namespace {

QList<QByteArray> parts(const std::uint8_t* data, std::size_t size) {
    const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> result;
    qsizetype start = 0;
    while (result.size() < 3) {
        const qsizetype cut = all.indexOf("\n%%\n", start);
        if (cut < 0)
            break;
        result << all.mid(start, cut - start + 1);
        start = cut + 4;
    }
    result << all.mid(start);
    return result;
}

void put(const QString& path, const QByteArray& bytes) {
    fuzzing::writeFile(path, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                       std::size_t(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::startHome(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString cache = AppDir() + QStringLiteral("cache/");
    QDir(cache).removeRecursively();
    QDir().mkpath(cache + QStringLiteral("dir0"));
    const QList<QByteArray> lists = parts(data, size);
    static const char* const names[] = {"dirnums.dat", "dirsizes.dat", "dir0/filedates.dat",
                                        "dir0/filesizes.dat"};
    for (qsizetype i = 0; i < lists.size(); ++i)
        put(cache + QString::fromLatin1(names[i]), lists.at(i));

    {
        KvImageCache first(cache, nullptr);
        if (first.ThumbWidth < 1 || first.ThumbHeight < 1 || first.MaxCacheSize < 1 ||
            first.TotalBytes < 0 || first.NextFolderNumber < 0)
            __builtin_trap();
        const QString folder = first.FolderNumbers.Count() > 0 ? first.FolderNumbers.NameAt(0)
                                                               : QStringLiteral("/pictures/");
        first.EnterFolder(folder);
        // A subfolder never leaves the cache folder, whatever the lists said.
        const QString made = first.SubfolderFor(QStringLiteral("/elsewhere/"), true);
        if (!made.startsWith(QStringLiteral("dir")) || made.contains(QLatin1Char('/')))
            __builtin_trap();
        first.Evict();
        first.Release();
    }
    const QByteArray numbers = fuzzing::readFile(cache + QStringLiteral("dirnums.dat"));
    const QByteArray sizes = fuzzing::readFile(cache + QStringLiteral("dirsizes.dat"));
    {
        KvImageCache second(cache, nullptr);
        second.Release();
    }
    if (fuzzing::readFile(cache + QStringLiteral("dirnums.dat")) != numbers ||
        fuzzing::readFile(cache + QStringLiteral("dirsizes.dat")) != sizes)
        __builtin_trap();
    return 0;
}
