/*
 * Checks that loadImageShrunk fits a picture into a box without decoding it whole, and that
 * peekImage reads a file's size and format without decoding it. Each test writes fixture files
 * into a TempDir. It then compares the shrunk result with a full decode (loadImage or decodeImage)
 * given the same LoadOptions, or with measured peak memory and sampled pixels. Box builds the
 * options all tests share. Files cut short must raise an ImagingError whose message names the
 * file.
 */
#include "imaging/ShrinkOnLoad.h"

#include "FixtureImages.h"
#include "imaging/Geometry.h"
#include "imaging/ImageLoader.h"
#include "imaging/ImageSaver.h"
#include "imaging/ImagingError.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace vistorn::imaging {
namespace {

using testing::MiB;

using testing::TempDir;

// Only the box and filter are set; every other field keeps its default, so a test that needs
// applyOrientation sets it afterwards.
LoadOptions Box(int width, int height, Filter filter = Filter::Lanczos3) {
    LoadOptions options;
    options.maxWidth = width;
    options.maxHeight = height;
    options.filter = filter;
    return options;
}

// A 316 KB file that decodes to 300 MB: the thumbnail must cost memory like the file.
TEST(ShrinkOnLoad, AHugePngBecomesAThumbnailWithoutBeingDecodedWhole) {
    TempDir dir;
    const std::string path = dir.file("huge.png");
    testing::writeLargePng(path, 10000, 10000);
    ASSERT_LT(std::filesystem::file_size(path), 2 * MiB);
    // Resetting the peak before taking the baseline makes the later peak reflect only
    // loadImageShrunk; where the peak can't be reset the measurement would include earlier
    // allocations, so the test skips instead.
    if (!testing::resetPeakMemory())
        GTEST_SKIP() << "the peak memory of this process cannot be measured here";
    const std::uint64_t before = testing::residentBytes();

    const Image thumb = loadImageShrunk(path, Box(96, 96));

    // A whole decode of 10000 x 10000 x 3 bytes is 300 MB, so a rise under 100 MB shows the pixels
    // were never held in full.
    const std::uint64_t rise = testing::peakResidentBytes() - before;
    EXPECT_LT(rise, 100 * MiB) << "a whole decode takes 300 MB; this took " << rise / MiB;
    // A square source fitted into a square box keeps both sides at exactly 96.
    ASSERT_EQ(thumb.width(), 96);
    ASSERT_EQ(thumb.height(), 96);
    ASSERT_EQ(thumb.channels(), 3);
    // Red runs across, green steps down in bands, blue is even.
    EXPECT_LT(thumb.pixel(1, 48)[0], 12);
    EXPECT_GT(thumb.pixel(94, 48)[0], 243);
    EXPECT_LT(thumb.pixel(48, 2)[1], 6);
    EXPECT_NEAR(thumb.pixel(48, 93)[1], 225, 6);
    EXPECT_NEAR(thumb.pixel(48, 48)[2], 100, 2);
}

TEST(ShrinkOnLoad, TheHeaderTellsTheDecodedSizeWithoutDecoding) {
    TempDir dir;
    const std::string path = dir.file("huge.png");
    testing::writeLargePng(path, 10000, 8000);
    const std::optional<ImageHeader> header = peekImage(path);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, ImageFormat::Png);
    EXPECT_EQ(header->width, 10000);
    EXPECT_EQ(header->height, 8000);
    EXPECT_EQ(header->channels, 3);
    // 10000 pixels of 3 bytes make 30000 bytes a row, times 8000 rows gives 240,000,000 bytes.
    EXPECT_EQ(decodedBytes(*header), std::uint64_t(30000) * 8000);

    const std::string photo = dir.file("photo.jpg");
    saveImage(testing::gradient(301, 200), photo);
    const std::optional<ImageHeader> jpeg = peekImage(photo);
    ASSERT_TRUE(jpeg);
    // 301 pixels of 3 bytes is 903, rounded up to the next multiple of 4 is 904, times 200 rows.
    EXPECT_EQ(decodedBytes(*jpeg), std::uint64_t(904) * 200); // rows padded to 4 bytes

