// Lossless JPEG transforms, checked byte for byte against jpegtran.
#include "FixtureImages.h"
#include "imaging/FileBytes.h"
#include "imaging/Imaging.h"
#include "imaging/JpegCodec.h"
#include "imaging/Limits.h"

#include <gtest/gtest.h>

namespace vistorn::imaging {
namespace {

using T = LosslessTransform;

std::vector<T> one(T step) {
    return {step};
}

struct JpegtranCase {
    T step;
    const char* arguments;
};

constexpr JpegtranCase kCases[] = {
    {T::Rotate90, "-rotate 90"},
    {T::Rotate180, "-rotate 180"},
    {T::Rotate270, "-rotate 270"},
    {T::MirrorHorizontally, "-flip horizontal"},
    {T::MirrorVertically, "-flip vertical"},
};

class LosslessTransformFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::haveTool("jpegtran"))
            GTEST_SKIP() << "jpegtran (libjpeg-turbo-progs) is not installed";
    }
    // A 4:2:0 JPEG with EXIF and XMP; 64 × 48 fits its 16 × 16 blocks.
    std::string makeJpeg(const std::string& name, int width, int height, int orientation = 1) {
        Image image = testing::noisy(width, height);
        image.metadata().exif = testing::exifWithOrientation(orientation);
        image.setOrientation(orientation);
        const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
        image.metadata().xmp.assign(xmp.begin(), xmp.end());
        const std::string path = dir.file(name);
        saveImage(image, path, {85, 0});
        return path;
    }
    std::vector<std::uint8_t> jpegtran(const std::string& input, const char* arguments,
                                       int* status) {
        const std::string output = input + ".jpegtran.jpg";
        *status = testing::run(std::string("jpegtran -copy all -perfect ") + arguments +
                               " -outfile '" + output + "' '" + input + "' 2>/dev/null");
        return testing::readBytes(output);
    }
    testing::TempDir dir;
};

TEST_F(LosslessTransformFiles, MatchJpegtranByteForByte) {
    const std::string source = makeJpeg("aligned.jpg", 64, 48);
    const auto original = testing::readBytes(source);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.arguments);
        int status = 0;
        const auto expected = jpegtran(source, c.arguments, &status);
        ASSERT_EQ(status, 0);
        EXPECT_TRUE(canTransformLosslessly(source, one(c.step)));
        const std::string target = dir.file("ours.jpg");
        testing::writeBytes(target, original);
        transformJpegFile(target, one(c.step));
        EXPECT_EQ(testing::readBytes(target), expected);
    }
}

TEST_F(LosslessTransformFiles, PerfectQueryAgreesWithJpegtranForOddSizes) {
    // 64 × 50: width fits the 16-pixel grid, height does not.
    for (auto [width, height] : {std::pair{64, 50}, std::pair{70, 48}, std::pair{70, 50}}) {
        const std::string source = makeJpeg("odd.jpg", width, height);
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " " + c.arguments);
            int status = 0;
            jpegtran(source, c.arguments, &status);
            const bool perfect = canTransformLosslessly(source, one(c.step));
            EXPECT_EQ(perfect, status == 0);
            const auto before = testing::readBytes(source);
            if (!perfect) {
                EXPECT_THROW(transformJpegFile(source, one(c.step)), ImagingError);
                EXPECT_EQ(testing::readBytes(source), before)
                    << "a refused transform changes nothing";
            }
        }
    }
    // Mirroring 64 × 50 horizontally moves only whole columns of blocks.
    EXPECT_TRUE(canTransformLosslessly(makeJpeg("w.jpg", 64, 50), one(T::MirrorHorizontally)));
    EXPECT_FALSE(canTransformLosslessly(makeJpeg("h.jpg", 64, 50), one(T::MirrorVertically)));
}

