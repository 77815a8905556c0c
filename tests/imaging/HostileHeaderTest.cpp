// Headers made by hand to declare sizes whose arithmetic overflows a 32-bit int: each is
// refused with an ImagingError, at full size and as a thumbnail, and nothing aborts under
// the sanitizers.
#include "FixtureImages.h"
#include "imaging/Imaging.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <string>

namespace vistorn::imaging {
namespace {

using Kind = ImagingError::Kind;
using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::size_t at, std::int64_t value) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(std::uint64_t(value) >> (8 * i));
}

void put16(Bytes& b, std::size_t at, int value) {
    b[at] = std::uint8_t(value);
    b[at + 1] = std::uint8_t(value >> 8);
}

// A BITMAPINFOHEADER with a two-entry palette and a few bytes of pixels.
Bytes dib(std::int64_t width, std::int64_t height, int bits = 8) {
    Bytes b(40 + 8 + 64, 0);
    put32(b, 0, 40);
    put32(b, 4, width);
    put32(b, 8, height);
    put16(b, 12, 1);
    put16(b, 14, bits);
    put32(b, 32, 2);
    return b;
}

Bytes bmp(std::int64_t width, std::int64_t height, int bits = 8) {
    Bytes b{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put32(b, 10, 14 + 40 + 8);
    const Bytes info = dib(width, height, bits);
    b.insert(b.end(), info.begin(), info.end());
    put32(b, 2, std::int64_t(b.size()));
    return b;
}

// An icon directory of one entry holding the given DIB.
Bytes ico(const Bytes& image) {
    Bytes b{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 22, 0, 0, 0};
    put32(b, 14, std::int64_t(image.size()));
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

Bytes text(const std::string& header) {
    Bytes b(header.begin(), header.end());
    b.resize(b.size() + 64, 0x55);
    return b;
}

Bytes pcx(int xMin, int yMin, int xMax, int yMax) {
    Bytes b(128 + 64, 0);
    b[0] = 0x0A, b[1] = 5, b[2] = 1, b[3] = 8;
    put16(b, 4, xMin);
    put16(b, 6, yMin);
    put16(b, 8, xMax);
    put16(b, 10, yMax);
    b[65] = 1;
    put16(b, 66, std::min(65535, std::max(2, xMax - xMin + 1)));
    return b;
}

Bytes wbmp(std::initializer_list<std::uint8_t> sizes) {
    Bytes b(2 + sizes.size() + 64, 0);
    std::copy(sizes.begin(), sizes.end(), b.begin() + 2);
    return b;
}

struct HeaderCase {
    const char* name;
    Bytes bytes;
};

TEST(HostileHeaders, OverflowingSizesAreRefusedWithAnError) {
    const std::vector<HeaderCase> cases{
        {"int-min-height.bmp", bmp(8, INT_MIN)},
        {"int-min-width.bmp", bmp(INT_MIN, 8)},
        {"int-min-both.bmp", bmp(INT_MIN, INT_MIN)},
        {"int-max-height.bmp", bmp(8, INT_MAX)},
        {"product-overflows.bmp", bmp(1'000'000, -1'000'000, 32)},
        {"row-size-overflows.bmp", bmp(INT_MAX, 1, 32)},
        {"int-min-height.ico", ico(dib(16, INT_MIN))},
        {"int-min-width.ico", ico(dib(INT_MIN, 32))},
        {"odd-negative-height.ico", ico(dib(16, INT_MIN + 1))},
        {"row-size-overflows.ico", ico(dib(INT_MAX, 2, 32))},
        {"near-2^31.ppm", text("P6\n2147483647 2147483647\n255\n")},
        {"past-2^31.pgm", text("P5\n2147483648 1\n255\n")},
        {"past-2^32.pgm", text("P5\n4294967297 4294967297\n255\n")},
        {"product-2^31.pbm", text("P4\n65536 32768\n")},
        // A million rows declared in a few bytes, which the decoder would pad row by row.
        {"million-rows.pgm", text("P2\n1 1222222\n255\n0 1 2\n")},
        {"million-rows.pbm", text("P4\n8 4000000\n\x01")},
        {"widest.pcx", pcx(0, 0, 65534, 65534)},
        {"inverted.pcx", pcx(65535, 65535, 0, 0)},
        {"five-byte-width.wbmp", wbmp({0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01})},
        {"largest-sizes.wbmp", wbmp({0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F})},
    };
    testing::TempDir dir;
    LoadOptions thumbnail;
    thumbnail.maxWidth = 108;
    thumbnail.maxHeight = 112;
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        testing::writeBytes(path, c.bytes);
        for (const LoadOptions& options : {LoadOptions{}, thumbnail}) {
            try {
                loadImage(path, options);
                ADD_FAILURE() << "loaded";
            } catch (const ImagingError& error) {
                EXPECT_NE(std::string(error.what()), "");
                EXPECT_TRUE(error.kind() == Kind::Corrupt || error.kind() == Kind::TooLarge ||
                            error.kind() == Kind::NotAnImage)
                    << kindName(error.kind());
            }
        }
        try {
            readImageInfo(path);
        } catch (const ImagingError&) {
        }
    }
}

// The same headers with sane sizes load at the size they declare, at full size and as a
// thumbnail, so the table above fails for its sizes alone.
TEST(HostileHeaders, TheHandMadeHeadersLoadWithSaneSizes) {
    struct SaneCase {
        const char* name;
        Bytes bytes;
        int width, height;
    };
    const std::vector<SaneCase> cases{
        {"top-down.bmp", bmp(8, -2), 8, 2},
        {"bottom-up.bmp", bmp(8, 2), 8, 2},
        {"small.ico", ico(dib(4, 8)), 4, 4}, // an icon's DIB counts its mask rows too
        {"small.pgm", text("P5\n4 2\n255\n"), 4, 2},
        {"small.pcx", pcx(0, 0, 3, 1), 4, 2},
        {"small.wbmp", wbmp({0x81, 0x00, 0x02}), 128, 2}, // width 0x81 0x00 is 1 << 7
    };
    testing::TempDir dir;
    LoadOptions thumbnail;
    thumbnail.maxWidth = 108;
    thumbnail.maxHeight = 112;
    for (const SaneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        testing::writeBytes(path, c.bytes);
        const Image full = loadImage(path);
        EXPECT_EQ(full.width(), c.width);
        EXPECT_EQ(full.height(), c.height);
        const ImageInfo info = readImageInfo(path);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        const Image small = loadImage(path, thumbnail);
        EXPECT_FALSE(small.empty());
        EXPECT_LE(small.width(), thumbnail.maxWidth);
        EXPECT_LE(small.height(), thumbnail.maxHeight);
    }
}

} // namespace
} // namespace vistorn::imaging
