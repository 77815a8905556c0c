#include "imaging/Thumbnail.h"

#include "imaging/DisplayColour.h"
#include "imaging/EmbeddedPreview.h"
#include "imaging/ExifDate.h"
#include "imaging/FileBytes.h"
#include "imaging/ImageLoader.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegMarkers.h"
#include "imaging/SharedThumbnails.h"
#include "imaging/ShrinkOnLoad.h"
#include "imaging/SourceProfile.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <sys/stat.h>

namespace vistorn::imaging {

namespace {

// How long after the photo was taken its file may have changed for the camera's preview to
// be trusted: a day and a half, as the camera's clock may keep another time zone.
constexpr std::time_t kTrustedForSeconds = 36 * 3600;

bool changedLongAfter(const std::string& path, const ExifDate& taken) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return true;
    std::tm local{};
    local.tm_year = taken.year - 1900;
    local.tm_mon = taken.month - 1;
    local.tm_mday = taken.day;
    local.tm_hour = taken.hour;
    local.tm_min = taken.minute;
    local.tm_sec = taken.second;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    return when == std::time_t(-1) || status.st_mtime - when > kTrustedForSeconds;
}

bool startsAsJpeg(const std::string& path) {
    const FileBytes start = readFileStart(path, 3);
    return start.size() == 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
}

// The camera's preview of a JPEG fitted into the box, when it can stand for the picture.
std::optional<Image> cameraPreview(const std::string& path, const ThumbnailBox& box) {
    try {
        if (!startsAsJpeg(path))
            return std::nullopt;
        JpegHeader header;
        const FileBytes head = readJpegHead(path, &header);
        const Metadata metadata = readJpegMetadata(head);
        const std::optional<ExifDate> taken = readExifDate(metadata.exif);
        // Without a date there is nothing to tell a stale preview by; the proportions and
        // size checks still apply.
        if (taken && changedLongAfter(path, *taken))
            return std::nullopt;
        const int orientation = readExifOrientation(metadata.exif);
        const bool sideways = orientation >= 5 && orientation <= 8;
        const Size fitted = fitInto(sideways ? header.height : header.width,
                                    sideways ? header.width : header.height, box.width, box.height);
        std::optional<Image> preview = decodeEmbeddedPreview(head, fitted.width, fitted.height);
        if (!preview)
            return std::nullopt;
        Image image = preview->width() == fitted.width && preview->height() == fitted.height
                          ? std::move(*preview)
                          : resample(*preview, fitted.width, fitted.height, box.filter);
        // The camera writes its preview in the picture's colours.
        image.setSourceProfile(sourceProfileFrom(metadata.icc));
        return image;
    } catch (const ImagingError&) {
        return std::nullopt; // the picture itself then says what is wrong
    }
}

bool sameProportions(int width, int height, int otherWidth, int otherHeight) {
    const double a = double(width) * otherHeight;
    const double b = double(height) * otherWidth;
    return std::abs(a - b) <= 0.02 * std::max(a, b);
}

// A thumbnail another program made of a JPEG photo, fitted into the box, when it is at least
// that big and upright like the picture shown.
std::optional<Image> sharedThumbnail(const std::string& path, const ThumbnailBox& box) {
    // Before any header is read: most files, the cache's own thumbnails among them, have none.
    if (!hasSharedThumbnail(path))
        return std::nullopt;
    const std::optional<ImageHeader> header = peekImage(path);
    if (!header || header->format != ImageFormat::Jpeg || header->width <= 0 || header->height <= 0)
        return std::nullopt;
    // Other programs store a picture's own numbers, unconverted: only an sRGB photo's
    // thumbnail is in the colours ours would be made in.
    try {
        if (sourceProfileFrom(readJpegMetadata(readJpegHead(path)).icc))
            return std::nullopt;
    } catch (const ImagingError&) {
        return std::nullopt;
    }
    const bool sideways = header->orientation >= 5 && header->orientation <= 8;
    const int shownWidth = sideways ? header->height : header->width;
    const int shownHeight = sideways ? header->width : header->height;
    const Size fitted = fitInto(shownWidth, shownHeight, box.width, box.height);
    std::optional<Image> thumbnail = loadSharedThumbnail(path, fitted.width, fitted.height);
    if (!thumbnail ||
        !sameProportions(thumbnail->width(), thumbnail->height(), shownWidth, shownHeight))
        return std::nullopt;
    const IccProfile profile = thumbnail->sourceProfile();
    Image image = thumbnail->width() == fitted.width && thumbnail->height() == fitted.height
                      ? std::move(*thumbnail)
                      : resample(*thumbnail, fitted.width, fitted.height, box.filter);
    image.setSourceProfile(profile);
    return image;
}

} // namespace

Image decodeThumbnail(const std::string& path, const ThumbnailBox& box) {
    const ThumbnailBox fitted{std::max(1, box.width), std::max(1, box.height), box.filter,
                              box.cameraPreview};
    std::optional<Image> preview = sharedThumbnail(path, fitted);
    if (!preview && fitted.cameraPreview)
        preview = cameraPreview(path, fitted);
    Image image;
    if (preview) {
        image = std::move(*preview);
    } else {
        LoadOptions options;
        options.maxWidth = fitted.width;
        options.maxHeight = fitted.height;
        options.filter = fitted.filter;
        options.applyOrientation = true;
        // A large picture is shrunk while it decodes, never held whole.
        image = loadImageShrunk(path, options);
    }
    // Thumbnails hold sRGB numbers, so a cached one shows right on any monitor.
    toProfileInPlace(image, nullptr);
    // Small thumbnail files, and the pixels are upright already.
    image.metadata() = {};
    return image;
}

} // namespace vistorn::imaging
