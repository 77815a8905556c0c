#include "thumbs/KvImageGroup.h"

#include "files/KvFindFiles.h"
#include "text/TextHelpers.h"

#include <QFileInfo>
#include <QSet>

namespace vistorn {

KvImageGroup::KvImageGroup(const QString& cacheFolder) : CacheFolder(cacheFolder) {}

KvImageGroup::~KvImageGroup() {
    releaseScanner();
}

void KvImageGroup::Attach(QWidget*, QWidget*) {
    SetThumbSettings(96, 96, 100000000, 80);
}

void KvImageGroup::SetThumbSettings(int width, int height, int, int quality) {
    if (width > 0)
        ThumbWidth = width;
    if (height > 0)
        ThumbHeight = height;
    if (quality >= 0)
        ThumbQuality = quality;
}

bool KvImageGroup::IsImageName(const QString& name) {
    static const QSet<QString> extensions = {
        "tif", "tiff", "fax", "g3n", "g3f",  "xif",  "gif",  "jpg",  "jpeg", "jpe", "jif",
        "pcx", "bmp",  "dib", "rle", "ico",  "cur",  "png",  "wmf",  "emf",  "tga", "targa",
        "vda", "icb",  "vst", "pix", "pxm",  "ppm",  "pgm",  "pbm",  "wbmp", "jp2", "j2k",
        "jpc", "j2c",  "dcx", "crw", "cr2",  "nef",  "raw",  "pef",  "raf",  "x3f", "bay",
        "orf", "srf",  "mrw", "dcr", "webp", "heic", "heif", "avif", "jxl"};
    return extensions.contains(QFileInfo(name).suffix().toLower());
}

void KvImageGroup::releaseScanner() {
    if (scanner)
        scanner->Release();
    scanner = nullptr;
}

void KvImageGroup::OpenFolder(const QString& folder, bool) {
    releaseScanner();
    Names.clear();
    Files.clear();
    CurrentIndex = -1;
    CurrentFile.clear();
    Folder = folder;
    if (folder.isEmpty())
        return;
    scanner = KvFindFiles::Create([this](const QString& name) { AddImage(name); });
    scanning = true;
    scanner->Scan(folder, QStringLiteral("rhsa"), QStringLiteral("*.*"));
    scanning = false;
    if (closing)
        delete this;
}

void KvImageGroup::AddImage(const QString& name) {
    if (!IsImageName(name))
        return;
    Names.append(name);
    Files.append(Folder + name);
}

void KvImageGroup::SelectImage(QObject*, int index) {
    if (index < 0 || index >= Files.size())
        return;
    CurrentIndex = index;
    CurrentFile = Files.at(index);
}

void KvImageGroup::Release() {
    closing = true;
    if (!scanning)
        delete this;
    else
        releaseScanner();
}

} // namespace vistorn
