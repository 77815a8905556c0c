// The profile a decoded picture's numbers are in, where the file says it other than by an
// embedded profile: PNG gamma and chromaticities, and CMYK JPEGs, which decode to sRGB.
#include "ColourFixtures.h"
#include "FixtureImages.h"
#include "imaging/Imaging.h"
#include "imaging/PngChunks.h"
#include "imaging/ShrinkOnLoad.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string>
#include <turbojpeg.h>
#include <vector>

namespace vistorn::imaging {
namespace {

using testing::shared;

using testing::putBe32;

using testing::ProfileBytes;

constexpr double kSrgbXy[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
constexpr double kAdobeXy[8] = {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};

struct PngChunk {
    std::string type;
    std::vector<std::uint32_t> words; // the data as big-endian 32-bit numbers
};

// The PNG with the chunks placed right after IHDR, where colour chunks belong.
std::vector<std::uint8_t> withChunks(std::vector<std::uint8_t> png,
                                     const std::vector<PngChunk>& chunks) {
    std::vector<std::uint8_t> inserted;
    for (const PngChunk& chunk : chunks) {
        std::vector<std::uint8_t> body(chunk.type.begin(), chunk.type.end());
        for (std::uint32_t word : chunk.words)
            putBe32(body, word);
        if (chunk.type == "sRGB")
            body.resize(5); // one byte: the rendering intent
        putBe32(inserted, std::uint32_t(body.size() - 4));
        inserted.insert(inserted.end(), body.begin(), body.end());
        putBe32(inserted, pngCrc(body));
    }
    constexpr std::size_t kAfterIhdr = 8 + 12 + 13;
    png.insert(png.begin() + kAfterIhdr, inserted.begin(), inserted.end());
    return png;
}

TEST(SourceProfile, PngGammaAndChromaticities) {
    struct Case {
        const char* name;
        bool grey;
        ProfileBytes embedded;
        std::vector<PngChunk> chunks;
        ProfileBytes expected; // empty: the numbers are sRGB
    };
    const PngChunk adobeChromaticities{"cHRM",
                                       {31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000}};
    const Case cases[] = {
        {"gAMA alone", false, {}, {{"gAMA", {45455}}}, testing::rgbProfileOf(kSrgbXy, 2.2)},
        {"gAMA of 1/1.8", false, {}, {{"gAMA", {55556}}}, testing::rgbProfileOf(kSrgbXy, 1.8)},
        {"cHRM and gAMA",
         false,
         {},
         {adobeChromaticities, {"gAMA", {45455}}},
         testing::rgbProfileOf(kAdobeXy, 2.2)},
        {"cHRM alone", false, {}, {adobeChromaticities}, testing::rgbProfileOf(kAdobeXy, 0)},
        {"sRGB before gAMA and cHRM",
         false,
         {},
         {{"sRGB", {0}}, adobeChromaticities, {"gAMA", {55556}}},
         {}},
        {"grey with gAMA", true, {}, {{"gAMA", {55556}}}, testing::greyProfileOf(1.8)},
        {"gAMA past any encoding", false, {}, {{"gAMA", {1}}}, {}},
        {"iCCP before gAMA",
         false,
         testing::displayP3Profile(),
         {{"gAMA", {55556}}},
         testing::displayP3Profile()},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image picture = resample(testing::colourPatches(), 256, 256, Filter::None);
        if (c.grey)
            picture = toGrey(picture);
        picture.metadata().icc = c.embedded;
        const std::string file = dir.file("chunks.png");
        testing::writeBytes(file, withChunks(encodeImage(picture, "png"), c.chunks));
        // Whole, and shrunk by libvips as the strip and the show load it.
        for (const Image& decoded :
             {loadImage(file), loadImageShrunk(file, {.maxWidth = 64, .maxHeight = 64})}) {
            const Image shown = toProfile(decoded, nullptr);
            if (c.expected.empty()) {
                EXPECT_FALSE(decoded.sourceProfile());
                EXPECT_TRUE(shown.samePixels(decoded));
            } else {
                ASSERT_TRUE(decoded.sourceProfile());
                EXPECT_LE(testing::maxDifference(shown, testing::lcmsConvert(decoded, c.expected)),
                          2);
                EXPECT_GT(testing::maxDifference(shown, decoded), 3);
            }
        }
    }
}

enum class CmykKind { Plain, AdobeInverted, AdobeYcck };

// A CMYK JPEG through libjpeg: plain files store ink as it is, Adobe ones (with the APP14
// marker) store it inverted, as Photoshop writes them, optionally as YCCK.
std::vector<std::uint8_t> cmykJpeg(const std::vector<std::uint8_t>& ink, int width, int height,
                                   CmykKind kind, const ProfileBytes& profile) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, kind == CmykKind::AdobeYcck ? JCS_YCCK : JCS_CMYK);
    info.write_Adobe_marker = kind != CmykKind::Plain;
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (!profile.empty())
        jpeg_write_icc_profile(&info, profile.data(), unsigned(profile.size()));
    std::vector<std::uint8_t> row(std::size_t(width) * 4);
    while (info.next_scanline < info.image_height) {
        const std::size_t at = std::size_t(info.next_scanline) * row.size();
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = kind == CmykKind::Plain ? ink[at + i] : std::uint8_t(255 - ink[at + i]);
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// The numbers the file stores, as TurboJPEG decodes them.
std::vector<std::uint8_t> storedCmyk(const std::vector<std::uint8_t>& jpeg, int width, int height) {
    tjhandle handle = tjInitDecompress();
    std::vector<std::uint8_t> cmyk(std::size_t(width) * std::size_t(height) * 4);
    EXPECT_EQ(tjDecompress2(handle, jpeg.data(), jpeg.size(), cmyk.data(), width, 0, height,
                            TJPF_CMYK, 0),
              0);
    tjDestroy(handle);
    return cmyk;
}

TEST(SourceProfile, CmykJpegsReachSrgbThroughTheirProfile) {
    constexpr int kSize = 64;
    // Sixteen flat patches of ink: each ink alone, mixtures, rich and plain black, paper.
    static constexpr std::uint8_t kInks[16][4] = {
        {255, 0, 0, 0},     {0, 255, 0, 0},   {0, 0, 255, 0},    {0, 0, 0, 255},
        {255, 255, 0, 0},   {0, 255, 255, 0}, {255, 0, 255, 0},  {0, 0, 0, 0},
        {60, 40, 40, 100},  {100, 80, 0, 30}, {10, 120, 200, 0}, {200, 200, 200, 255},
        {128, 128, 128, 0}, {0, 0, 0, 128},   {30, 200, 90, 60}, {250, 10, 10, 10},
    };
    std::vector<std::uint8_t> ink(std::size_t(kSize) * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            std::copy_n(kInks[(y / 16) * 4 + x / 16], 4, &ink[(std::size_t(y) * kSize + x) * 4]);
    const ProfileBytes profiles[] = {{}, testing::cmykProfile()};
    testing::TempDir dir;
    for (const ProfileBytes& profile : profiles)
        for (CmykKind kind : {CmykKind::Plain, CmykKind::AdobeInverted, CmykKind::AdobeYcck}) {
            SCOPED_TRACE("kind " + std::to_string(int(kind)) +
                         (profile.empty() ? ", no profile" : ", own profile"));
            const auto jpeg = cmykJpeg(ink, kSize, kSize, kind, profile);
            const std::string file = dir.file("cmyk.jpg");
            testing::writeBytes(file, jpeg);
            // What the file holds, its ink read the way its markers say.
            std::vector<std::uint8_t> read = storedCmyk(jpeg, kSize, kSize);
            if (kind != CmykKind::Plain)
                for (auto& value : read)
                    value = std::uint8_t(255 - value);
            const Image expected = testing::lcmsCmykToSrgb(
                read, kSize, kSize, profile.empty() ? builtInProfile("cmyk") : profile);

            const Image decoded = loadImage(file);
            ASSERT_EQ(decoded.channels(), 3);
            EXPECT_LE(testing::maxDifference(decoded, expected), 2);
            EXPECT_FALSE(decoded.sourceProfile()) << "the decode is already sRGB";
            EXPECT_EQ(decoded.metadata().icc, profile) << "saving keeps the file's profile";
            EXPECT_FALSE(needsConversion(decoded, nullptr));
            // Paper stays white and the two inks stay apart.
            EXPECT_GE(decoded.pixel(56, 24)[0], 235);
            EXPECT_LT(decoded.pixel(8, 8)[0], 128);
        }
}

// One profile judged by what it does: a file's own sRGB profile and one named otherwise but
// equal count alike; a CMYK profile's numbers need it, but it is no display fact of RGB ones.
TEST(SourceProfile, EmbeddedProfilesThatChangeNothingAreDropped) {
    testing::TempDir dir;
    Image written = testing::colourPatches();
    written.metadata().icc = testing::rgbProfileOf(kSrgbXy, 0);
    saveImage(written, dir.file("renamed-srgb.png"));
    EXPECT_FALSE(loadImage(dir.file("renamed-srgb.png")).sourceProfile());
    written.metadata().icc = testing::greyProfileOf(0);
    saveImage(toGrey(written), dir.file("srgb-grey.png"));
    EXPECT_FALSE(loadImage(dir.file("srgb-grey.png")).sourceProfile());
    written.metadata().icc = testing::greyProfileOf(1.8);
    saveImage(toGrey(written), dir.file("grey.png"));
    EXPECT_TRUE(loadImage(dir.file("grey.png")).sourceProfile());
    EXPECT_FALSE(isSrgb(shared(testing::greyProfileOf(1.8))));
}

} // namespace
} // namespace vistorn::imaging
