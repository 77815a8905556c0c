#include "imaging/Thumbnail.h"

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
    // Small thumbnail files, and the pixels are upright already.
    image.metadata() = {};
    return image;
}

} // namespace vistorn::imaging
