#include "imaging/Image.h"

#include "imaging/ImagingError.h"
#include "imaging/Limits.h"

#include <cstring>

namespace vistorn::imaging {

Image::Image(int width, int height, int channels) {
    if (channels < 1 || channels > 4)
        throw ImagingError(ImagingError::Kind::UnsupportedFormat,
                           "Images have one to four channels.");
    checkPixelLimit(width, height);
    width_ = width;
    height_ = height;
    channels_ = channels;
    stride_ = (std::size_t(width) * std::size_t(channels) + 3) & ~std::size_t(3);
    sourceDepth_ = 8 * channels;
    pixels_.assign(stride_ * std::size_t(height), 0);
}

bool Image::samePixels(const Image& other) const noexcept {
    if (width_ != other.width_ || height_ != other.height_ || channels_ != other.channels_)
        return false;
    const std::size_t rowBytes = std::size_t(width_) * std::size_t(channels_);
    for (int y = 0; y < height_; ++y)
        if (std::memcmp(row(y), other.row(y), rowBytes) != 0)
            return false;
    return true;
}

Image Image::withSameMetadata(int width, int height, int channels) const {
    Image result(width, height, channels);
    result.metadata_ = metadata_;
    result.orientation_ = orientation_;
    return result;
}

} // namespace vistorn::imaging
