/*
 * Reads and writes Truevision TGA images. readHeader parses and checks the 18-byte header.
 * decodeTga then skips the ID field, reads the optional colour map, expands the pixel bytes
 * (run-length packets included) into file order, and places each pixel by the descriptor's row and
 * column order into an Image of 1 to 4 channels. encodeTga writes uncompressed top-down files:
 * 24-bit colour-mapped when the picture fits a palette without translucent colours, otherwise
 * 8-bit grey or 24- or 32-bit BGR(A), each ending in the TGA 2.0 footer.
 */
#include "imaging/TgaCodec.h"

#include "imaging/ByteReader.h"
#include "imaging/ByteWriter.h"
#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/Palette.h"

#include <algorithm>

namespace vistorn::imaging {

namespace {

[[noreturn]] void failCorrupt(const char* why) {
    throw ImagingError(ImagingError::Kind::Corrupt, std::string("The TGA file is damaged: ") + why);
}

struct TgaHeader {
    int idLength = 0;
    int colourMapType = 0;
    int imageType = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapEntryBits = 0;
    int width = 0;
    int height = 0;
    int pixelBits = 0;
    int descriptor = 0;

    // Types 9 to 11 are the run-length forms of types 1 to 3, and readHeader refuses any other
    // type, so `imageType & 7` maps 10 to 2.
    bool runLength() const { return imageType >= 9; }
    int baseType() const { return imageType & 7; } // 1 mapped, 2 true colour, 3 grey
    bool topDown() const { return (descriptor & 0x20) != 0; }
    bool rightToLeft() const { return (descriptor & 0x10) != 0; }
};

TgaHeader readHeader(ByteReader& in) {
    TgaHeader h;
    h.idLength = in.u8();
    h.colourMapType = in.u8();
    h.imageType = in.u8();
    h.mapFirst = in.u16le();
    h.mapLength = in.u16le();
    h.mapEntryBits = in.u8();
    in.skip(4); // origin
    h.width = in.u16le();
    h.height = in.u16le();
    h.pixelBits = in.u8();
    h.descriptor = in.u8();
    const int base = h.baseType();
    // Example: type 17 has base 1 but is neither 1 nor 9, so it is refused.
    if (h.colourMapType > 1 || (base != 1 && base != 2 && base != 3) ||
        (h.imageType != base && h.imageType != base + 8))
        failCorrupt("unknown image type.");
    const bool pixelsFit = (base == 1 && h.pixelBits == 8 && h.colourMapType == 1) ||
                           (base == 2 && (h.pixelBits == 15 || h.pixelBits == 16 ||
                                          h.pixelBits == 24 || h.pixelBits == 32)) ||
                           (base == 3 && (h.pixelBits == 8 || h.pixelBits == 16));
    if (!pixelsFit)
        failCorrupt("unknown pixel size.");
    if (h.colourMapType == 1 && h.mapEntryBits != 15 && h.mapEntryBits != 16 &&
        h.mapEntryBits != 24 && h.mapEntryBits != 32)
        failCorrupt("unknown colour map entry size.");
    return h;
}

Rgba colourOf(const std::uint8_t* p, int bits) {
    switch (bits) {
    case 15:
    case 16: {
        const int v = p[0] | (p[1] << 8);
        // Widens five bits to eight by repeating the top bits: 31 gives 255, and 16 gives 132.
        auto expand = [](int five) { return std::uint8_t((five << 3) | (five >> 2)); };
        // Red sits in bits 10 to 14. The top bit of a 16-bit value is ignored, and alpha is
        // opaque.
        return {expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31), 255};
    }
    case 24:
        // TGA stores blue, green and red in that order, with alpha last for 32 bits.
        return {p[2], p[1], p[0], 255};
    default:
        return {p[2], p[1], p[0], p[3]};
    }
}

std::vector<Rgba> readColourMap(ByteReader& in, const TgaHeader& h) {
    if (h.colourMapType != 1)
        return {};
    const std::size_t entryBytes = std::size_t(h.mapEntryBits + 7) / 8;
    const auto raw = in.take(entryBytes * std::size_t(h.mapLength));
    // Pixel values index the map from zero, so the map is padded below mapFirst with opaque black.
    // Example: mapFirst 2 and mapLength 3 give five entries, of which entries 2 to 4 come from the
    // file.
    std::vector<Rgba> map(std::size_t(h.mapFirst) + std::size_t(h.mapLength), Rgba{0, 0, 0, 255});
    for (int i = 0; i < h.mapLength; ++i)
        map[std::size_t(h.mapFirst + i)] =
            colourOf(raw.data() + entryBytes * std::size_t(i), h.mapEntryBits);
    return map;
}

// The stored pixel bytes in file order, run-length data expanded.
std::vector<std::uint8_t> readPixelBytes(ByteReader& in, const TgaHeader& h) {
    const std::size_t pixelBytes = std::size_t(h.pixelBits + 7) / 8;
    const std::size_t total = pixelBytes * std::size_t(h.width) * std::size_t(h.height);
    if (!h.runLength()) {
        const auto raw = in.take(total);
        return {raw.begin(), raw.end()};
    }
    std::vector<std::uint8_t> out;
    // No input byte expands to as many as 128 output bytes, so this bound keeps a header that
    // claims a huge picture from reserving more than its data could fill.
    out.reserve(std::min(total, in.remaining() * 128));
    while (out.size() < total) {
        const std::uint8_t packet = in.u8();
        const std::size_t count = std::size_t(packet & 0x7F) + 1;
        // Output grows by whole pixels, so room is at least 1 here. A packet running past the
        // picture's end is cut to room pixels, though a raw packet still consumes all of its
        // bytes.
        const std::size_t room = (total - out.size()) / pixelBytes;
        if (packet & 0x80) {
            const auto value = in.take(pixelBytes);
            for (std::size_t i = 0; i < std::min(count, room); ++i)
                out.insert(out.end(), value.begin(), value.end());
        } else {
            const auto values = in.take(pixelBytes * count);
            out.insert(out.end(), values.begin(),
                       values.begin() + std::ptrdiff_t(pixelBytes * std::min(count, room)));
        }
    }
    return out;
}

bool anyTranslucent(const std::vector<Rgba>& colours) {
    return std::any_of(colours.begin(), colours.end(), [](const Rgba& c) { return c[3] != 255; });
}

} // namespace

