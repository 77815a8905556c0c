/*
 * Reads and writes Windows bitmaps. Decoding optionally skips the 14-byte file header, then
 * readDibHeader parses the info header into a DibHeader, and validate rejects impossible sizes,
 * depths and compressions. readPalette then loads the colours for depths up to 8, and decodePixels
 * picks indexed, RLE or direct rows, so every stored layout ends as an Image whose first row is
 * the top. decodeIconDib reuses these steps: it halves the stored height and then applies the
 * 1-bit AND mask that follows the colours. Encoding writes the headers with zero placeholders for
 * the file size and pixel offset and patches them once the palette and rows are out; rows are
 * written bottom-up, each padded to four bytes.
 */
#include "imaging/BmpCodec.h"

#include "imaging/ByteReader.h"
#include "imaging/ByteWriter.h"
#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/Palette.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace vistorn::imaging {

namespace {

// Values of the info header's compression field that the decoder handles; validate treats 4 and 5
// apart from these.
enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitfields = 3,
    kAlphaBitfields = 6,
};

// Every structural error goes through here, so callers always see Kind::Corrupt with the reason
// appended to one fixed prefix.
[[noreturn]] void failCorrupt(const char* why) {
    throw ImagingError(ImagingError::Kind::Corrupt, std::string("The bitmap is damaged: ") + why);
}

// Only the header fields the decoder uses; masks stay zero unless the header or the compression
// supplies them.
struct DibHeader {
    std::size_t headerSize = 0;
    int width = 0;
    int height = 0; // as stored: negative for top-down
    int bitsPerPixel = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t coloursUsed = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    bool hasAlphaMask = false;
    bool core = false; // OS/2 1.x header: 3-byte palette entries
};

// Leaves the reader just past the header and any masks, where the palette starts. It knows two
// layouts: the 12-byte OS/2 header with 16-bit sizes, and headers of 40 to 256 bytes with 32-bit
// sizes.
DibHeader readDibHeader(ByteReader& in) {
    DibHeader h;
    h.headerSize = in.u32le();
    if (h.headerSize == 12) {
        h.core = true;
        h.width = in.u16le();
        // Sign-extended from 16 bits, so a top-down core bitmap keeps its negative height.
        h.height = std::int16_t(in.u16le());
        // The colour planes field is skipped without a check.
        in.skip(2);
        h.bitsPerPixel = in.u16le();
        return h;
    }
    if (h.headerSize < 40 || h.headerSize > 256)
        failCorrupt("unknown header.");
    // The offset of the size field itself, so start + headerSize is where a long header ends.
    const std::size_t start = in.position() - 4;
    h.width = in.i32le();
    h.height = in.i32le();
    // Colour planes, skipped without a check as in the core layout.
    in.skip(2);
    h.bitsPerPixel = in.u16le();
    h.compression = in.u32le();
    in.skip(12); // image size, resolution
    h.coloursUsed = in.u32le();
    // The important-colours count is ignored.
    in.skip(4);
    // From 52 bytes up the header itself holds the masks. A 40-byte header with bitfield
    // compression has them right after it instead, so they are read in both cases and the reader
    // then stands past them.
    const bool masksInHeader = h.headerSize >= 52;
    if (masksInHeader || h.compression == kBitfields || h.compression == kAlphaBitfields) {
        for (int i = 0; i < 3; ++i)
            h.masks[i] = in.u32le();
        // A fourth (alpha) mask needs a 56-byte header or alpha-bitfield compression; a zero alpha
        // mask counts as no alpha.
        if (h.headerSize >= 56 || h.compression == kAlphaBitfields) {
            h.masks[3] = in.u32le();
            h.hasAlphaMask = h.masks[3] != 0;
        }
    }
    // Newer headers continue with colour space fields that we do not need.
    if (h.headerSize >= 52)
        in.seek(start + h.headerSize);
    return h;
}

// Heights are stored signed (negative for top-down); widen before negating, because the
// most negative 32-bit value has no positive counterpart.
std::int64_t rowCount(std::int64_t rows) {
    // Example: a stored height of -1,000,000 gives 1,000,000 rows.
    return rows < 0 ? -rows : rows;
}

