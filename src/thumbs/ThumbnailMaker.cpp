/*
 * Turns one image file into thumbnail bytes. It picks the resampling filter from the quality,
 * decodes fitted to the box, sharpens and encodes in the image's own format or else JPEG. Every
 * failure comes back as `error` text in the returned Thumbnail, not as an exception, so a worker
 * can call it without catching.
 */
#include "thumbs/ThumbnailMaker.h"

#include "imaging/ImageSaver.h"
#include "imaging/PixelAdjustments.h"
#include "imaging/Thumbnail.h"
#include "platform/NativeNames.h"

#include <exception>

namespace vistorn {

namespace {

constexpr int JpegQuality = 88;
constexpr int SharpenIntensity = 16;

std::vector<std::uint8_t> Encode(const imaging::Image& image, const QString& extension) {
    imaging::SaveOptions options;
    options.jpegQuality = JpegQuality;
    options.jpegSmoothing = 0;
    return imaging::encodeImage(image, extension.toStdString(), options);
}

} // namespace

// Quality 0, 1 and 2 choose fixed filters; any other value, such as 3 or -1, passes `other`
// through unchanged.
imaging::Filter ThumbFilter(int quality, imaging::Filter other) {
    switch (quality) {
    case 0:
        return imaging::Filter::Lanczos3;
    case 1:
        return imaging::Filter::Linear;
    case 2:
        return imaging::Filter::None;
    default:
        return other;
    }
}

QString ThumbExtension(const QString& imageExtension) {
    // Lower-cased first, so "PNG" and "png" give the same answer; an extension the encoder cannot
    // write becomes "jpg".
    const QString lower = imageExtension.toLower();
    return imaging::canWriteExtension(lower.toStdString()) ? lower : QStringLiteral("jpg");
}

Thumbnail MakeThumbnail(const QString& path, int width, int height, int quality,
                        const QString& extension, imaging::Filter otherFilter, bool cameraPreview) {
    Thumbnail made;
    made.extension = ThumbExtension(extension);
    try {
        // The strip's own loads decode through the same call, so both show the same picture.
        made.image = imaging::decodeThumbnail(
            platform::nativePath(path),
            {width, height, ThumbFilter(quality, otherFilter), cameraPreview});
        // Quality 2 resamples with no filter and is not sharpened. The last argument is 3 for a
        // width above 160 (200 gives 3, 160 gives 2).
        if (quality < 2)
            made.image = imaging::sharpen(made.image, SharpenIntensity, width > 160 ? 3 : 2);
        // If encoding in the image's own format throws, the second Encode tries JPEG; if that
        // throws too, the outer catch reports it.
        try {
            made.bytes = Encode(made.image, made.extension);
        } catch (const std::exception&) {
            // A writable format can still refuse a particular picture; JPEG takes any.
            made.extension = QStringLiteral("jpg");
            made.bytes = Encode(made.image, made.extension);
        }
    } catch (const std::exception& error) {
        // Reset so no image or bytes made before the failure go out with the error. ok() tests
        // only `error`, so an empty message is replaced below, or the failure would count as
        // success.
        made = Thumbnail();
        made.error = QString::fromUtf8(error.what());
        if (made.error.isEmpty())
            made.error = QStringLiteral("The image cannot be read.");
    }
    return made;
}

} // namespace vistorn
