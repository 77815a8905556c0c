/*
 * Reads and writes PCX images, and reads the first page of DCX files. Decoding parses the 128-byte
 * header, checks the declared size against the pixel limit and expands the run-length scan lines.
 * It then either interleaves 8-bit colour planes, or turns packed or bit-planar indices into an
 * IndexedImage with a VGA, EGA, black-and-white or grey-ramp palette. Encoding composites the
 * image over white and picks the smallest layout its colours allow: 1-bit black and white, four
 * bit planes for up to 16 colours, 8-bit indices followed by a VGA palette, or three 8-bit planes.
 */
#include "imaging/PcxCodec.h"

#include "imaging/ByteReader.h"
#include "imaging/ByteWriter.h"
#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/Palette.h"
#include "imaging/PixelAdjustments.h"

#include <algorithm>

namespace vistorn::imaging {

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kVgaPaletteSize = 769; // marker byte 12 and 256 RGB entries

[[noreturn]] void failCorrupt(const char* why) {
    throw ImagingError(ImagingError::Kind::Corrupt, std::string("The PCX file is damaged: ") + why);
}

struct PcxHeader {
    int version = 0;
    bool compressed = true;
    int bitsPerPixel = 0;
    int width = 0;
    int height = 0;
    int planes = 0;
    int bytesPerLine = 0;
    std::vector<Rgba> egaPalette;
};

// Fields the decoder does not use are skipped: the two resolution words, the reserved byte and the
// trailing header area. The reader is left at offset 128, where the image data starts.
PcxHeader readHeader(ByteReader& in) {
    PcxHeader h;
    if (in.u8() != 0x0A)
        failCorrupt("bad signature.");
    h.version = in.u8();
    // Any encoding byte other than 1 makes the data be read as uncompressed.
    h.compressed = in.u8() == 1;
    h.bitsPerPixel = in.u8();
    const int xMin = in.u16le(), yMin = in.u16le(), xMax = in.u16le(), yMax = in.u16le();
    in.skip(4);
    h.egaPalette.resize(16);
    for (auto& c : h.egaPalette) {
        const std::uint8_t r = in.u8(), g = in.u8(), b = in.u8();
        c = {r, g, b, 255};
    }
    in.skip(1);
    h.planes = in.u8();
    h.bytesPerLine = in.u16le();
    in.seek(kHeaderSize);
    // The bounds are inclusive, so xMin 0 and xMax 639 give 640 columns. An xMax below xMin gives
    // zero or negative width, which is refused.
    h.width = xMax - xMin + 1;
    h.height = yMax - yMin + 1;
    if (h.width <= 0 || h.height <= 0)
        failCorrupt("impossible size.");
    // The accepted layouts are one plane of 1, 2, 4 or 8 bits; two to four planes of 1 bit each;
    // and three or four planes of 8 bits.
    const bool known = (h.planes == 1 && (h.bitsPerPixel == 1 || h.bitsPerPixel == 2 ||
                                          h.bitsPerPixel == 4 || h.bitsPerPixel == 8)) ||
                       (h.bitsPerPixel == 1 && h.planes >= 2 && h.planes <= 4) ||
                       (h.bitsPerPixel == 8 && (h.planes == 3 || h.planes == 4));
    if (!known)
        failCorrupt("unknown layout of planes.");
    // Each plane line must hold width × bits. For example, 640 pixels at 1 bit need at least 80
    // bytes per line. The product is taken in 64 bits.
    if (std::int64_t(h.bytesPerLine) * 8 < std::int64_t(h.width) * h.bitsPerPixel)
        failCorrupt("lines are too short.");
    return h;
}

// All scan lines, plane after plane within each line, as stored once expanded.
std::vector<std::uint8_t> readScanLines(ByteReader& in, const PcxHeader& h, std::size_t end) {
    // The total counts every byte of every plane line, padding included. For example, 480 lines of
    // four planes of 80 bytes each give 153,600 bytes.
    const std::size_t total =
        std::size_t(h.height) * std::size_t(h.planes) * std::size_t(h.bytesPerLine);
    std::vector<std::uint8_t> lines;
    // The reservation is capped at 64 output bytes per remaining input byte, so a header that
    // claims a huge image over a tiny file does not reserve room for that claim.
    lines.reserve(std::min(total, (end - in.position()) * 64));
    while (lines.size() < total) {
        if (in.position() >= end)
            failCorrupt("the image data ends too early.");
        const std::uint8_t byte = in.u8();
        // A byte with both top bits set is a count in its low six bits, 0 to 63, followed by the
        // value; for example, 0xC3 0x20 gives three 0x20 bytes. Runs may cross line ends, and a
        // run past the total is cut short.
        if (h.compressed && (byte & 0xC0) == 0xC0) {
            if (in.position() >= end)
                failCorrupt("the image data ends too early.");
            const std::uint8_t value = in.u8();
            const std::size_t count = std::min<std::size_t>(byte & 0x3F, total - lines.size());
            lines.insert(lines.end(), count, value);
        } else {
            lines.push_back(byte);
        }
    }
    return lines;
}

std::vector<Rgba> vgaPalette(std::span<const std::uint8_t> bytes) {
    // The VGA palette is the last 769 bytes when they start with 12 and a whole header fits before
    // them. Otherwise the result is empty.
    if (bytes.size() < kHeaderSize + kVgaPaletteSize || bytes[bytes.size() - kVgaPaletteSize] != 12)
        return {};
    std::vector<Rgba> palette(256);
    const std::uint8_t* p = bytes.data() + bytes.size() - 768;
    for (auto& c : palette) {
        c = {p[0], p[1], p[2], 255};
        p += 3;
    }
    return palette;
}

Image decodeIndexed(const PcxHeader& h, const std::vector<std::uint8_t>& lines,
                    std::vector<Rgba> palette) {
    IndexedImage indexed;
    indexed.width = h.width;
    indexed.height = h.height;
    indexed.palette = std::move(palette);
    indexed.indices.resize(std::size_t(h.width) * std::size_t(h.height));
    const std::size_t lineBytes = std::size_t(h.planes) * std::size_t(h.bytesPerLine);
    for (int y = 0; y < h.height; ++y) {
        const std::uint8_t* line = lines.data() + lineBytes * std::size_t(y);
        for (int x = 0; x < h.width; ++x) {
            int index = 0;
            if (h.planes == 1) {
                // Packed pixels are stored most significant bits first. At 2 bits per pixel, x = 5
                // lies in byte 1 with a shift of 8 − 2 × 2 = 4.
                const int perByte = 8 / h.bitsPerPixel;
                const int shift = 8 - h.bitsPerPixel * (x % perByte + 1);
                index = (line[x / perByte] >> shift) & ((1 << h.bitsPerPixel) - 1);
            } else {
                // Pixel x takes bit 7 − x % 8 of byte x / 8 in each plane, and plane p supplies
                // bit p of the index, so four planes give indices 0 to 15.
                for (int plane = 0; plane < h.planes; ++plane) {
                    const std::uint8_t byte =
                        line[std::size_t(plane) * std::size_t(h.bytesPerLine) + std::size_t(x / 8)];
                    index |= ((byte >> (7 - x % 8)) & 1) << plane;
                }
            }
            indexed.indices[std::size_t(y) * std::size_t(h.width) + std::size_t(x)] =
                std::uint8_t(index);
        }
    }
    // The palette is padded with opaque black to at least two entries and is never shrunk.
    // fromIndexed draws any index beyond it as black.
    indexed.palette.resize(std::max<std::size_t>(indexed.palette.size(), 2), {0, 0, 0, 255});
    return fromIndexed(indexed);
}

Image decodePlanarColour(const PcxHeader& h, const std::vector<std::uint8_t>& lines) {
    // The planes become interleaved channels: three give RGB and four give RGBA.
    Image image(h.width, h.height, h.planes);
    const std::size_t lineBytes = std::size_t(h.planes) * std::size_t(h.bytesPerLine);
    for (int y = 0; y < h.height; ++y) {
        const std::uint8_t* line = lines.data() + lineBytes * std::size_t(y);
        std::uint8_t* out = image.row(y);
        for (int x = 0; x < h.width; ++x, out += h.planes)
            for (int plane = 0; plane < h.planes; ++plane)
                out[plane] =
                    line[std::size_t(plane) * std::size_t(h.bytesPerLine) + std::size_t(x)];
    }
    return image;
}

Image decodePcxRange(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    const PcxHeader h = readHeader(in);
    checkPixelLimit(h.width, h.height);
    Image image;
    // Eight bits with three or four planes is direct colour, and eight bits in one plane is
    // indexed. One-plane 1-bit is black and white. Every other layout uses the header's 16-entry
    // EGA palette.
    if (h.bitsPerPixel == 8 && h.planes >= 3) {
        image = decodePlanarColour(h, readScanLines(in, h, bytes.size()));
    } else if (h.bitsPerPixel == 8) {
        auto palette = vgaPalette(bytes);
        // When a VGA palette is present, the scan lines must stop before it so its bytes are not
        // read as pixels.
        const std::size_t end = palette.empty() ? bytes.size() : bytes.size() - kVgaPaletteSize;
        if (palette.empty()) { // no VGA palette: a grey ramp
            palette.resize(256);
            for (int i = 0; i < 256; ++i)
                palette[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 255};
        }
        image = decodeIndexed(h, readScanLines(in, h, end), std::move(palette));
    } else if (h.bitsPerPixel == 1 && h.planes == 1) {
        image = decodeIndexed(h, readScanLines(in, h, bytes.size()),
                              {{0, 0, 0, 255}, {255, 255, 255, 255}});
    } else {
        image = decodeIndexed(h, readScanLines(in, h, bytes.size()), h.egaPalette);
    }
    const int depth = h.bitsPerPixel * h.planes;
    // A total depth of 2 or 3 bits is reported as 4. Depths of 1, 4, 8, 24 and 32 pass through
    // unchanged.
    image.setSourceDepth(depth == 2 || depth == 3 ? 4 : depth);
    return image;
}

// Runs are at most 63 so that the count fits in six bits. A lone byte with both top bits set would
// read back as a count, so it is written as a run of one: 0xC5 becomes 0xC1 0xC5.
void writeRle(ByteWriter& out, const std::vector<std::uint8_t>& line) {
    std::size_t i = 0;
    while (i < line.size()) {
        const std::uint8_t value = line[i];
        std::size_t run = 1;
        while (i + run < line.size() && line[i + run] == value && run < 63)
            ++run;
        if (run > 1 || (value & 0xC0) == 0xC0)
            out.u8(std::uint8_t(0xC0 | run));
        out.u8(value);
        i += run;
    }
}

// Writes version 5, run-length encoding, an origin of 0, 0 and 72 DPI. The EGA area holds the
// first 16 palette entries, padded with black. The rest of the 128 bytes is zeros, which assumes
// `out` was empty when called.
void writeHeader(ByteWriter& out, const Image& image, int bits, int planes, int bytesPerLine,
                 const std::vector<Rgba>& egaPalette) {
    out.u8(0x0A);
    out.u8(5);
    out.u8(1);
    out.u8(std::uint8_t(bits));
    out.u16le(0);
    out.u16le(0);
    out.u16le(std::uint16_t(image.width() - 1));
    out.u16le(std::uint16_t(image.height() - 1));
    out.u16le(72);
    out.u16le(72);
    for (std::size_t i = 0; i < 16; ++i) {
        const Rgba c = i < egaPalette.size() ? egaPalette[i] : Rgba{0, 0, 0, 255};
        out.u8(c[0]);
        out.u8(c[1]);
        out.u8(c[2]);
    }
    out.u8(0);
    out.u8(std::uint8_t(planes));
    out.u16le(std::uint16_t(bytesPerLine));
    out.u16le(1); // palette information: colour or black and white
    out.zeros(kHeaderSize - out.size());
}

// Bytes per plane line, rounded up to an even count: 10 bits give 2 and 17 bits give 4.
int evenBytes(int bits) {
    return ((bits + 15) / 16) * 2;
}

bool isBlackAndWhite(const std::vector<Rgba>& palette) {
    return std::all_of(palette.begin(), palette.end(), [](const Rgba& c) {
        return (c[0] == 0 && c[1] == 0 && c[2] == 0) || (c[0] == 255 && c[1] == 255 && c[2] == 255);
    });
}

} // namespace