// `rows` comes apart from h.height because icons validate only half their stored height. Either
// side above a million is refused before the pixel count reaches checkPixelLimit.
void validate(const DibHeader& h, std::int64_t rows) {
    if (h.width <= 0 || rows == 0 || h.width > 1'000'000 || rowCount(rows) > 1'000'000)
        failCorrupt("impossible size.");
    switch (h.bitsPerPixel) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        failCorrupt("unknown number of bits per pixel.");
    }
    // These two compression values are reported as UnsupportedFormat rather than Corrupt, so a
    // caller can tell the two cases apart.
    if (h.compression == 4 || h.compression == 5)
        throw ImagingError(ImagingError::Kind::UnsupportedFormat,
                           "Bitmaps that embed JPEG or PNG data cannot be opened here.");
    // RLE must match its depth, and bitfields go only with 16 or 32 bits; kRgb is accepted with
    // every depth the switch let through.
    const bool fits = h.compression == kRgb || (h.compression == kRle8 && h.bitsPerPixel == 8) ||
                      (h.compression == kRle4 && h.bitsPerPixel == 4) ||
                      ((h.compression == kBitfields || h.compression == kAlphaBitfields) &&
                       (h.bitsPerPixel == 16 || h.bitsPerPixel == 32));
    if (!fits)
        failCorrupt("unknown compression.");
    checkPixelLimit(h.width, rowCount(rows));
}

// `room`, when known, is the number of bytes between the header and the pixels. Old OS/2
// bitmaps often store fewer entries than their depth allows: those are read and the
// rest stay black.
std::vector<Rgba> readPalette(ByteReader& in, const DibHeader& h,
                              std::optional<std::size_t> room = std::nullopt) {
    // Direct-colour depths have no palette; decodePixels asks for one only at 8 bits or fewer.
    if (h.bitsPerPixel > 8)
        return {};
    // A zero colours-used field means the full 2^bits entries: 4 bits gives 16. A larger stated
    // count is capped at 256.
    std::size_t count = h.coloursUsed ? h.coloursUsed : (1u << h.bitsPerPixel);
    count = std::min<std::size_t>(count, 256);
    const std::size_t entrySize = h.core ? 3 : 4;
    // Example: with 40 bytes of room and 4-byte entries, only 10 of 16 expected entries are read.
    const std::size_t stored = room ? std::min(count, *room / entrySize) : count;
    std::vector<Rgba> palette(count, Rgba{0, 0, 0, 255});
    for (std::size_t i = 0; i < stored; ++i) {
        // Entries are stored blue, green, red, followed by a padding byte unless the header is the
        // core one.
        const std::uint8_t b = in.u8(), g = in.u8(), r = in.u8();
        if (!h.core)
            in.skip(1);
        palette[i] = {r, g, b, 255};
    }
    return palette;
}

// Rows are padded to a multiple of four bytes. Width 3 at 24 bits needs 9 bytes and gets 12; width
// 10 at 1 bit fits in 4.
std::size_t rowStride(int width, int bits) {
    return ((std::size_t(width) * std::size_t(bits) + 31) / 32) * 4;
}

// Palette indices of uncompressed rows, top row first.
std::vector<std::uint8_t> readIndexedRows(ByteReader& in, const DibHeader& h, int rows,
                                          bool topDown) {
    // Only reached for depths 1, 2, 4 and 8.
    std::vector<std::uint8_t> indices(std::size_t(h.width) * std::size_t(rows));
    const std::size_t stride = rowStride(h.width, h.bitsPerPixel);
    const int bits = h.bitsPerPixel;
    // Pixels are packed from the high bits down. At 4 bits, x=0 uses shift 4 and x=1 uses shift 0;
    // at 8 bits perByte is 1 and the whole byte is the index.
    const int perByte = 8 / bits;
    const int mask = (1 << bits) - 1;
    for (int r = 0; r < rows; ++r) {
        // The whole padded row is taken so the next row starts on its stride boundary; a short
        // file throws here.
        const auto line = in.take(stride);
        // Rows are stored bottom-up unless the height was negative, in which case stored row r
        // lands at rows-1-r.
        const int y = topDown ? r : rows - 1 - r;
        std::uint8_t* out = indices.data() + std::size_t(y) * std::size_t(h.width);
        for (int x = 0; x < h.width; ++x) {
            const std::uint8_t byte = line[std::size_t(x / perByte)];
            const int shift = 8 - bits * (x % perByte + 1);
            out[x] = std::uint8_t((byte >> shift) & mask);
        }
    }
    return indices;
}

