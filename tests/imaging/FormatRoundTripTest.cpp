// Every writable format: write a small image, read it back, and check size, reported
// depth, palette layout and pixels.
#include "FixtureImages.h"
#include "imaging/Imaging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vistorn::imaging {
namespace {

using testing::TempDir;

// The order matters: caseName indexes its names array by these values.
enum class Source { Rgb, Rgba, Grey, BlackWhite, Colours16, Colours200 };

// The final return {} is reached only for a value outside the enum.
Image makeSource(Source source) {
    constexpr int w = 37, h = 23; // odd sizes exercise row padding everywhere
    switch (source) {
    case Source::Rgb:
        return testing::gradient(w, h, 3);
    case Source::Rgba:
        return testing::gradient(w, h, 4);
    case Source::Grey:
        return testing::gradient(w, h, 1);
    // Makes black and white cells 3 pixels wide and 2 rows tall: x=3, y=0 gives (1+0)%2 = 1, which
    // is white.
    case Source::BlackWhite: {
        Image image(w, h, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.pixel(x, y)[0] = ((x / 3 + y / 2) % 2) ? 255 : 0;
        return image;
    }
    case Source::Colours16:
        return testing::blocks(w, h, 16);
    case Source::Colours200:
        return testing::blocks(w, h, 200);
    }
    return {};
}

// Compares as RGBA so that a grey file read back as RGB still matches.
Image asRgba(const Image& image) {
    // A grey image copies its single value into all three colour slots. Alpha comes from the last
    // channel, or is 255 when the image has none.
    Image out(image.width(), image.height(), 4);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            std::uint8_t* q = out.pixel(x, y);
            const bool grey = image.isGrey();
            q[0] = p[0];
            q[1] = grey ? p[0] : p[1];
            q[2] = grey ? p[0] : p[2];
            q[3] = image.hasAlpha() ? p[image.channels() - 1] : 255;
        }
    return out;
}

// One test case. Its tolerance is the largest channel difference allowed by maxDifference.
struct RoundTrip {
    const char* extension;
    Source source;
    int depth;     // what loading the written file reports
    int tolerance; // 0 for lossless formats
};

// GoogleTest calls this to print the parameter in failure messages.
void PrintTo(const RoundTrip& c, std::ostream* out) {
    *out << c.extension << " depth " << c.depth;
}

// For example, {"bmp", Colours16} gives "bmp_colours16". Names must be unique within the
// instantiation, so no two cases may share both extension and source.
std::string caseName(const ::testing::TestParamInfo<RoundTrip>& info) {
    static const char* names[] = {"rgb", "rgba", "grey", "bw", "colours16", "colours200"};
    return std::string(info.param.extension) + "_" + names[int(info.param.source)];
}

class FormatRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Depth is checked twice, once from the decoded image and once from readImageInfo, so both ways of
// reading the file must agree.
TEST_P(FormatRoundTrip, KeepsSizeDepthAndPixels) {
    const RoundTrip& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(std::string("image.") + c.extension);
    const Image original = makeSource(c.source);
    saveImage(original, path);
    const Image loaded = loadImage(path);
    EXPECT_EQ(loaded.width(), original.width());
    EXPECT_EQ(loaded.height(), original.height());
    EXPECT_EQ(loaded.sourceDepth(), c.depth);
    // Both sides go through asRgba, so a grey file decoded as RGB, or RGB decoded with opaque
    // alpha, still compares equal.
    EXPECT_LE(testing::maxDifference(asRgba(loaded), asRgba(original)), c.tolerance);
    EXPECT_EQ(readImageInfo(path).depth, c.depth);
}

// depth is what the file stores, not what the source had. RGB saved as GIF must drop to an 8-bit
// palette, hence tolerance 24. TGA stores 16 colours with 8-bit indices. The lossy formats get
// nonzero tolerances.
INSTANTIATE_TEST_SUITE_P(
    Formats, FormatRoundTrip,
    ::testing::Values(
        RoundTrip{"bmp", Source::Rgb, 24, 0}, RoundTrip{"bmp", Source::Rgba, 32, 0},
        RoundTrip{"bmp", Source::BlackWhite, 1, 0}, RoundTrip{"bmp", Source::Colours16, 4, 0},
        RoundTrip{"bmp", Source::Colours200, 8, 0}, RoundTrip{"bmp", Source::Grey, 8, 0},
        RoundTrip{"png", Source::Rgb, 24, 0}, RoundTrip{"png", Source::Rgba, 32, 0},
        RoundTrip{"png", Source::Grey, 8, 0}, RoundTrip{"png", Source::BlackWhite, 1, 0},
        RoundTrip{"png", Source::Colours16, 4, 0}, RoundTrip{"png", Source::Colours200, 8, 0},
        RoundTrip{"gif", Source::BlackWhite, 1, 0}, RoundTrip{"gif", Source::Colours16, 4, 0},
        RoundTrip{"gif", Source::Colours200, 8, 0}, RoundTrip{"gif", Source::Rgb, 8, 24},
        RoundTrip{"pcx", Source::Rgb, 24, 0}, RoundTrip{"pcx", Source::BlackWhite, 1, 0},
        RoundTrip{"pcx", Source::Colours16, 4, 0}, RoundTrip{"pcx", Source::Colours200, 8, 0},
        RoundTrip{"tga", Source::Rgb, 24, 0}, RoundTrip{"tga", Source::Rgba, 32, 0},
        RoundTrip{"tga", Source::Grey, 8, 0}, RoundTrip{"tga", Source::Colours16, 8, 0},
        RoundTrip{"tif", Source::Rgb, 24, 0}, RoundTrip{"tif", Source::Rgba, 32, 0},
        RoundTrip{"tiff", Source::Grey, 8, 0}, RoundTrip{"ppm", Source::Rgb, 24, 0},
        RoundTrip{"pgm", Source::Grey, 8, 0}, RoundTrip{"pbm", Source::BlackWhite, 1, 0},
        RoundTrip{"wbmp", Source::BlackWhite, 1, 0}, RoundTrip{"ico", Source::Rgba, 32, 0},
        RoundTrip{"jpg", Source::Rgb, 24, 12}, RoundTrip{"jpeg", Source::Grey, 8, 6},
        RoundTrip{"jp2", Source::Rgb, 24, 16}, RoundTrip{"webp", Source::Rgb, 24, 40}),
    caseName);

// The header fields that make a palette file: bits per pixel and the palette itself.
TEST(PaletteFiles, AreWrittenAsPaletteFilesOfTheSmallestDepth) {
    TempDir dir;
    struct Expectation {
        int colours;
        int bmpBits;
        int pngBits;
    };
    // blocks(40, 40, …) reaches index 72 at most, so the 200 case yields at most 73 colours; that
    // is still more than 16 and needs 8 bits.
    for (const auto& e : {Expectation{2, 1, 1}, Expectation{16, 4, 4}, Expectation{200, 8, 8}}) {
        SCOPED_TRACE(e.colours);
        const Image image = testing::blocks(40, 40, e.colours);
        saveImage(image, dir.file("a.bmp"));
        saveImage(image, dir.file("a.png"));
        saveImage(image, dir.file("a.gif"));
        saveImage(image, dir.file("a.tga"));
        saveImage(image, dir.file("a.pcx"));
        const auto bmp = testing::readBytes(dir.file("a.bmp"));
        // BMP byte 28 is the bits-per-pixel field. Bytes 46–47 are the low half of the
        // little-endian colours-used count.
        EXPECT_EQ(bmp[28], e.bmpBits);
        EXPECT_EQ(std::size_t(bmp[46] | (bmp[47] << 8)), countColors(image)); // colours used
        const auto png = testing::readBytes(dir.file("a.png"));
        // Bytes 24 and 25 are IHDR's bit depth and colour type. They follow the 8-byte signature,
        // the chunk's 4-byte length and 4-byte type, and 8 bytes of width and height.
        EXPECT_EQ(png[25], 3) << "PNG colour type must be palette";
        EXPECT_EQ(png[24], e.pngBits);
        const auto gif = testing::readBytes(dir.file("a.gif"));
        // GIF byte 10 is the packed field of the screen descriptor. Bit 0x80 flags a global table,
        // and the low three bits n give 2^(n+1) entries.
        EXPECT_TRUE(gif[10] & 0x80) << "GIF needs a global palette";
        // The bound admits only the smallest power of two that fits: 2 colours allow at most 3
        // entries, so 2; 16 colours allow at most 31, so 16; 200 colours allow at most 399, so
        // 256.
        EXPECT_LE(1 << ((gif[10] & 7) + 1), std::max(2, e.colours * 2 - 1));
        const auto tga = testing::readBytes(dir.file("a.tga"));
        EXPECT_EQ(tga[2], 1) << "TGA image type must be colour-mapped";
        // Monochrome PCX has no palette, so two other colours take the 16-colour layout.
        const auto pcx = testing::readBytes(dir.file("a.pcx"));
        // Byte 3 is bits per pixel and byte 65 is the plane count. Their product must be 4 for
        // both 2 and 16 colours, and 8 for 200.
        EXPECT_EQ(pcx[3] * pcx[65], std::max(4, e.bmpBits)) << "PCX bits per pixel × planes";
    }
}

TEST(PaletteFiles, TwoColoursThatAreNotBlackAndWhiteStayExact) {
    TempDir dir;
    // Index 0 is (0,0,0) and index 1 is (37,91,1), so a writer that assumes black and white would
    // lose the second colour.
    const Image image = testing::blocks(16, 16, 2); // two non-grey colours
    for (const char* ext : {"bmp", "png", "gif", "pcx", "tga"}) {
        SCOPED_TRACE(ext);
        const std::string path = dir.file(std::string("two.") + ext);
        saveImage(image, path);
        const Image loaded = loadImage(path);
        EXPECT_EQ(countColors(loaded), 2u);
        EXPECT_EQ(testing::maxDifference(asRgba(loaded), asRgba(image)), 0);
    }
}

TEST(Saving, ReplacesTheTargetAndKeepsItsPermissions) {
    TempDir dir;
    const std::string path = dir.file("kept.png");
    // Three junk bytes make the target exist beforehand, so the save replaces a file with mode
    // 0640 rather than creating a new one.
    testing::writeBytes(path, {1, 2, 3});
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    saveImage(testing::gradient(8, 8), path);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
    EXPECT_EQ(loadImage(path).width(), 8);
    // Nothing else is left in the folder: the temporary file was renamed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(Saving, NewFilesFollowTheUmask) {
    TempDir dir;
    // A umask of 027 should give 0640. It is put back right after the save so that other tests run
    // with the previous mask.
    const mode_t previous = ::umask(027);
    saveImage(testing::gradient(4, 4), dir.file("new.png"));
    ::umask(previous);
    EXPECT_EQ(std::filesystem::status(dir.file("new.png")).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms(0640));
}

TEST(Saving, ExtensionsInCapitalsAreTheSameFormat) {
    TempDir dir;
    saveImage(testing::gradient(9, 7), dir.file("upper.PNG"));
    // A PNG begins 0x89 'P' 'N' 'G', so 'P' at byte 1 shows that the capitalised extension still
    // chose PNG.
    EXPECT_EQ(testing::readBytes(dir.file("upper.PNG"))[1], 'P');
}

// Fitting 400×200 into a 100×100 box scales by a quarter, giving 100×50. Column 2 comes from near
// source x=8, where red is about 5. Column 97 comes from near x=388, where red is about 248.
TEST(Loading, ReducedLoadFitsTheBoxAndKeepsProportions) {
    TempDir dir;
    for (const char* ext : {"jpg", "png", "bmp"}) {
        SCOPED_TRACE(ext);
        const std::string path = dir.file(std::string("big.") + ext);
        saveImage(testing::gradient(400, 200), path);
        for (Filter filter : {Filter::None, Filter::Linear, Filter::Lanczos3}) {
            LoadOptions options;
            options.maxWidth = 100;
            options.maxHeight = 100;
            options.filter = filter;
            const Image small = loadImage(path, options);
            EXPECT_EQ(small.width(), 100);
            EXPECT_EQ(small.height(), 50);
            // The scaled picture still shows the ramp: dark left, bright right.
            EXPECT_LT(small.pixel(2, 25)[0], 20);
            EXPECT_GT(small.pixel(97, 25)[0], 235);
        }
        LoadOptions roomy;
        roomy.maxWidth = 1000;
        roomy.maxHeight = 1000;
        // A box larger than the image leaves it at its full 400 pixels of width.
        EXPECT_EQ(loadImage(path, roomy).width(), 400) << "small images are not enlarged";
    }
}

} // namespace
} // namespace vistorn::imaging