Image decodePcx(std::span<const std::uint8_t> bytes) {
    return decodePcxRange(bytes);
}

namespace {

// A DCX file's first page, which is what it shows.
std::span<const std::uint8_t> firstDcxPage(std::span<const std::uint8_t> bytes) {
    // A DCX file is a signature followed by page offsets. The first page runs to the second
    // offset, or to the end of the file when that offset is zero, not past the first, or beyond
    // the file.
    ByteReader in(bytes);
    if (in.u32le() != 0x3ADE68B1)
        failCorrupt("bad multi-page signature.");
    const std::uint32_t first = in.u32le();
    const std::uint32_t second = in.u32le();
    if (first < 8 || first >= bytes.size())
        failCorrupt("the first page is missing.");
    const std::size_t end = (second > first && second <= bytes.size()) ? second : bytes.size();
    return bytes.subspan(first, end - first);
}

} // namespace

Image decodeDcx(std::span<const std::uint8_t> bytes) {
    return decodePcxRange(firstDcxPage(bytes));
}

// Reads the header only, without the pixel limit or the scan lines, and reports depth the same way
// decodePcxRange does.
HeaderFacts readPcxFacts(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    const PcxHeader h = readHeader(in);
    const int depth = h.bitsPerPixel * h.planes;
    return {h.width, h.height, depth == 2 || depth == 3 ? 4 : depth};
}