// RLE4/RLE8 into palette indices, top row first. Runs that leave the image are clipped.
std::vector<std::uint8_t> readRleRows(ByteReader& in, const DibHeader& h, int rows) {
    // Pixels that no run reaches, because a delta skipped them or the bitmap ended early, stay at
    // index 0.
    std::vector<std::uint8_t> indices(std::size_t(h.width) * std::size_t(rows), 0);
    const bool four = h.compression == kRle4;
    int x = 0, row = 0; // row counts from the bottom
    // Converts (x, row) to top-down order. It advances x even for clipped pixels, so the cursor
    // stays in step with the data.
    auto put = [&](std::uint8_t value) {
        if (x < h.width && row < rows)
            indices[std::size_t(rows - 1 - row) * std::size_t(h.width) + std::size_t(x)] = value;
        ++x;
    };
    while (row < rows) {
        // Each command is a byte pair. A nonzero count repeats value count times, or for RLE4
        // alternates its high and low nibbles: count 3 with value 0x12 gives 1, 2, 1.
        const std::uint8_t count = in.u8();
        const std::uint8_t value = in.u8();
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(four ? std::uint8_t(i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            continue;
        }
        // A zero count is an escape; the second byte says which one.
        if (value == 0) { // end of line
            x = 0;
            ++row;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            // A delta moves right and then up, since rows count from the bottom; moving past the
            // last row ends the loop.
            x += in.u8();
            row += in.u8();
        } else { // absolute run of `value` pixels, padded to a 16-bit boundary
            // RLE4 packs two pixels per byte, so a 5-pixel absolute run takes 3 bytes plus one pad
            // byte to reach an even count.
            const std::size_t bytes = four ? (std::size_t(value) + 1) / 2 : value;
            const auto run = in.take(bytes);
            for (int i = 0; i < value; ++i)
                put(four ? std::uint8_t(i % 2 == 0 ? run[std::size_t(i / 2)] >> 4
                                                   : run[std::size_t(i / 2)] & 0x0F)
                         : run[std::size_t(i)]);
            if (bytes % 2 != 0)
                in.skip(1);
        }
    }
    return indices;
}

// Turns one bitfield mask into a channel scaled to 0–255: shift is the mask's lowest set bit, and
// maximum is the mask shifted down by it.
struct Channel {
    std::uint32_t mask;
    int shift;
    std::uint32_t maximum;

    explicit Channel(std::uint32_t m)
        : mask(m), shift(m ? std::countr_zero(m) : 0), maximum(m ? (m >> std::countr_zero(m)) : 0) {
    }
    std::uint8_t of(std::uint32_t value) const {
        if (maximum == 0)
            return 0;
        // Example with mask 0x7C00: shift is 10 and maximum 31. A field of 31 gives 255, and 16
        // gives 16·255/31 = 131. The 64-bit product keeps a full 32-bit field times 255 from
        // overflowing.
        return std::uint8_t(std::uint64_t((value & mask) >> shift) * 255 / maximum);
    }
};

Image readDirectRows(ByteReader& in, const DibHeader& h, int rows, bool topDown) {
    std::uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
    const bool fields = h.compression == kBitfields || h.compression == kAlphaBitfields;
    // Without bitfield compression, 16 bits means 5-5-5 fields. 24 and 32 bits mean blue, green
    // and red bytes, and at 32 bits the top byte becomes alpha.
    if (!fields && h.bitsPerPixel == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
        masks[3] = 0;
    } else if (!fields) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
        masks[3] = h.bitsPerPixel == 32 ? 0xFF000000 : 0;
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    // Decoded into four channels first, then narrowed once it is known whether the alpha can be
    // kept.
    Image image(h.width, rows, 4);
    const std::size_t stride = rowStride(h.width, h.bitsPerPixel);
    const std::size_t bytesPerPixel = std::size_t(h.bitsPerPixel) / 8;
    bool anyAlpha = false;
    for (int r = 0; r < rows; ++r) {
        const auto line = in.take(stride);
        std::uint8_t* out = image.row(topDown ? r : rows - 1 - r);
        for (int x = 0; x < h.width; ++x, out += 4) {
            const std::uint8_t* p = line.data() + std::size_t(x) * bytesPerPixel;
            std::uint32_t value = 0;
            // Pixel bytes are assembled little-endian; a 24-bit value leaves its top byte zero.
            for (std::size_t i = 0; i < bytesPerPixel; ++i)
                value |= std::uint32_t(p[i]) << (8 * i);
            out[0] = red.of(value);
            out[1] = green.of(value);
            out[2] = blue.of(value);
            out[3] = masks[3] ? alpha.of(value) : 255;
            anyAlpha = anyAlpha || out[3] != 0;
        }
    }
    // Plain 32-bit bitmaps often leave the fourth byte at zero: they are opaque.
    const bool trustAlpha = masks[3] != 0 && (anyAlpha || h.hasAlphaMask);
    // Alpha survives when there is a mask and either some pixel has nonzero alpha or the header
    // itself gave a nonzero alpha mask; otherwise the result has three channels.
    Image result(h.width, rows, trustAlpha ? 4 : 3);
    // Copies the first result.channels() bytes of each pixel, which drops alpha when the result
    // has three.
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* in4 = image.row(y);
        std::uint8_t* out = result.row(y);
        for (int x = 0; x < h.width; ++x, in4 += 4, out += result.channels())
            for (int c = 0; c < result.channels(); ++c)
                out[c] = in4[c];
    }
    return result;
}

