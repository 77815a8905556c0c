/*
 * Reads and writes type 0 wireless bitmaps: two zero header fields, width and height as multi-byte
 * integers, then rows of one bit per pixel, high bit first, each padded to whole bytes. Decoding
 * widens each bit to 0 or 255 in one grey channel; encoding composites over white, converts to
 * grey and sets a bit where grey is 128 or more.
 */
#include "imaging/WbmpCodec.h"

#include "imaging/ByteReader.h"
#include "imaging/ByteWriter.h"
#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/PixelAdjustments.h"

#include <algorithm>

namespace vistorn::imaging {

namespace {

// Multi-byte integer: seven bits per byte, high bit set on all but the last.
std::uint32_t readMultiByte(ByteReader& in) {
    // At most four bytes, so 28 bits; a fifth byte with its high bit set throws Corrupt. Example:
    // 0x81 0x00 gives 1, then (1 << 7) | 0 = 128.
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t byte = in.u8();
        value = (value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0)
            return value;
    }
    throw ImagingError(ImagingError::Kind::Corrupt, "The WBMP file is damaged: bad size field.");
}

void writeMultiByte(ByteWriter& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    // Groups are collected low first and written high first, with 0x80 on every byte but the last;
    // 300 becomes 0x82 0x2C. Five groups hold any 32-bit value.
    do {
        groups[count++] = std::uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count-- > 0)
        out.u8(std::uint8_t(groups[count] | (count > 0 ? 0x80 : 0)));
}

} // namespace

namespace {

struct WbmpSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

WbmpSize readWbmpSize(ByteReader& in) {
    // Both the type and the fixed header byte must be zero, or the file is refused.
    if (readMultiByte(in) != 0 || in.u8() != 0)
        throw ImagingError(ImagingError::Kind::UnsupportedFormat,
                           "Only type 0 wireless bitmaps can be opened.");
    WbmpSize size;
    size.width = readMultiByte(in);
    size.height = readMultiByte(in);
    return size;
}

} // namespace

HeaderFacts readWbmpFacts(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    const WbmpSize size = readWbmpSize(in);
    if (size.width > 0x7FFFFFFF || size.height > 0x7FFFFFFF)
        throw ImagingError(ImagingError::Kind::Corrupt, "The WBMP file is damaged: bad size.");
    return {int(size.width), int(size.height), 1};
}

Image decodeWbmp(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    const auto [width, height] = readWbmpSize(in);
    checkPixelLimit(width, height);
    // Bytes per row, rounded up: width 10 needs 2. All rows must be present before the image is
    // made.
    const std::size_t stride = (std::size_t(width) + 7) / 8;
    if (in.remaining() < stride * height)
        throw ImagingError(ImagingError::Kind::Corrupt, "The WBMP file ends too early.");
    Image image(int(width), int(height), 1);
    for (int y = 0; y < int(height); ++y) {
        const auto line = in.take(stride);
        std::uint8_t* out = image.row(y);
        for (int x = 0; x < int(width); ++x)
            out[x] = ((line[std::size_t(x / 8)] >> (7 - x % 8)) & 1) ? 255 : 0;
    }
    image.setSourceDepth(1);
    return image;
}

std::vector<std::uint8_t> encodeWbmp(const Image& image) {
    if (image.empty())
        throw ImagingError(ImagingError::Kind::CannotWrite, "There is no image to save.");
    const Image grey = toGrey(compositeOverWhite(image));
    ByteWriter out;
    out.u8(0);
    out.u8(0);
    writeMultiByte(out, std::uint32_t(grey.width()));
    writeMultiByte(out, std::uint32_t(grey.height()));
    std::vector<std::uint8_t> line((std::size_t(grey.width()) + 7) / 8);
    for (int y = 0; y < grey.height(); ++y) {
        // Cleared for each row, so the padding bits past the width stay zero.
        std::fill(line.begin(), line.end(), 0);
        const std::uint8_t* p = grey.row(y);
        for (int x = 0; x < grey.width(); ++x)
            if (p[x] >= 128)
                line[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        out.bytes(line);
    }
    return out.take();
}

} // namespace vistorn::imaging