HeaderFacts readDcxFacts(std::span<const std::uint8_t> bytes) {
    return readPcxFacts(firstDcxPage(bytes));
}

std::vector<std::uint8_t> encodePcx(const Image& source) {
    if (source.empty())
        throw ImagingError(ImagingError::Kind::CannotWrite, "There is no image to save.");
    const Image image = compositeOverWhite(source);
    // The header stores each side less one in 16 bits.
    if (image.width() > 65535 || image.height() > 65535)
        throw ImagingError(ImagingError::Kind::CannotWrite, "The image is too large for PCX.");
    ByteWriter out;
    const auto indexed = toIndexed(image, 256);
    // A palette of at most two colours, each pure black or pure white, uses the 1-bit layout,
    // where a set bit means white.
    if (indexed && indexed->palette.size() <= 2 && isBlackAndWhite(indexed->palette)) {
        const int bytesPerLine = evenBytes(image.width());
        writeHeader(out, image, 1, 1, bytesPerLine, {{0, 0, 0, 255}, {255, 255, 255, 255}});
        std::vector<std::uint8_t> line(static_cast<std::size_t>(bytesPerLine));
        for (int y = 0; y < image.height(); ++y) {
            std::fill(line.begin(), line.end(), 0);
            for (int x = 0; x < image.width(); ++x)
                if (indexed->palette[indexed->at(x, y)][0] == 255)
                    line[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
            writeRle(out, line);
        }
    } else if (indexed && indexed->palette.size() <= 16) {
        const int bytesPerLine = evenBytes(image.width());
        writeHeader(out, image, 1, 4, bytesPerLine, indexed->palette);
        std::vector<std::uint8_t> line(std::size_t(bytesPerLine) * 4);
        for (int y = 0; y < image.height(); ++y) {
            std::fill(line.begin(), line.end(), 0);
            for (int x = 0; x < image.width(); ++x)
                for (int plane = 0; plane < 4; ++plane)
                    if ((indexed->at(x, y) >> plane) & 1)
                        line[std::size_t(plane * bytesPerLine + x / 8)] |=
                            std::uint8_t(0x80 >> (x % 8));
            writeRle(out, line);
        }
    } else if (indexed) {
        const int bytesPerLine = evenBytes(image.width() * 8);
        writeHeader(out, image, 8, 1, bytesPerLine, {});
        std::vector<std::uint8_t> line(static_cast<std::size_t>(bytesPerLine));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                line[std::size_t(x)] = indexed->at(x, y);
            writeRle(out, line);
        }
        out.u8(12);
        for (std::size_t i = 0; i < 256; ++i) {
            const Rgba c = i < indexed->palette.size() ? indexed->palette[i] : Rgba{0, 0, 0, 255};
            out.u8(c[0]);
            out.u8(c[1]);
            out.u8(c[2]);
        }
    } else {
        // With more than 256 colours, a grey image is widened to RGB. Each line is written as
        // three 8-bit planes: all the red, then green, then blue.
        const Image rgb = image.isGrey() ? toRgb(image) : image;
        const int bytesPerLine = evenBytes(image.width() * 8);
        writeHeader(out, image, 8, 3, bytesPerLine, {});
        std::vector<std::uint8_t> line(std::size_t(bytesPerLine) * 3);
        for (int y = 0; y < rgb.height(); ++y) {
            const std::uint8_t* p = rgb.row(y);
            for (int x = 0; x < rgb.width(); ++x, p += 3)
                for (int plane = 0; plane < 3; ++plane)
                    line[std::size_t(plane * bytesPerLine + x)] = p[plane];
            writeRle(out, line);
        }
    }
    return out.take();
}

} // namespace vistorn::imaging
