#include "imaging/EmbeddedPreview.h"

#include "imaging/ExivLock.h"
#include "imaging/FileBytes.h"
#include "imaging/Geometry.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegMarkers.h"

#include <cstdlib>
#include <exiv2/exiv2.hpp>
#include <mutex>
#include <vector>

namespace vistorn::imaging {

namespace {

bool turnsSideways(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// Stored sizes compared; the preview is stored turned the same way as the image.
bool sameProportions(int width, int height, int imageWidth, int imageHeight) {
    const double a = double(width) * imageHeight;
    const double b = double(height) * imageWidth;
    return std::abs(a - b) <= 0.01 * std::max(a, b);
}

// The bytes of the smallest JPEG preview at least `minWidth` × `minHeight` as stored.
std::vector<std::uint8_t> previewBytes(std::span<const std::uint8_t> jpeg, int minWidth,
                                       int minHeight) {
    std::lock_guard lock(exivMutex());
    try {
        auto file = Exiv2::ImageFactory::open(jpeg.data(), long(jpeg.size()));
        if (!file.get())
            return {};
        file->readMetadata();
        const Exiv2::PreviewManager previews(*file);
        for (const Exiv2::PreviewProperties& found : previews.getPreviewProperties()) {
            // Sizes the container does not state are checked once decoded.
            if (found.mimeType_ != "image/jpeg" ||
                (found.width_ != 0 &&
                 (int(found.width_) < minWidth || int(found.height_) < minHeight)))
                continue;
            const Exiv2::PreviewImage preview = previews.getPreviewImage(found);
            return {preview.pData(), preview.pData() + preview.size()};
        }
    } catch (const std::exception&) {
        // Damaged camera data: there is simply no preview.
    }
    return {};
}

} // namespace

std::optional<Image> decodeEmbeddedPreview(std::span<const std::uint8_t> jpeg, int minWidth,
                                           int minHeight) {
    try {
        const JpegHeader header = readJpegHeader(jpeg);
        const int orientation = readExifOrientation(readJpegMetadata(jpeg).exif);
        const bool sideways = turnsSideways(orientation);
        const int storedMinWidth = sideways ? minHeight : minWidth;
        const int storedMinHeight = sideways ? minWidth : minHeight;
        const std::vector<std::uint8_t> bytes = previewBytes(jpeg, storedMinWidth, storedMinHeight);
        if (bytes.empty())
            return std::nullopt;
        Image preview = decodeJpeg(bytes);
        if (preview.width() < storedMinWidth || preview.height() < storedMinHeight ||
            preview.width() >= header.width ||
            !sameProportions(preview.width(), preview.height(), header.width, header.height))
            return std::nullopt;
        preview.metadata() = {};
        return orientation == 1 ? std::move(preview) : applyOrientation(preview, orientation);
    } catch (const ImagingError&) {
        return std::nullopt;
    }
}

std::optional<Image> loadEmbeddedPreview(const std::string& path, int minWidth, int minHeight) {
    try {
        // The previews exiv2 finds lie in the marker segments before the first scan, so only
        // the start of the file is read, not megabytes of image data.
        return decodeEmbeddedPreview(readJpegHead(path), minWidth, minHeight);
    } catch (const ImagingError&) {
        return std::nullopt;
    }
}

} // namespace vistorn::imaging