HeaderFacts readTgaFacts(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    const TgaHeader h = readHeader(in);
    // 15-bit pixels take two bytes and are reported as 16.
    return {h.width, h.height, h.pixelBits == 15 ? 16 : h.pixelBits};
}

Image decodeTga(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    const TgaHeader h = readHeader(in);
    // This check comes before any buffer sized from the header is allocated.
    checkPixelLimit(h.width, h.height);
    in.skip(std::size_t(h.idLength));
    const auto colourMap = readColourMap(in, h);
    const auto pixels = readPixelBytes(in, h);
    const std::size_t pixelBytes = std::size_t(h.pixelBits + 7) / 8;
    const int base = h.baseType();
    // Alpha counts only when the descriptor declares alpha bits and they are not all zero.
    const bool declaredAlpha = (h.descriptor & 0x0F) != 0;
    int channels = 3;
    if (base == 3)
        channels = h.pixelBits == 16 ? 2 : 1;
    else if (base == 1)
        channels = anyTranslucent(colourMap) && h.mapEntryBits == 32 ? 4 : 3;
    else if (h.pixelBits == 32 && declaredAlpha)
        channels = 4;
    Image image(h.width, h.height, channels);
    for (int row = 0; row < h.height; ++row) {
        // Rows are stored bottom-up unless the descriptor says top-down. With height 100, file row
        // 0 lands at y 99.
        const int y = h.topDown() ? row : h.height - 1 - row;
        for (int column = 0; column < h.width; ++column) {
            const int x = h.rightToLeft() ? h.width - 1 - column : column;
            const std::uint8_t* p =
                pixels.data() +
                pixelBytes * (std::size_t(row) * std::size_t(h.width) + std::size_t(column));
            std::uint8_t* out = image.pixel(x, y);
            if (base == 3) {
                out[0] = p[0];
                if (channels == 2)
                    out[1] = p[1];
                continue;
            }
            const Rgba c = base == 1
                               ? (p[0] < colourMap.size() ? colourMap[p[0]] : Rgba{0, 0, 0, 255})
                               : colourOf(p, h.pixelBits);
            for (int i = 0; i < channels; ++i)
                out[i] = c[std::size_t(i)];
        }
    }
    // The recorded depth is the header's, with 15 given as 16, not the decoded channel count.
    image.setSourceDepth(h.pixelBits == 15 ? 16 : h.pixelBits);
    return image;
}

