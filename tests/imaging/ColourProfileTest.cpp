// Colour profiles on save: which formats keep one, and the conversion to sRGB numbers
// for those that cannot.

#include "imaging/ColourProfile.h"

#include "FixtureImages.h"
#include "imaging/ImageLoader.h"
#include "imaging/ImageSaver.h"

#include <gtest/gtest.h>

namespace vistorn::imaging {
namespace {

// A flat picture of one colour, tagged with a profile.
Image Flat(int channels, std::initializer_list<std::uint8_t> colour,
           const std::vector<std::uint8_t>& icc) {
    Image image(8, 6, channels);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            std::copy(colour.begin(), colour.end(), image.pixel(x, y));
    image.metadata().icc = icc;
    return image;
}

TEST(ColourProfile, TheBuiltInProfilesAreToldApartBySRgb) {
    const auto srgb = builtInProfile("srgb");
    const auto p3 = builtInProfile("p3");
    ASSERT_GT(srgb.size(), 128u);
    ASSERT_GT(p3.size(), 128u);
    EXPECT_TRUE(isSrgbProfile(srgb));
    EXPECT_FALSE(isSrgbProfile(p3));
    EXPECT_FALSE(isSrgbProfile({}));
    const std::vector<std::uint8_t> truncated(p3.begin(), p3.begin() + 140);
    EXPECT_FALSE(isSrgbProfile(truncated));
    EXPECT_TRUE(builtInProfile("no such profile").empty());
}

// Whether a profile is kept is what the encoders really do, read back from the file.
TEST(ColourProfile, KeepsColourProfileSaysWhatTheWrittenFileHolds) {
    testing::TempDir dir;
    const Image tagged = Flat(3, {200, 80, 60}, builtInProfile("p3"));
    for (const char* extension : {"jpg", "png", "tif", "webp", "gif", "bmp", "pcx", "tga", "ico"}) {
        SCOPED_TRACE(extension);
        const std::string path = dir.file(std::string("tagged.") + extension);
        saveImage(tagged, path);
        const bool kept = loadImage(path).metadata().icc == tagged.metadata().icc;
        EXPECT_EQ(kept, keepsColourProfile(extension));
    }
    EXPECT_TRUE(keepsColourProfile("JPEG"));
    EXPECT_FALSE(keepsColourProfile(""));
}

// Display P3 numbers mean more saturated colours than the same sRGB numbers.
TEST(ColourProfile, DisplayP3NumbersBecomeTheirSRgbEquivalents) {
    const Image p3 = Flat(3, {200, 80, 60}, builtInProfile("p3"));
    const Image srgb = convertToSrgb(p3);
    ASSERT_EQ(srgb.channels(), 3);
    EXPECT_TRUE(srgb.metadata().icc.empty());
    const std::uint8_t* pixel = srgb.pixel(3, 3);
    // About 218, 69, 50 by the two primaries' matrices.
    EXPECT_NEAR(pixel[0], 218, 4);
    EXPECT_NEAR(pixel[1], 69, 4);
    EXPECT_NEAR(pixel[2], 50, 4);
    EXPECT_EQ(srgb.width(), p3.width());
    EXPECT_EQ(srgb.height(), p3.height());
}

TEST(ColourProfile, AlphaIsKept) {
    const Image withAlpha = convertToSrgb(Flat(4, {200, 80, 60, 77}, builtInProfile("p3")));
    ASSERT_EQ(withAlpha.channels(), 4);
    EXPECT_EQ(withAlpha.pixel(1, 1)[3], 77);
    EXPECT_GT(withAlpha.pixel(1, 1)[0], 210);
}

TEST(ColourProfile, NumbersAlreadyMeaningSRgbAreLeftAsTheyAre) {
    struct Case {
        const char* what;
        Image image;
    };
    const Case cases[] = {
        {"no profile", Flat(3, {200, 80, 60}, {})},
        {"an sRGB profile", Flat(3, {200, 80, 60}, builtInProfile("srgb"))},
        // A CMYK profile on RGB pixels was applied when the file was read.
        {"a profile of another kind", Flat(3, {200, 80, 60}, builtInProfile("cmyk"))},
        {"an RGB profile on grey pixels", Flat(1, {90}, builtInProfile("p3"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image converted = convertToSrgb(c.image);
        EXPECT_TRUE(converted.samePixels(c.image));
    }
}

} // namespace
} // namespace vistorn::imaging