TEST_F(LosslessTransformFiles, FourQuarterTurnsGiveTheOriginalPixels) {
    const std::string path = makeJpeg("turns.jpg", 64, 48);
    const Image before = loadImage(path);
    for (int i = 0; i < 4; ++i)
        transformJpegFile(path, one(T::Rotate90));
    EXPECT_TRUE(loadImage(path).samePixels(before));
    const std::vector<T> identity{T::MirrorHorizontally, T::MirrorVertically, T::Rotate180};
    const auto bytes = testing::readBytes(path);
    transformJpegFile(path, identity);
    EXPECT_EQ(testing::readBytes(path), bytes) << "an identity leaves the file untouched";
}

TEST_F(LosslessTransformFiles, OrientationIsFoldedIntoThePixelsAndReset) {
    // Stored sideways with orientation 6: on screen it is 48 × 64.
    const std::string path = makeJpeg("sideways.jpg", 64, 48, 6);
    const Image shown = loadImage(path);
    ASSERT_EQ(shown.width(), 48);
    transformJpegFile(path, {}); // no edit: the file is made to look as shown
    LoadOptions asStored;
    asStored.applyOrientation = false;
    const Image after = loadImage(path, asStored);
    EXPECT_EQ(readImageInfo(path).orientation, 1);
    EXPECT_EQ(after.width(), 48);
    // Chroma upsampling is not exactly symmetric under rotation: allow a little.
    EXPECT_LE(testing::maxDifference(after, shown), 6);
    EXPECT_FALSE(after.metadata().xmp.empty()) << "markers are kept";

    // Orientation 6 followed by a left turn is the stored picture itself.
    const std::string second = makeJpeg("undo.jpg", 64, 48, 6);
    const Image stored = loadImage(second, asStored);
    transformJpegFile(second, one(T::Rotate270));
    EXPECT_TRUE(loadImage(second).samePixels(stored));
    EXPECT_EQ(readImageInfo(second).orientation, 1);
}

TEST_F(LosslessTransformFiles, OrientationCountsInThePerfectQuery) {
    // 64 × 50 stored with orientation 6: showing it upright is a 90° turn, whose bottom
    // edge does not fit the grid.
    const std::string path = makeJpeg("sideways-odd.jpg", 64, 50, 6);
    EXPECT_FALSE(canTransformLosslessly(path, std::vector<T>{}));
    EXPECT_TRUE(canTransformLosslessly(path, one(T::Rotate270)));
}

TEST(LosslessTransform, RefusesFilesThatAreNotJpeg) {
    testing::TempDir dir;
    saveImage(testing::gradient(16, 16), dir.file("a.png"));
    try {
        transformJpegFile(dir.file("a.png"), std::vector<T>{T::Rotate90});
        ADD_FAILURE() << "transformed a PNG";
    } catch (const ImagingError& error) {
        EXPECT_EQ(error.kind(), ImagingError::Kind::NotAnImage);
    }
}

// Above the pixel limit a JPEG is still turned, its pixels never decoded, as long as its
// coefficients take at most six bytes a pixel of the limit; beyond, it is refused.
TEST(LosslessTransform, TurnsAJpegAboveThePixelLimitWhileItsCoefficientsFit) {
    testing::TempDir dir;
    saveImage(testing::gradient(320, 240), dir.file("a.jpg"));
    const double coefficients =
        jpegCoefficientBytes(readJpegHeader(readFileBytes(dir.file("a.jpg"))));
    const auto fits = [&](std::uint64_t limit) {
        setPixelLimit(limit); // below the picture's 76,800 pixels either way
        try {
            transformJpegFile(dir.file("a.jpg"), std::vector<T>{T::Rotate90});
            return true;
        } catch (const ImagingError& error) {
            EXPECT_EQ(error.kind(), ImagingError::Kind::TooLarge);
            return false;
        }
    };
    EXPECT_FALSE(fits(std::uint64_t(coefficients / 6) - 1));
    EXPECT_TRUE(fits(std::uint64_t(coefficients / 6) + 1));
    setPixelLimit(kDefaultPixelLimit);
    EXPECT_EQ(readImageInfo(dir.file("a.jpg")).width, 240);
}

} // namespace
} // namespace vistorn::imaging