// Decodes the pixel rows that follow the header and palette.
Image decodePixels(ByteReader& in, const DibHeader& h, const std::vector<Rgba>& palette, int rows) {
    // Only the sign of the stored height sets the order; RLE data is always placed bottom-up by
    // readRleRows.
    const bool topDown = h.height < 0;
    const int count = int(rowCount(rows)); // validated: at most a million
    Image image;
    if (h.bitsPerPixel <= 8) {
        if (palette.empty())
            failCorrupt("the palette is missing.");
        IndexedImage indexed;
        indexed.width = h.width;
        indexed.height = count;
        indexed.palette = palette;
        indexed.indices = (h.compression == kRle8 || h.compression == kRle4)
                              ? readRleRows(in, h, count)
                              : readIndexedRows(in, h, count, topDown);
        // The indices are expanded through the palette into an ordinary Image.
        image = fromIndexed(indexed);
    } else {
        image = readDirectRows(in, h, count, topDown);
    }
    // 2-bit data is recorded as depth 4, the same value readBmpFacts reports.
    image.setSourceDepth(h.bitsPerPixel == 2 ? 4 : h.bitsPerPixel);
    return image;
}

// Writes a 40-byte info header with kRgb compression and a positive height, so rows must follow
// bottom-up; the last field is the important-colours count.
void writeInfoHeader(ByteWriter& out, int width, int height, int bits, std::uint32_t colours,
                     std::uint32_t imageSize) {
    out.u32le(40);
    out.u32le(std::uint32_t(width));
    out.u32le(std::uint32_t(height));
    out.u16le(1);
    out.u16le(std::uint16_t(bits));
    out.u32le(kRgb);
    out.u32le(imageSize);
    out.u32le(2835); // 72 dpi
    out.u32le(2835);
    out.u32le(colours);
    out.u32le(0);
}

void writeIndexedRows(ByteWriter& out, const IndexedImage& indexed, int bits) {
    const std::size_t stride = rowStride(indexed.width, bits);
    std::vector<std::uint8_t> line(stride);
    // Rows are written bottom-up, each zero-padded to the stride.
    for (int y = indexed.height - 1; y >= 0; --y) {
        std::fill(line.begin(), line.end(), 0);
        const int perByte = 8 / bits;
        for (int x = 0; x < indexed.width; ++x) {
            const int shift = 8 - bits * (x % perByte + 1);
            // Packs from the high bits down, mirroring readIndexedRows.
            line[std::size_t(x / perByte)] |= std::uint8_t(indexed.at(x, y) << shift);
        }
        out.bytes(line);
    }
}

