// Writes pictures into one folder, each file atomically: it is written under a temporary
// name and renamed into place, so an interrupted run never leaves a truncated picture.
// Every method throws std::runtime_error with a readable message on failure.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>

namespace samples {

class SampleWriter {
public:
    explicit SampleWriter(const QString& folder);

    // Through Qt's own encoders: "jpg", "png", "bmp". quality -1 keeps Qt's default.
    void saveWithQt(const QString& fileName, const QImage& image, const QByteArray& format,
                    int quality = -1, bool progressive = false);

    // A JPEG of the stored pixels with an EXIF Orientation tag (1 to 8) right after SOI.
    void saveJpegWithOrientation(const QString& fileName, const QImage& stored, int orientation,
                                 int quality);

    // Through the vips command-line tool, for what Qt cannot write (GIF, TIFF). The saver
    // follows the file name's extension; `options` is vips' own "[key=value]" suffix.
    void saveWithVips(const QString& fileName, const QImage& image, const QString& options = {});

    // Fails now, rather than halfway through, when the vips command is missing.
    void requireVips();

private:
    void commit(const QString& fileName, const QByteArray& bytes);
    void report(const QString& fileName, const QImage& image);

    QDir dir_;
    QString vips_;
};

// The APP1 segment (marker included) carrying only an Orientation tag.
QByteArray exifOrientationSegment(int orientation);

} // namespace samples