std::vector<std::uint8_t> encodeTga(const Image& image) {
    if (image.empty())
        throw ImagingError(ImagingError::Kind::CannotWrite, "There is no image to save.");
    // Width and height are 16-bit header fields.
    if (image.width() > 65535 || image.height() > 65535)
        throw ImagingError(ImagingError::Kind::CannotWrite, "The image is too large for TGA.");
    const auto indexed = image.channels() == 1 ? std::nullopt : toIndexed(image, 256);
    // Map entries are written as 24-bit BGR, so a palette with any translucent colour falls back
    // to true colour.
    const bool mapped = indexed && !anyTranslucent(indexed->palette);
    const bool grey = image.channels() == 1;
    const int pixelBits = mapped || grey ? 8 : image.hasAlpha() ? 32 : 24;
    ByteWriter out;
    out.u8(0);
    out.u8(mapped ? 1 : 0);
    // Image types 1, 3 and 2 are mapped, grey and true colour, never run-length.
    out.u8(mapped ? 1 : grey ? 3 : 2);
    out.u16le(0);
    out.u16le(mapped ? std::uint16_t(indexed->palette.size()) : 0);
    out.u8(mapped ? 24 : 0);
    // The x and y origin, both zero.
    out.u32le(0);
    out.u16le(std::uint16_t(image.width()));
    out.u16le(std::uint16_t(image.height()));
    out.u8(std::uint8_t(pixelBits));
    out.u8(std::uint8_t(0x20 | (pixelBits == 32 ? 8 : 0))); // top-down, alpha bits
    if (mapped)
        for (const auto& c : indexed->palette) {
            out.u8(c[2]);
            out.u8(c[1]);
            out.u8(c[0]);
        }
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* p = image.row(y);
        for (int x = 0; x < image.width(); ++x, p += image.channels()) {
            if (mapped) {
                out.u8(indexed->at(x, y));
            } else if (grey) {
                out.u8(p[0]);
            } else {
                const bool greyAlpha = image.channels() == 2;
                // A grey-and-alpha picture repeats its grey into blue, green and red, and its
                // alpha is the last channel.
                out.u8(greyAlpha ? p[0] : p[2]);
                out.u8(greyAlpha ? p[0] : p[1]);
                out.u8(p[0]);
                if (pixelBits == 32)
                    out.u8(p[image.channels() - 1]);
            }
        }
    }
    // The footer marks the file as TGA 2.0, which also lets readers recognise it.
    out.u32le(0);
    // The extension and developer area offsets are both zero, since neither area is written.
    out.u32le(0);
    const char signature[] = "TRUEVISION-XFILE.";
    // The loop includes the array's terminating NUL, so 18 signature bytes are written.
    for (char c : signature)
        out.u8(std::uint8_t(c));
    return out.take();
}

} // namespace vistorn::imaging