// Writes blue, green and red for each pixel (plus alpha at 32 bits); a grey image repeats its
// single value in all three.
void writeDirectRows(ByteWriter& out, const Image& image, int bits) {
    const std::size_t stride = rowStride(image.width(), bits);
    std::vector<std::uint8_t> line(stride);
    for (int y = image.height() - 1; y >= 0; --y) {
        std::fill(line.begin(), line.end(), 0);
        const std::uint8_t* p = image.row(y);
        std::uint8_t* q = line.data();
        for (int x = 0; x < image.width(); ++x, p += image.channels()) {
            const bool grey = image.isGrey();
            *q++ = grey ? p[0] : p[2];
            *q++ = grey ? p[0] : p[1];
            *q++ = p[0];
            // A 32-bit pixel of an image without alpha gets 255, fully opaque, as its fourth byte.
            if (bits == 32)
                *q++ = image.hasAlpha() ? p[image.channels() - 1] : 255;
        }
        out.bytes(line);
    }
}

// The icon AND mask: one bit per pixel, leftmost pixel in the high bit, set where alpha is 0. An
// image without alpha writes all zeros.
void writeAndMask(ByteWriter& out, const Image& image) {
    const std::size_t stride = rowStride(image.width(), 1);
    std::vector<std::uint8_t> line(stride);
    for (int y = image.height() - 1; y >= 0; --y) {
        std::fill(line.begin(), line.end(), 0);
        for (int x = 0; x < image.width(); ++x)
            if (image.hasAlpha() && image.pixel(x, y)[image.channels() - 1] == 0)
                line[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        out.bytes(line);
    }
}

} // namespace

// Reads only the header, without validate, so compression and depth go unchecked; the height's
// sign is dropped. The 14-byte file header is skipped when "BM" is present.
HeaderFacts readBmpFacts(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        in.skip(14);
    const DibHeader header = readDibHeader(in);
    if (header.width <= 0 || header.height == 0)
        failCorrupt("bad size.");
    return {header.width, int(rowCount(header.height)),
            header.bitsPerPixel == 2 ? 4 : header.bitsPerPixel};
}

Image decodeBmp(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    std::size_t pixelOffset = 0;
    // Without "BM" the bytes are taken as a packed DIB that starts at the info header, with the
    // pixels right after the palette.
    const bool fileHeader = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    if (fileHeader) {
        // Skips the signature, the file size and the reserved fields to reach the 32-bit pixel
        // offset at byte 10.
        in.skip(10);
        pixelOffset = in.u32le();
    }
    const DibHeader header = readDibHeader(in);
    validate(header, header.height);
    std::optional<std::size_t> room;
    // Room is set only when the offset lies beyond the header. Example: offset 118 with the reader
    // at 54 leaves 64 bytes, which is 16 four-byte entries.
    if (fileHeader && pixelOffset > in.position())
        room = pixelOffset - in.position();
    const auto palette = readPalette(in, header, room);
    // Jumps to the stated pixel start, skipping any gap after the palette. An offset behind the
    // current position is ignored, and decoding continues where the palette ended.
    if (fileHeader && pixelOffset >= in.position())
        in.seek(pixelOffset);
    return decodePixels(in, header, palette, header.height);
}