    testing::writeBytes(dir.file("notes.png"), {'h', 'e', 'l', 'l', 'o'});
    // Bytes without an image signature, a path that doesn't exist and a directory all give an
    // empty result rather than an exception.
    EXPECT_FALSE(peekImage(dir.file("notes.png")));
    EXPECT_FALSE(peekImage(dir.file("missing.png")));
    EXPECT_FALSE(peekImage(dir.path().string()));
}

// A JPEG thumbnail is decoded from the file a piece at a time: the same pixels, orientation
// and profile as the decode of the whole file read first, and a file cut short still fails.
TEST(ShrinkOnLoad, AJpegIsShrunkFromTheFileAsFromItsBytes) {
    TempDir dir;
    const struct {
        const char* name;
        int channels;
        int orientation;
        int boxWidth;
        int boxHeight;
    } cases[] = {{"colour.jpg", 3, 1, 160, 120},
                 {"grey.jpg", 1, 1, 160, 120},
                 {"turned.jpg", 3, 6, 120, 160},
                 {"exact.jpg", 3, 1, 200, 150}}; // 1/8 exactly: no resample
    // Each 1600 x 1200 picture goes into a box a tenth its size, except orientation 6, which turns
    // the picture, so its box is swapped to 120 x 160.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image picture = testing::gradient(1600, 1200, c.channels);
        picture.metadata().exif = testing::exifWithOrientation(c.orientation);
        picture.setOrientation(c.orientation);
        const std::string path = dir.file(c.name);
        saveImage(picture, path, {90, 0});
        LoadOptions options = Box(c.boxWidth, c.boxHeight);
        options.applyOrientation = true;
        const Image streamed = loadImageShrunk(path, options);
        // The reference decodes the same bytes from memory with the same options; rows are
        // compared byte for byte, so the piecewise decode must match exactly, not just nearly.
        const Image whole = decodeImage(testing::readBytes(path), "jpg", options);
        ASSERT_EQ(streamed.width(), whole.width());
        ASSERT_EQ(streamed.height(), whole.height());
        ASSERT_EQ(streamed.channels(), whole.channels());
        EXPECT_EQ(streamed.orientation(), whole.orientation());
        for (int y = 0; y < whole.height(); ++y)
            ASSERT_EQ(0, std::memcmp(streamed.row(y), whole.row(y),
                                     std::size_t(whole.width() * whole.channels())))
                << "row " << y;
    }

    std::vector<std::uint8_t> cut = testing::readBytes(dir.file("colour.jpg"));
    // Keeping 60% of the bytes cuts off the compressed data partway; the error must be Corrupt and
    // name the file.
    cut.resize(cut.size() * 6 / 10);
    testing::writeBytes(dir.file("cut.jpg"), cut);
    try {
        loadImageShrunk(dir.file("cut.jpg"), Box(160, 120));
        FAIL() << "a cut-short JPEG gave a thumbnail";
    } catch (const ImagingError& error) {
        EXPECT_EQ(error.kind(), ImagingError::Kind::Corrupt);
        EXPECT_NE(std::string(error.what()).find("cut.jpg"), std::string::npos) << error.what();
    }
}

