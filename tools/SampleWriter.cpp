/*
 * Encodes each picture into memory and puts it on disk under its final name only once it is whole,
 * throwing std::runtime_error through fail() on any error. saveWithQt and saveJpegWithOrientation
 * encode with QImageWriter into a QByteArray that commit writes through QSaveFile. saveWithVips
 * instead writes a PNG temporary, has the vips command convert it into a second temporary, and
 * renames that into place. Every save ends with report, which reads the finished file's size, so
 * it must run after the file exists.
 */
#include "SampleWriter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace samples {
namespace {

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// Removes a temporary file on every way out of a scope, unless released.
class TempFile {
public:
    explicit TempFile(QString path) : path_(std::move(path)) {}
    ~TempFile() {
        if (!path_.isEmpty())
            QFile::remove(path_);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const QString& path() const { return path_; }
    // The destructor tests isEmpty, so clearing the path makes it skip the removal.
    void release() { path_.clear(); }

private:
    QString path_;
};

// Writes v's low 16 bits high byte first, as the "MM" byte order requires: 42 becomes 0x00, 0x2A.
void putU16(QByteArray& out, unsigned v) {
    out.append(static_cast<char>((v >> 8) & 0xff));
    out.append(static_cast<char>(v & 0xff));
}

void putU32(QByteArray& out, unsigned v) {
    putU16(out, v >> 16);
    putU16(out, v & 0xffff);
}

} // namespace

QByteArray exifOrientationSegment(int orientation) {
    if (orientation < 1 || orientation > 8)
        fail(QStringLiteral("EXIF orientation %1 is outside 1..8").arg(orientation));
    // Big-endian TIFF structure: header, then IFD0 with a single SHORT entry.
    QByteArray tiff;
    tiff.append("MM", 2);
    putU16(tiff, 42);
    putU32(tiff, 8); // IFD0 follows the 8-byte header
    putU16(tiff, 1); // one entry
    // The single entry: tag, type, count, then the value left-aligned in its 4-byte value field,
    // which the padding line completes.
    putU16(tiff, 0x0112);
    putU16(tiff, 3); // SHORT
    putU32(tiff, 1); // count
    putU16(tiff, static_cast<unsigned>(orientation));
    putU16(tiff, 0); // padding of the 4-byte value field
    putU32(tiff, 0); // no IFD1

    QByteArray segment;
    putU16(segment, 0xffe1);
    // The TIFF block is 26 bytes here: an 8-byte header, a 2-byte entry count, a 12-byte entry and
    // a 4-byte next-IFD offset. The length is therefore 2 + 6 + 26 = 34, and the whole segment
    // with its marker is 36 bytes.
    putU16(segment, static_cast<unsigned>(2 + 6 + tiff.size())); // length counts itself
    segment.append("Exif\0\0", 6);
    segment.append(tiff);
    return segment;
}

SampleWriter::SampleWriter(const QString& folder) : dir_(folder) {
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("cannot create the folder %1").arg(folder));
    dir_.setPath(QFileInfo(folder).absoluteFilePath());
}

void SampleWriter::commit(const QString& fileName, const QByteArray& bytes) {
    // QSaveFile writes a temporary file next to the target and renames it on commit().
    QSaveFile file(dir_.filePath(fileName));
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    // After a short write or a failed commit the target is left as it was, because QSaveFile
    // discards its uncommitted temporary when it is destroyed.
    if (file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
}

void SampleWriter::report(const QString& fileName, const QImage& image) {
    const QFileInfo info(dir_.filePath(fileName));
    std::printf("  %-32s %5d x %-5d %8lld KiB\n", qPrintable(fileName), image.width(),
                image.height(), static_cast<long long>((info.size() + 1023) / 1024));
}

void SampleWriter::saveWithQt(const QString& fileName, const QImage& image,
                              const QByteArray& format, int quality, bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (progressive)
        writer.setProgressiveScanWrite(true);
    if (format == "jpg")
        writer.setOptimizedWrite(true);
    if (!writer.write(image))
        fail(QStringLiteral("cannot encode %1: %2").arg(fileName, writer.errorString()));
    // Encoding finishes in memory before anything touches the disk, so an encoder error leaves no
    // file behind.
    commit(fileName, bytes);
    report(fileName, image);
}

void SampleWriter::saveJpegWithOrientation(const QString& fileName, const QImage& stored,
                                           int orientation, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    writer.setOptimizedWrite(true);
    if (!writer.write(stored))
        fail(QStringLiteral("cannot encode %1: %2").arg(fileName, writer.errorString()));
    // The segment goes after the first two bytes, the SOI marker FF D8. A buffer of fewer than 4
    // bytes, or one that starts some other way, has no such place.
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xff ||
        static_cast<unsigned char>(bytes[1]) != 0xd8)
        fail(QStringLiteral("the JPEG encoder gave no SOI marker for %1").arg(fileName));
    // Offset 2 puts the 36-byte APP1 segment directly after SOI, ahead of everything the encoder
    // wrote.
    bytes.insert(2, exifOrientationSegment(orientation));
    commit(fileName, bytes);
    report(fileName, stored);
}

void SampleWriter::requireVips() {
    if (!vips_.isEmpty())
        return;
    vips_ = QStandardPaths::findExecutable(QStringLiteral("vips"));
    if (vips_.isEmpty())
        fail(QStringLiteral("the vips command was not found; it writes the GIF and TIFF "
                            "samples (Debian: apt install libvips-tools)"));
}

void SampleWriter::saveWithVips(const QString& fileName, const QImage& image,
                                const QString& options) {
    requireVips();
    // Both temporaries keep their real extension: vips picks its saver from it.
    TempFile source(dir_.filePath(QStringLiteral(".tmp-%1.png").arg(fileName)));
    TempFile target(dir_.filePath(QStringLiteral(".tmp-%1").arg(fileName)));
    if (!image.save(source.path(), "png"))
        fail(QStringLiteral("cannot write the temporary file %1").arg(source.path()));

    QProcess vips;
    vips.setProcessChannelMode(QProcess::MergedChannels);
    // options is appended to the output path, so a suffix like "[compression=lzw,...]" reaches
    // vips as part of the file name it parses.
    vips.start(vips_, {QStringLiteral("copy"), source.path(), target.path() + options});
    // ran is false after a 60-second timeout, a failed start or a crash. There may then be no
    // output to show, so errorString gives the reason.
    const bool ran = vips.waitForFinished(60000) && vips.exitStatus() == QProcess::NormalExit;
    if (!ran || vips.exitCode() != 0) {
        const QString why =
            ran ? QString::fromLocal8Bit(vips.readAll()).trimmed() : vips.errorString();
        fail(QStringLiteral("vips failed to write %1: %2").arg(fileName, why));
    }
    std::error_code error;
    std::filesystem::rename(target.path().toStdString(), dir_.filePath(fileName).toStdString(),
                            error);
    if (error)
        fail(QStringLiteral("cannot rename into %1: %2")
                 .arg(fileName, QString::fromStdString(error.message())));
    // Once the rename is done the temporary name no longer exists, so the destructor is told to
    // leave it alone; source is still deleted at scope exit.
    target.release();
    report(fileName, image);
}

} // namespace samples