Image decodeIconDib(std::span<const std::uint8_t> dib) {
    ByteReader in(dib);
    DibHeader header = readDibHeader(in);
    // The stored height counts colour and mask rows together, so 64 means 32 rows of pixels.
    const int rows = header.height / 2;
    header.height = int(rowCount(header.height) / 2); // icons are always bottom-up
    validate(header, rows);
    const auto palette = readPalette(in, header);
    // header.height is now positive, so decodePixels reads the colour rows bottom-up.
    Image colours = decodePixels(in, header, palette, rows);
    // A 32-bit icon that kept its alpha ignores the mask.
    if (header.bitsPerPixel == 32 && colours.hasAlpha())
        return colours;
    // The AND mask: one bit per pixel, set where the icon is transparent. Old icons
    // sometimes leave it out; then every pixel is opaque.
    const std::size_t stride = rowStride(header.width, 1);
    // Fewer bytes left than stride × rows is taken to mean no mask is present.
    if (in.remaining() < stride * std::size_t(rows))
        return colours;
    // A grey image gains one alpha channel; a colour image becomes RGBA.
    Image result(header.width, rows, colours.isGrey() ? 2 : 4);
    const int colourChannels = colours.channels();
    for (int r = 0; r < rows; ++r) {
        const auto line = in.take(stride);
        const int y = rows - 1 - r;
        for (int x = 0; x < header.width; ++x) {
            // Bit 7 of each mask byte is the leftmost pixel of that group of eight.
            const bool transparent = (line[std::size_t(x / 8)] >> (7 - x % 8)) & 1;
            std::uint8_t* out = result.pixel(x, y);
            const std::uint8_t* source = colours.pixel(x, y);
            // Copies grey (one channel, or two with alpha) or RGB; the last channel is then set
            // from the mask.
            for (int c = 0; c < colourChannels && c < 3; ++c)
                out[c] = source[c];
            out[result.channels() - 1] = transparent ? 0 : 255;
        }
    }
    result.setSourceDepth(colours.sourceDepth());
    return result;
}

std::vector<std::uint8_t> encodeBmp(const Image& image) {
    if (image.empty())
        throw ImagingError(ImagingError::Kind::CannotWrite, "There is no image to save.");
    ByteWriter out;
    out.u8('B');
    out.u8('M');
    // Placeholders at offsets 2 (file size) and 10 (pixel offset); offset 6 holds the reserved
    // fields.
    out.u32le(0); // file size, patched below
    out.u32le(0);
    out.u32le(0); // pixel offset, patched below
    const auto indexed = toIndexed(image, 256);
    // The palette form is used only if toIndexed finds at most 256 colours and every one is
    // opaque, because palette entries are written without alpha.
    const bool opaquePalette =
        indexed && std::all_of(indexed->palette.begin(), indexed->palette.end(),
                               [](const Rgba& c) { return c[3] == 255; });
    if (opaquePalette) {
        // The depth comes from paletteBitsFor; the image-size field is the padded stride times the
        // height at that depth.
        const int bits = paletteBitsFor(indexed->palette.size());
        writeInfoHeader(
            out, image.width(), image.height(), bits, std::uint32_t(indexed->palette.size()),
            std::uint32_t(rowStride(image.width(), bits) * std::size_t(image.height())));
        for (const auto& c : indexed->palette) {
            out.u8(c[2]);
            out.u8(c[1]);
            out.u8(c[0]);
            // The fourth byte of each entry is written as zero.
            out.u8(0);
        }
        // The pixels start right after the palette, so the current size is their offset.
        out.patchU32le(10, std::uint32_t(out.size()));
        writeIndexedRows(out, *indexed, bits);
    } else {
        const int bits = image.hasAlpha() ? 32 : 24;
        writeInfoHeader(
            out, image.width(), image.height(), bits, 0,
            std::uint32_t(rowStride(image.width(), bits) * std::size_t(image.height())));
        out.patchU32le(10, std::uint32_t(out.size()));
        writeDirectRows(out, image, bits);
    }
    // The file size is known only now, after the last row.
    out.patchU32le(2, std::uint32_t(out.size()));
    return out.take();
}

// The height is doubled because icon DIBs count colour and mask rows together, as decodeIconDib
// expects; the image-size field is left at 0. Colour rows come first, then the mask, both
// bottom-up.
std::vector<std::uint8_t> encodeIconDib(const Image& image) {
    ByteWriter out;
    writeInfoHeader(out, image.width(), image.height() * 2, 32, 0, 0);
    writeDirectRows(out, image, 32);
    writeAndMask(out, image);
    return out.take();
}

} // namespace vistorn::imaging
