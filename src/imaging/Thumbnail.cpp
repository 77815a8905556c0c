#include "imaging/Thumbnail.h"

#include "imaging/DisplayColour.h"
#include "imaging/ImageLoader.h"
#include "imaging/ShrinkOnLoad.h"

#include <algorithm>

namespace vistorn::imaging {

Image decodeThumbnail(const std::string& path, const ThumbnailBox& box) {
    LoadOptions options;
    options.maxWidth = std::max(1, box.width);
    options.maxHeight = std::max(1, box.height);
    options.filter = box.filter;
    options.applyOrientation = true;
    // A large picture is shrunk while it decodes, never held whole.
    Image image = loadImageShrunk(path, options);
    // Thumbnails hold sRGB numbers, so a cached one shows right on any monitor.
    toProfileInPlace(image, nullptr);
    // Small thumbnail files, and the pixels are upright already.
    image.metadata() = {};
    return image;
}

} // namespace vistorn::imaging
