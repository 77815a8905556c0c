/*
 * Builds the files the monkey test browses: good pictures through WriteQuadrantPicture, and
 * hostile ones made here from encoded pictures and raw bytes. The mixed folder first gets all the
 * good pictures, then files cut short, empty, filled with a fixed byte pattern, with headers
 * claiming sizes far beyond their bytes, and under another format's extension. Each write replaces
 * a file of the same name.
 */
#include "MonkeyFolder.h"

#include "ImageFixtures.h"
#include "imaging/Imaging.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace vistorn::test {

namespace {

// A file that cannot be opened is skipped without an error; Truncate drops whatever an earlier
// file of that name held.
void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray encoded(int width, int height, const char* extension) {
    const auto bytes = imaging::encodeImage(QuadrantPicture(width, height), extension);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// A BMP header for width x height at 24 bits, with no pixels after it.
QByteArray bmpHeader(qint32 width, qint32 height) {
    QByteArray bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    qToLittleEndian<quint32>(54, bytes.data() + 10);
    qToLittleEndian<quint32>(40, bytes.data() + 14);
    qToLittleEndian<qint32>(width, bytes.data() + 18);
    qToLittleEndian<qint32>(height, bytes.data() + 22);
    qToLittleEndian<quint16>(1, bytes.data() + 26);
    qToLittleEndian<quint16>(24, bytes.data() + 28);
    return bytes;
}

// A PNG whose IHDR claims width x height; the chunk's CRC is wrong on purpose.
QByteArray pngHeader(quint32 width, quint32 height) {
    // Offset 16 is IHDR's width (8 signature bytes, 4 of length, 4 of type) and 20 its height; the
    // CRC is not recomputed.
    QByteArray bytes = encoded(8, 8, "png");
    qToBigEndian<quint32>(width, bytes.data() + 16);
    qToBigEndian<quint32>(height, bytes.data() + 20);
    return bytes;
}

} // namespace

void MakeGoodFolder(const QString& folder) {
    WriteQuadrantPicture(folder + QStringLiteral("photo.jpg"), 320, 240);
    WriteQuadrantPicture(folder + QStringLiteral("tall.jpg"), 61, 203);
    WriteQuadrantPicture(folder + QStringLiteral("drawing.png"), 200, 150);
    WriteQuadrantPicture(folder + QStringLiteral("old.bmp"), 64, 48);
    WriteQuadrantPicture(folder + QStringLiteral("icon.gif"), 32, 32);
}

void MakeMixedFolder(const QString& folder) {
    MakeGoodFolder(folder);
    const QByteArray jpeg = encoded(400, 300, "jpg");
    const QByteArray png = encoded(120, 90, "png");
    put(folder + QStringLiteral("cut-half.jpg"), jpeg.left(jpeg.size() / 2));
    put(folder + QStringLiteral("cut-end.jpg"), jpeg.left(jpeg.size() - 10));
    put(folder + QStringLiteral("cut.png"), png.left(png.size() / 3));
    put(folder + QStringLiteral("empty.jpg"), {});
    put(folder + QStringLiteral("empty.png"), {});
    QByteArray noise(5000, '\0');
    // A fixed pattern, the same on every run: byte 0 is 13 and byte 1 is (7919 + 13) % 256 = 252.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 256);
    put(folder + QStringLiteral("noise.jpg"), noise);
    put(folder + QStringLiteral("noise.tga"), noise);
    put(folder + QStringLiteral("noise.pcx"), noise.left(200));
    // 60000 x 60000 at 3 bytes a pixel claims about 10.8 GB of pixels in a 54-byte file.
    put(folder + QStringLiteral("huge.bmp"), bmpHeader(60000, 60000));
    // The height becomes -2147483648, which has no positive counterpart in 32 bits.
    put(folder + QStringLiteral("most-negative.bmp"), bmpHeader(16, qint32(0x80000000u)));
    put(folder + QStringLiteral("huge.png"), pngHeader(1000000, 1000000));
    put(folder + QStringLiteral("png-named.jpg"), png);
    put(folder + QStringLiteral("jpeg-named.bmp"), jpeg);
    put(folder + QStringLiteral("text-named.gif"), "GIF? no, plain text\n");
}

} // namespace vistorn::test
