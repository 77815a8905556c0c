// The hand-written codecs against an independent implementation: ImageMagick writes
// variants our encoders never produce (RLE, OS/2 headers, 16-bit pixels), we decode them,
// and ImageMagick must read what we write. TGA is left out: the ImageMagick build here
// stores rows top first while its header declares bottom first; the hand-made files
// below check TGA origins instead.
#include "FixtureImages.h"
#include "imaging/Imaging.h"

#include <gtest/gtest.h>

namespace vistorn::imaging {
namespace {

struct Variant {
    const char* name;
    const char* source; // "colour" (16 colours) or "bw"
    const char* options;
    const char* output;
    int depth;
    int tolerance;
};

constexpr Variant kVariants[] = {
    {"bmp_rle8", "colour", "-type Palette -compress RLE", "BMP3:%s.bmp", 8, 0},
    {"bmp_24", "colour", "-type TrueColor", "BMP3:%s.bmp", 24, 0},
    {"bmp_os2", "colour", "-type Palette", "BMP2:%s.bmp", 4, 0},
    {"bmp_rgb565", "colour", "-type TrueColor -define bmp:subtype=RGB565", "BMP:%s.bmp", 16, 10},
    {"bmp_1bit", "bw", "-type Bilevel", "BMP3:%s.bmp", 1, 0},
    {"pcx_colour", "colour", "", "PCX:%s.pcx", 8, 0},
    {"pcx_bw", "bw", "-type Bilevel", "PCX:%s.pcx", 0, 0},
    {"dcx", "colour", "", "DCX:%s.dcx", 8, 0},
    {"ico", "colour", "", "ICO:%s.ico", 0, 0},
    {"wbmp", "bw", "", "WBMP:%s.wbmp", 1, 0},
    {"tiff_lzw", "colour", "-compress LZW", "TIFF:%s.tif", 4, 0}, // a 16-colour palette
    {"jpeg_progressive", "colour", "-quality 95 -interlace JPEG", "JPEG:%s.jpg", 24, 40},
    // CMYK goes through a colour profile here and through plain arithmetic in ImageMagick,
    // so only gross errors count.
    {"jpeg_cmyk", "colour", "-quality 95 -colorspace CMYK", "JPEG:%s.jpg", 32, 128},
    {"tiff_fax", "bw", "-type Bilevel -compress Fax", "TIFF:%s.fax", 1, 0},
};

void PrintTo(const Variant& v, std::ostream* out) {
    *out << v.name;
}

class ExternalDecoder : public ::testing::TestWithParam<Variant> {
protected:
    void SetUp() override {
        if (!testing::haveTool("convert"))
            GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    testing::TempDir dir;
};

Image sourceFor(const std::string& kind) {
    if (kind == "bw")
        return blackAndWhite(testing::gradient(37, 21));
    return testing::blocks(37, 21, 16);
}

TEST_P(ExternalDecoder, ReadsWhatImageMagickWrites) {
    const Variant& v = GetParam();
    const Image source = sourceFor(v.source);
    saveImage(source, dir.file("source.png"));
    char output[512];
    std::snprintf(output, sizeof output, v.output, dir.file(v.name).c_str());
    ASSERT_EQ(testing::run("convert '" + dir.file("source.png") + "' " + v.options + " '" + output +
                           "' 2>/dev/null"),
              0);
    const std::string written = std::string(output).substr(std::string(output).find(':') + 1);
    const Image loaded = loadImage(written);
    EXPECT_EQ(loaded.width(), source.width());
    EXPECT_EQ(loaded.height(), source.height());
    if (v.depth != 0) {
        EXPECT_EQ(loaded.sourceDepth(), v.depth);
    }
    EXPECT_LE(testing::maxDifference(toRgb(loaded), toRgb(source)), v.tolerance);
}

std::string variantName(const ::testing::TestParamInfo<Variant>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, ExternalDecoder, ::testing::ValuesIn(kVariants), variantName);

TEST(ExternalEncoder, ImageMagickReadsWhatWeWrite) {
    if (!testing::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    testing::TempDir dir;
    const Image colour = testing::blocks(37, 21, 16);
    const Image bw = blackAndWhite(testing::gradient(37, 21));
    // Monochrome PCX is left out: ImageMagick reads its bits the other way round, while
    // the ZSoft description (set bit = white) is what the decoder above follows.
    for (const char* ext : {"bmp", "pcx", "tga", "ico", "wbmp"}) {
        for (const Image* image : {&colour, &bw}) {
            const std::string kind = ext;
            if ((kind == "pcx" && image == &bw) || (kind == "wbmp" && image == &colour))
                continue;
            SCOPED_TRACE(std::string(ext) + (image == &bw ? " bw" : " colour"));
            const std::string ours = dir.file(std::string("ours.") + ext);
            saveImage(*image, ours);
            const std::string back = dir.file("back.png");
            ASSERT_EQ(testing::run("convert '" + ours + "' '" + back + "' 2>/dev/null"), 0);
            const Image seen = loadImage(back);
            EXPECT_LE(testing::maxDifference(toRgb(seen), toRgb(*image)), 0);
        }
    }
}

// JPEG kinds our encoder never writes, made by libjpeg-turbo's own tool.
TEST(ExternalJpeg, ArithmeticAndProgressiveFilesDecode) {
    if (!testing::haveTool("cjpeg"))
        GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
    testing::TempDir dir;
    const Image source = testing::gradient(40, 30);
    saveImage(source, dir.file("source.ppm"));
    for (const char* options :
         {"-arithmetic", "-progressive", "-grayscale", "-sample 1x1 -quality 100"}) {
        SCOPED_TRACE(options);
        const std::string out = dir.file("kind.jpg");
        ASSERT_EQ(testing::run(std::string("cjpeg ") + options + " -outfile '" + out + "' '" +
                               dir.file("source.ppm") + "'"),
                  0);
        const Image loaded = loadImage(out);
        EXPECT_EQ(loaded.width(), 40);
        const bool grey = std::string(options) == "-grayscale";
        EXPECT_EQ(loaded.sourceDepth(), grey ? 8 : 24);
        EXPECT_LE(testing::maxDifference(toRgb(loaded), grey ? toRgb(toGrey(source)) : source), 12);
    }
}

// Formats that libvips writes and reads but the engine only reads.
TEST(ExternalVips, ModernFormatsDecode) {
    if (!testing::haveTool("vips"))
        GTEST_SKIP() << "the vips tool is not installed";
    testing::TempDir dir;
    const Image source = testing::gradient(48, 32);
    saveImage(source, dir.file("source.png"));
    int decoded = 0;
    for (const char* ext : {"heic", "avif", "jxl"}) {
        const std::string out = dir.file(std::string("modern.") + ext);
        if (testing::run("vips copy '" + dir.file("source.png") + "' '" + out +
                         "' >/dev/null 2>&1") != 0)
            continue; // this libvips build has no encoder for it
        SCOPED_TRACE(ext);
        const Image loaded = loadImage(out);
        EXPECT_EQ(loaded.width(), 48);
        EXPECT_EQ(loaded.height(), 32);
        EXPECT_LE(testing::maxDifference(toRgb(loaded), source), 48);
        ++decoded;
    }
    if (decoded == 0)
        GTEST_SKIP() << "no HEIF, AVIF or JPEG XL encoder is available to make fixtures";
}

// A placeable Windows metafile, 200 × 100 twips at 1440 per inch, with one rectangle.
std::vector<std::uint8_t> windowsMetafile() {
    std::vector<std::uint8_t> bytes;
    auto u16 = [&](int v) {
        bytes.push_back(std::uint8_t(v));
        bytes.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(int(v & 0xFFFF));
        u16(int(v >> 16));
    };
    const int placeable[10] = {0xCDD7, 0x9AC6, 0, 0, 0, 200, 100, 1440, 0, 0};
    int checksum = 0;
    for (int word : placeable) {
        u16(word);
        checksum ^= word;
    }
    u16(checksum);
    const int records[] = {5, 0, 0x020B, 0,   0,           // window origin
                           5, 0, 0x020C, 100, 200,         // window extent
                           7, 0, 0x041B, 80,  150, 20, 50, // rectangle
                           3, 0, 0};                       // end
    const int recordWords = int(std::size(records));
    u16(1);
    u16(9);
    u16(0x0300);
    u32(std::uint32_t(9 + recordWords));
    u16(0);
    u32(7);
    u16(0);
    for (int word : records)
        u16(word);
    return bytes;
}

TEST(HandMadeFiles, WindowsMetafileIsDrawn) {
    Image image;
    try {
        image = decodeImage(windowsMetafile(), "wmf");
    } catch (const ImagingError& error) {
        GTEST_SKIP() << "no metafile renderer in this libvips build: " << error.what();
    }
    EXPECT_EQ(image.width(), 10); // 200 twips at 72 dots per inch
    EXPECT_EQ(image.height(), 5);
    EXPECT_EQ(image.pixel(4, 2)[0], 255) << "inside the white rectangle";
    EXPECT_EQ(image.pixel(4, 1)[0], 0) << "on its black outline";
}

// A 2 × 2 picture, red green / blue white, as bytes in each TGA layout.
std::vector<std::uint8_t> tga(int type, int descriptor, const std::vector<std::uint8_t>& pixels) {
    std::vector<std::uint8_t> bytes{
        0, 0,  std::uint8_t(type),      0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2,
        0, 24, std::uint8_t(descriptor)};
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

TEST(HandMadeFiles, TgaOriginsAndRunLengthPackets) {
    const std::uint8_t red[] = {0, 0, 255}, green[] = {0, 255, 0}, blue[] = {255, 0, 0},
                       white[] = {255, 255, 255};
    auto join = [](std::initializer_list<const std::uint8_t*> colours) {
        std::vector<std::uint8_t> out;
        for (const auto* c : colours)
            out.insert(out.end(), c, c + 3);
        return out;
    };
    std::vector<std::uint8_t> runs{0x81}; // two of the same, then two literal pixels
    runs.insert(runs.end(), blue, blue + 3);
    runs.push_back(0x01);
    const auto literal = join({red, green});
    runs.insert(runs.end(), literal.begin(), literal.end());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool bottomAllBlue;
    };
    const Case cases[] = {
        {"bottom-up", tga(2, 0, join({blue, white, red, green})), false},
        {"top-down", tga(2, 0x20, join({red, green, blue, white})), false},
        {"right-to-left", tga(2, 0x30, join({green, red, white, blue})), false},
        {"rle bottom-up", tga(10, 0, runs), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = decodeImage(c.bytes, "tga");
        ASSERT_EQ(image.width(), 2);
        ASSERT_EQ(image.channels(), 3);
        const std::uint8_t* topLeft = image.pixel(0, 0);
        EXPECT_EQ(topLeft[0], 255);
        EXPECT_EQ(topLeft[1], 0);
        EXPECT_EQ(image.pixel(1, 0)[1], 255); // green
        EXPECT_EQ(image.pixel(0, 1)[2], 255); // blue
        EXPECT_EQ(image.pixel(1, 1)[0], c.bottomAllBlue ? 0 : 255);
    }
}

// An OS/2 bitmap may store fewer palette entries than its depth allows, the pixels
// starting right after them: the entries it has are used and the rest count as black.
TEST(HandMadeFiles, Os2BitmapWithAShortPalette) {
    std::vector<std::uint8_t> bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 35, 0, 0, 0, // pixels at 35
                                    12,  0,   0, 0, 3, 0, 2, 0, 1, 0, 8,  0};      // 3 × 2, 8 bits
    const std::uint8_t palette[] = {0, 0, 255, 0, 255, 0, 255, 0, 0}; // red, green, blue (BGR)
    bytes.insert(bytes.end(), std::begin(palette), std::end(palette));
    const std::uint8_t rows[] = {2, 200, 0, 0, 0, 1, 2, 0}; // bottom row first, padded to 4
    bytes.insert(bytes.end(), std::begin(rows), std::end(rows));
    bytes[2] = std::uint8_t(bytes.size());
    const Image image = decodeImage(bytes, "bmp");
    ASSERT_EQ(image.width(), 3);
    ASSERT_EQ(image.height(), 2);
    const Image rgb = toRgb(image);
    const auto colourAt = [&rgb](int x, int y) {
        const std::uint8_t* p = rgb.pixel(x, y);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(colourAt(0, 0), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(colourAt(1, 0), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(colourAt(2, 0), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(colourAt(0, 1), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(colourAt(1, 1), (std::vector<int>{0, 0, 0})); // an entry the file does not have
}

} // namespace
} // namespace vistorn::imaging