// A long animation would be read whole to count its frames: only the logical screen is read,
// so a file damaged right after it still tells its size.
TEST(ShrinkOnLoad, AGifHeaderIsItsLogicalScreen) {
    TempDir dir;
    const struct {
        std::uint8_t width[2];
        std::uint8_t height[2];
        int expectedWidth;
        int expectedHeight;
    } cases[] = {{{0x2C, 0x01}, {0xC8, 0x00}, 300, 200}, {{0, 0}, {0, 0}, 0, 0}};
    for (const auto& c : cases) {
        // After the six signature bytes and the four size bytes come three zero bytes: flags with
        // no global colour table, background index and aspect.
        std::vector<std::uint8_t> gif = {'G', 'I',        'F',        '8',         '9',
                                         'a', c.width[0], c.width[1], c.height[0], c.height[1],
                                         0,   0,          0};
        gif.insert(gif.end(), 64, 0xEE); // no image descriptor follows: damaged
        const std::string path = dir.file("cut.gif");
        testing::writeBytes(path, gif);
        const std::optional<ImageHeader> header = peekImage(path);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->format, ImageFormat::Gif);
        EXPECT_EQ(header->width, c.expectedWidth);
        EXPECT_EQ(header->height, c.expectedHeight);
        if (c.expectedWidth > 0)
            EXPECT_EQ(decodedBytes(*header), std::uint64_t(4 * 300) * 200);
        else
            EXPECT_GT(decodedBytes(*header), 0u) << "a guess from the file size";
    }
}

struct SameAsDecodeCase {
    const char* name;
    int width;
    int height;
    int channels;
    int boxWidth;
    int boxHeight;
    Filter filter;
};

// An empty fixture; each instance gets one SameAsDecodeCase through GetParam.
class ShrinkOnLoadSameAsDecode : public ::testing::TestWithParam<SameAsDecodeCase> {};

// Shrunk or not, the picture has the size and, near enough, the pixels that a full decode
// fitted into the box has.
TEST_P(ShrinkOnLoadSameAsDecode, GivesTheSizeAndPixelsOfAFittedDecode) {
    const SameAsDecodeCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.name);
    saveImage(testing::gradient(c.width, c.height, c.channels), path);
    const LoadOptions options = Box(c.boxWidth, c.boxHeight, c.filter);
    // The reference is a full decode fitted into the same box with the same filter.
    const Image expected = loadImage(path, options);
    const Image shrunk = loadImageShrunk(path, options);
    ASSERT_EQ(shrunk.width(), expected.width());
    ASSERT_EQ(shrunk.height(), expected.height());
    ASSERT_EQ(shrunk.channels(), expected.channels());
    // Unlike the JPEG test, the pixels only need to agree within 12.
    EXPECT_LE(testing::maxDifference(shrunk, expected), 12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShrinkOnLoadSameAsDecode,
    ::testing::Values(SameAsDecodeCase{"wide.png", 1200, 500, 3, 96, 96, Filter::Lanczos3},
                      SameAsDecodeCase{"tall.tif", 300, 900, 3, 100, 100, Filter::Linear},
                      SameAsDecodeCase{"alpha.png", 800, 800, 4, 64, 64, Filter::Linear},
                      SameAsDecodeCase{"grey.png", 900, 600, 1, 90, 90, Filter::None},
                      SameAsDecodeCase{"small.png", 150, 100, 3, 96, 96, Filter::Lanczos3},
                      SameAsDecodeCase{"photo.jpg", 1000, 700, 3, 96, 96, Filter::Lanczos3}),
    [](const auto& tested) {
        // The test name is the file name up to its first dot, so "wide.png" becomes "wide"; the
        // names must stay unique across cases.
        std::string name = tested.param.name;
        return name.substr(0, name.find('.'));
    });

TEST(ShrinkOnLoad, ACutLargePngIsRefusedWithAClearMessage) {
    TempDir dir;
    const std::string whole = dir.file("whole.png");
    testing::writeLargePng(whole, 4000, 4000);
    std::vector<std::uint8_t> bytes = testing::readBytes(whole);
    // Halving the file cuts it inside its pixel data; this test checks only that the message names
    // the file, not the error kind.
    bytes.resize(bytes.size() / 2);
    const std::string cut = dir.file("cut.png");
    testing::writeBytes(cut, bytes);
    try {
        loadImageShrunk(cut, Box(96, 96));
        FAIL() << "a cut file gave a thumbnail";
    } catch (const ImagingError& error) {
        EXPECT_NE(std::string(error.what()).find("cut.png"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace vistorn::imaging
