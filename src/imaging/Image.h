#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vistorn::imaging {

// A PNG text chunk exactly as stored, so that compression, language tag and translated
// keyword survive a re-encode: `type` is "tEXt", "zTXt" or "iTXt", `data` the chunk's data
// (keyword, NUL, and the rest as the type lays it out).
struct PngTextChunk {
    std::string type;
    std::vector<std::uint8_t> data;
    // The keyword: the data up to its first NUL.
    std::string keyword() const;
    bool operator==(const PngTextChunk&) const = default;
};

// Metadata blocks carried from a file to the next save, stored as the files hold them:
// `exif` starts with "Exif\0\0", `icc` is the whole profile, `xmp` the XMP packet.
// `iptc` is the Photoshop resource block of JPEG APP13 markers, starting with
// "Photoshop 3.0\0" (a block split over several markers is joined). `comments` are the
// texts of JPEG COM markers, bytes as stored. `pngText` holds the text chunks of a PNG
// other than the XMP packet, which lives in `xmp`.
struct Metadata {
    std::vector<std::uint8_t> exif;
    std::vector<std::uint8_t> icc;
    std::vector<std::uint8_t> xmp;
    std::vector<std::uint8_t> iptc;
    std::vector<std::string> comments;
    std::vector<PngTextChunk> pngText;
};

// An ICC profile's bytes, shared so that pictures and their copies carry it for free. Null or
// empty stands for sRGB.
using IccProfile = std::shared_ptr<const std::vector<std::uint8_t>>;

// Rows of 8-bit pixels that someone else owns (1 to 4 channels, `stride` bytes apart), for
// reading them where they lie: a picture on screen is resampled from its own buffer.
struct PixelRows {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int channels = 0;
    std::size_t stride = 0;
    bool empty() const noexcept { return data == nullptr || width <= 0 || height <= 0; }
};

// A decoded picture: 8 bits per channel, 1 (grey), 2 (grey + alpha), 3 (RGB) or 4 (RGBA)
// channels, rows padded to 4 bytes so a QImage can wrap them without copying.
class Image {
public:
    Image() = default;
    // A zero-filled image. Checks the pixel limit before allocating.
    Image(int width, int height, int channels);
    Image(const Image& other);
    Image& operator=(const Image& other);
    Image(Image&&) noexcept = default;
    Image& operator=(Image&&) noexcept = default;
    ~Image() = default;

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    int channels() const noexcept { return channels_; }
    std::size_t stride() const noexcept { return stride_; }
    bool empty() const noexcept { return width_ == 0 || height_ == 0; }
    bool hasAlpha() const noexcept { return channels_ == 2 || channels_ == 4; }
    bool isGrey() const noexcept { return channels_ <= 2; }

    std::uint8_t* data() noexcept { return pixels_.get(); }
    const std::uint8_t* data() const noexcept { return pixels_.get(); }
    std::size_t byteCount() const noexcept { return stride_ * std::size_t(height_); }
    std::uint8_t* row(int y) noexcept { return pixels_.get() + stride_ * std::size_t(y); }
    const std::uint8_t* row(int y) const noexcept {
        return pixels_.get() + stride_ * std::size_t(y);
    }
    std::uint8_t* pixel(int x, int y) noexcept { return row(y) + std::size_t(x) * channels_; }
    const std::uint8_t* pixel(int x, int y) const noexcept {
        return row(y) + std::size_t(x) * channels_;
    }

    // Bits per pixel as the source file stored them: 1, 4 or 8 for palette files,
    // samples × bits per sample otherwise. Operations that change the pixels reset it to
    // what the pixels themselves hold.
    int sourceDepth() const noexcept { return sourceDepth_; }
    void setSourceDepth(int bits) noexcept { sourceDepth_ = bits; }

    // The EXIF orientation that still applies to these pixels (1 once it has been folded
    // into them, which loading does by default).
    int orientation() const noexcept { return orientation_; }
    void setOrientation(int value) noexcept { orientation_ = value; }

    Metadata& metadata() noexcept { return metadata_; }
    const Metadata& metadata() const noexcept { return metadata_; }

    // The profile these numbers are in, for showing them: an embedded one the pixels can use,
    // or one built from a PNG's gamma and chromaticities; null for sRGB. Unlike
    // `metadata().icc`, which is what a save writes back, it follows the pixels: a CMYK file
    // decoded to sRGB has sRGB here and its CMYK profile in the metadata.
    const IccProfile& sourceProfile() const noexcept { return sourceProfile_; }
    void setSourceProfile(IccProfile profile) noexcept { sourceProfile_ = std::move(profile); }

    PixelRows rows() const noexcept { return {data(), width_, height_, channels_, stride_}; }

    // Same size, channels and pixel values; metadata and depth are not compared.
    bool samePixels(const Image& other) const noexcept;

    // A new image of another size and channel count with this one's metadata, orientation
    // and source profile.
    Image withSameMetadata(int width, int height, int channels) const;

private:
    int width_ = 0;
    int height_ = 0;
    int channels_ = 0;
    std::size_t stride_ = 0;
    int sourceDepth_ = 0;
    int orientation_ = 1;
    struct FreePixels {
        void operator()(std::uint8_t* pixels) const noexcept;
    };
    std::unique_ptr<std::uint8_t[], FreePixels> pixels_;
    Metadata metadata_;
    IccProfile sourceProfile_;
};

} // namespace vistorn::imaging
