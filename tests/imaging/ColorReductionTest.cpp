/*
 * Checks the colour-reduction functions on fixture pictures. reduceColors must leave no more
 * distinct colours than asked, and no fewer than half of the asked count up to 256. It must return
 * the picture unchanged for counts of 0 or 16000, or when the picture already has few enough
 * colours. With dithering on, it must break a gradient into often-alternating colours.
 * blackAndWhite must give a one-channel 0/255 picture reported as 1-bit that stays 1-bit through a
 * BMP round trip, and countColors must count distinct pixel values.
 */
#include "FixtureImages.h"
#include "imaging/Imaging.h"

#include <gtest/gtest.h>

namespace vistorn::imaging {
namespace {

TEST(ColorReduction, LeavesAtMostTheAskedNumberOfColours) {
    const Image image = testing::gradient(64, 64);
    // The gradient must start with far more colours than any count asked below, or the upper
    // bounds would pass with no reduction at all.
    ASSERT_GT(countColors(image), 1000u);
    for (int colours : {2, 16, 256, 1024})
        for (bool dither : {false, true}) {
            SCOPED_TRACE(std::to_string(colours) + (dither ? " dithered" : ""));
            const Image reduced = reduceColors(image, colours, dither);
            EXPECT_LE(countColors(reduced), std::size_t(colours));
            // The lower bound is half the asked count, capped at 256: asking for 1024 needs at
            // least 128 colours, and asking for 2 needs at least 1.
            EXPECT_GE(countColors(reduced), std::size_t(std::min(colours, 256) / 2));
            EXPECT_EQ(reduced.channels(), 3);
        }
    // A single colour is allowed undithered and must collapse the whole gradient to one value.
    EXPECT_EQ(countColors(reduceColors(image, 1, false)), 1u);
}

TEST(ColorReduction, RequestsBeyondTheRangeChangeNothing) {
    const Image image = testing::gradient(32, 32);
    // Both out-of-range requests, 16000 and 0, must give back identical pixels even with dithering
    // on.
    EXPECT_TRUE(reduceColors(image, 16000, true).samePixels(image));
    EXPECT_TRUE(reduceColors(image, 0, true).samePixels(image));
    const Image few = testing::blocks(16, 16, 5);
    // Five flat blocks already fit in 16 colours, so nothing may be dithered or remapped.
    EXPECT_TRUE(reduceColors(few, 16, true).samePixels(few));
}

TEST(ColorReduction, DitheringMixesColoursInsteadOfBanding) {
    const Image image = testing::gradient(128, 8);
    const Image banded = reduceColors(image, 4, false);
    const Image dithered = reduceColors(image, 4, true);
    // Count colour changes along a row: bands change rarely, dithering often.
    auto changes = [](const Image& im) {
        int count = 0;
        for (int x = 1; x < im.width(); ++x)
            count += im.pixel(x, 4)[0] != im.pixel(x - 1, 4)[0];
        return count;
    };
    // Dithering must change colour more than twice as often as plain banding along the same row.
    EXPECT_GT(changes(dithered), 2 * changes(banded));
}

TEST(ColorReduction, BlackAndWhiteHoldsOnlyBlackAndWhite) {
    const Image image = testing::gradient(64, 64);
    const Image bw = blackAndWhite(image);
    ASSERT_EQ(bw.channels(), 1);
    EXPECT_EQ(bw.sourceDepth(), 1);
    std::size_t white = 0;
    for (int y = 0; y < bw.height(); ++y)
        for (int x = 0; x < bw.width(); ++x) {
            const int v = bw.pixel(x, y)[0];
            ASSERT_TRUE(v == 0 || v == 255) << v;
            white += v == 255;
        }
    // Dithering keeps the average brightness.
    const double share = double(white) / (64.0 * 64.0);
    // The gradient averages mid-grey, so the share of white pixels must land between 0.4 and 0.6.
    EXPECT_NEAR(share, 0.5, 0.1);
    // Saved as a bitmap it is a 1-bit file.
    testing::TempDir dir;
    saveImage(bw, dir.file("bw.bmp"));
    // A reloaded depth of 1 shows that the BMP encoder wrote one bit per pixel rather than
    // expanding to bytes.
    EXPECT_EQ(loadImage(dir.file("bw.bmp")).sourceDepth(), 1);
}

TEST(ColorReduction, CountsDistinctColours) {
    EXPECT_EQ(countColors(testing::blocks(40, 40, 7)), 7u);
    // The other two pixels share one value, so setting the middle one to 9 must give exactly two
    // colours.
    Image grey(3, 1, 1);
    grey.pixel(1, 0)[0] = 9;
    EXPECT_EQ(countColors(grey), 2u);
}

} // namespace
} // namespace vistorn::imaging
