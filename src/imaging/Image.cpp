/*
 * Manages Image storage: pixels come from zeroed calloc memory and are freed by FreePixels with
 * free, so allocation and release match. Copying is deep, duplicating the whole buffer with its
 * row padding, while moves hand over the buffer.
 */
#include "imaging/Image.h"

#include "imaging/ImagingError.h"
#include "imaging/LargeBlocks.h"
#include "imaging/Limits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vistorn::imaging {

namespace {

// Zeroed pixel memory. Large blocks come straight from the kernel, already zero and not
// yet touched, so calloc costs nothing more than malloc for them.
std::uint8_t* allocatePixels(std::size_t bytes) {
    // A zero-byte request still asks for one byte, so a null result always means the allocation
    // failed.
    void* memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (!memory)
        throw std::bad_alloc();
    prepareForWriting(memory, bytes);
    return static_cast<std::uint8_t*>(memory);
}

} // namespace

void Image::FreePixels::operator()(std::uint8_t* pixels) const noexcept {
    std::free(pixels);
}

Image::Image(const Image& other)
    : width_(other.width_), height_(other.height_), channels_(other.channels_),
      stride_(other.stride_), sourceDepth_(other.sourceDepth_), orientation_(other.orientation_),
      metadata_(other.metadata_), sourceProfile_(other.sourceProfile_) {
    // A default-constructed source keeps this copy's buffer null as well.
    if (other.pixels_) {
        pixels_.reset(allocatePixels(other.byteCount()));
        std::memcpy(pixels_.get(), other.pixels_.get(), other.byteCount());
    }
}

Image& Image::operator=(const Image& other) {
    if (this != &other) {
        // The copy is built first, so if allocating it throws, *this keeps its old contents.
        Image copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Image::Image(int width, int height, int channels) {
    if (channels < 1 || channels > 4)
        throw ImagingError(ImagingError::Kind::UnsupportedFormat,
                           "Images have one to four channels.");
    // Checked before any field is set, so a refused size leaves nothing allocated.
    checkPixelLimit(width, height);
    width_ = width;
    height_ = height;
    channels_ = channels;
    // Rounds each row up to a multiple of 4 bytes. For example, 5 RGB pixels need 15 bytes, which
    // gives a stride of 16.
    stride_ = (std::size_t(width) * std::size_t(channels) + 3) & ~std::size_t(3);
    // Until a decoder says otherwise, the depth is what the pixels hold.
    sourceDepth_ = 8 * channels;
    pixels_.reset(allocatePixels(stride_ * std::size_t(height)));
}

bool Image::samePixels(const Image& other) const noexcept {
    if (width_ != other.width_ || height_ != other.height_ || channels_ != other.channels_)
        return false;
    // Compares only the pixel bytes, since padding after them may differ.
    const std::size_t rowBytes = std::size_t(width_) * std::size_t(channels_);
    for (int y = 0; y < height_; ++y)
        if (std::memcmp(row(y), other.row(y), rowBytes) != 0)
            return false;
    return true;
}

std::string PngTextChunk::keyword() const {
    // Data without a NUL gives the whole data as the keyword.
    const auto end = std::find(data.begin(), data.end(), std::uint8_t(0));
    return {data.begin(), end};
}

Image Image::withSameMetadata(int width, int height, int channels) const {
    // The source depth is not copied, so it stays at the constructor's 8 × channels.
    Image result(width, height, channels);
    result.metadata_ = metadata_;
    result.orientation_ = orientation_;
    result.sourceProfile_ = sourceProfile_;
    return result;
}

} // namespace vistorn::imaging
