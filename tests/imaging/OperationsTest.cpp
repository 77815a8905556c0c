// Pixel operations on tiny images whose expected pixels are known.
#include "FixtureImages.h"
#include "imaging/Imaging.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace vistorn::imaging {
namespace {

// A 3 × 2 RGB image with a distinct colour per pixel:  A B C / D E F.
Image sixPixels() {
    // Red is 10 times the pixel's place in reading order, so each pixel has its own red. Green
    // holds the row (100 + y) and blue the column (200 + x). Pixel (2, 1) is red 60, green 101,
    // blue 202.
    Image image(3, 2, 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = std::uint8_t(10 * (y * 3 + x + 1));
            p[1] = std::uint8_t(100 + y);
            p[2] = std::uint8_t(200 + x);
        }
    return image;
}

// Red values of the rows, top to bottom, for readable comparisons.
std::vector<std::vector<int>> reds(const Image& image) {
    // One inner vector per row, read left to right, so a turned image's new width and height show
    // in the shape of the result.
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < image.height(); ++y) {
        rows.emplace_back();
        for (int x = 0; x < image.width(); ++x)
            rows.back().push_back(image.pixel(x, y)[0]);
    }
    return rows;
}

using Rows = std::vector<std::vector<int>>;

TEST(Operations, QuarterTurnsAndMirrorsMovePixelsWhereExpected) {
    const Image image = sixPixels(); // reds: 10 20 30 / 40 50 60
    // A clockwise quarter turn makes the left column the top row, read bottom to top (40 then 10),
    // and the 3 × 2 image becomes 2 × 3.
    EXPECT_EQ(reds(rotateClockwise(image, 1)), (Rows{{40, 10}, {50, 20}, {60, 30}}));
    // A half turn reverses both the row order and the order within each row.
    EXPECT_EQ(reds(rotateClockwise(image, 2)), (Rows{{60, 50, 40}, {30, 20, 10}}));
    EXPECT_EQ(reds(rotateClockwise(image, 3)), (Rows{{30, 60}, {20, 50}, {10, 40}}));
    EXPECT_EQ(reds(mirrorHorizontally(image)), (Rows{{30, 20, 10}, {60, 50, 40}}));
    EXPECT_EQ(reds(mirrorVertically(image)), (Rows{{40, 50, 60}, {10, 20, 30}}));
    EXPECT_EQ(reds(rotateBy(image, 90)), reds(rotateClockwise(image, 3)))
        << "positive angles turn counter-clockwise";
}

TEST(Operations, InversesGiveTheOriginalBack) {
    // The sides are odd and unequal, so a swapped width and height, or an off-by-one at the last
    // row or column, would show.
    const Image image = testing::gradient(13, 7, 4);
    EXPECT_TRUE(
        rotateClockwise(rotateClockwise(rotateClockwise(rotateClockwise(image, 1), 1), 1), 1)
            .samePixels(image));
    EXPECT_TRUE(rotateClockwise(rotateClockwise(image, 3), 1).samePixels(image));
    EXPECT_TRUE(mirrorHorizontally(mirrorHorizontally(image)).samePixels(image));
    EXPECT_TRUE(mirrorVertically(mirrorVertically(image)).samePixels(image));
    // A half turn must equal a mirror in each direction.
    EXPECT_TRUE(rotateClockwise(image, 2).samePixels(mirrorVertically(mirrorHorizontally(image))));
}

TEST(Operations, EveryOrientationShowsTheSameUprightPicture) {
    // Store the upright picture the way a camera with each orientation would, then fold.
    const Image upright = sixPixels();
    // Indexed by orientation value. Slot 0 is an unused empty image, so the loop can use the
    // values 1 to 8 directly. Each entry is the picture as a camera stores it for that value,
    // which applyOrientation must undo.
    const Image stored[9] = {
        {},
        upright,
        mirrorHorizontally(upright),
        rotateClockwise(upright, 2),
        mirrorVertically(upright),
        mirrorHorizontally(rotateClockwise(upright, 1)), // transposed
        rotateClockwise(upright, 3),
        mirrorHorizontally(rotateClockwise(upright, 3)), // transversed
        rotateClockwise(upright, 1),
    };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const Image shown = applyOrientation(stored[orientation], orientation);
        EXPECT_TRUE(shown.samePixels(upright));
        // After folding, the result must also report orientation 1.
        EXPECT_EQ(shown.orientation(), 1);
    }
}

TEST(Operations, ArbitraryRotationGrowsTheCanvasAndFillsCorners) {
    const Image image = testing::gradient(40, 20);
    const Image turned = rotateBy(image, 45, {0, 0, 255, 255});
    // At 45° both sides of the bounding box are (40 + 20) · cos 45° = 60/√2 ≈ 42.4; the tolerance
    // allows for rounding to whole pixels.
    EXPECT_NEAR(turned.width(), (40 + 20) / std::sqrt(2.0), 2);
    EXPECT_NEAR(turned.height(), (40 + 20) / std::sqrt(2.0), 2);
    // The top-left corner lies outside the turned picture, so it must carry the fill colour given
    // above: no red, full blue.
    const std::uint8_t* corner = turned.pixel(0, 0);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(corner[2], 255);
}

TEST(Operations, CropKeepsTheRectangleAndClipsAtEdges) {
    const Image image = sixPixels();
    // The arguments are left, top, width and height: from column 1, two columns and two rows.
    EXPECT_EQ(reds(crop(image, 1, 0, 2, 2)), (Rows{{20, 30}, {50, 60}}));
    // The 10 × 10 request from (2, 1) is clipped to the one pixel left there, red 60.
    EXPECT_EQ(reds(crop(image, 2, 1, 10, 10)), (Rows{{60}}));
    // A start outside the image leaves nothing to keep, and crop throws rather than give an empty
    // image.
    EXPECT_THROW(crop(image, 5, 5, 2, 2), ImagingError);
}

TEST(Operations, GammaChangesOnlyTheChosenChannels) {
    Image image(2, 1, 3);
    for (int x = 0; x < 2; ++x) {
        std::uint8_t* p = image.pixel(x, 0);
        p[0] = p[1] = p[2] = x == 0 ? 64 : 255;
    }
    // Only the red channel is chosen, so green and blue of the first pixel stay 64.
    const Image brighter = applyGamma(image, 2.0, {true, false, false});
    EXPECT_EQ(brighter.pixel(0, 0)[0], 128); // 255 · (64/255)^(1/2) = 127.75
    EXPECT_EQ(brighter.pixel(0, 0)[1], 64);
    EXPECT_EQ(brighter.pixel(0, 0)[2], 64);
    // 255 maps to itself at any gamma, since 1 raised to any power is 1.
    EXPECT_EQ(brighter.pixel(1, 0)[0], 255);
    // With no channel mask given, all three channels change.
    const Image darker = applyGamma(image, 0.8);
    EXPECT_EQ(darker.pixel(0, 0)[0], 45); // 255 · (64/255)^1.25 = 45.1
    EXPECT_EQ(darker.pixel(0, 0)[2], 45);
}

TEST(Operations, EqualisationSpreadsANarrowHistogram) {
    Image image(4, 1, 1);
    const std::uint8_t values[] = {100, 101, 102, 103};
    for (int x = 0; x < 4; ++x)
        image.pixel(x, 0)[0] = values[x];
    const Image spread = equalizeHistogram(image);
    // The expected values are the cumulative counts 1 to 4 stretched so that the first is 0 and
    // the last 255: (c − 1)/3 · 255 gives 0, 85, 170 and 255.
    EXPECT_EQ(reds(spread), (Rows{{0, 85, 170, 255}}));
    Image flat(3, 3, 3); // one level only: nothing to spread
    EXPECT_TRUE(equalizeHistogram(flat).samePixels(flat));
}

TEST(Operations, ResampleReachesTheExactSizeWithEachFilter) {
    const Image image = testing::gradient(37, 23);
    // The sizes cover shrinking, stretching one axis while shrinking the other, a single pixel,
    // and an exact doubling.
    for (Filter filter : {Filter::None, Filter::Linear, Filter::Lanczos3})
        for (auto [w, h] :
             {std::pair{10, 10}, std::pair{100, 7}, std::pair{1, 1}, std::pair{74, 46}}) {
            const Image out = resample(image, w, h, filter);
            EXPECT_EQ(out.width(), w);
            EXPECT_EQ(out.height(), h);
        }
    // No filter keeps exactly the colours that were there.
    const Image palette = testing::blocks(40, 40, 5);
    // Five flat colours in blocks: sampling with no filter may only pick pixels that exist and
    // never blends two.
    EXPECT_EQ(countColors(resample(palette, 17, 33, Filter::None)), 5u);
    // Doubling with no filter repeats every pixel.
    const Image doubled = resample(sixPixels(), 6, 4, Filter::None);
    EXPECT_EQ(reds(doubled), (Rows{{10, 10, 20, 20, 30, 30},
                                   {10, 10, 20, 20, 30, 30},
                                   {40, 40, 50, 50, 60, 60},
                                   {40, 40, 50, 50, 60, 60}}));
}

TEST(Operations, SharpenRaisesEdgeContrastAndLeavesFlatAreas) {
    Image image(8, 1, 1);
    for (int x = 0; x < 8; ++x)
        image.pixel(x, 0)[0] = x < 4 ? 100 : 150;
    // One row, 100 in the four left pixels and 150 in the four right ones, so the edge lies
    // between pixels 3 and 4.
    const Image sharp = sharpen(image, 16, 2);
    EXPECT_EQ(sharp.pixel(0, 0)[0], 100);
    EXPECT_LT(sharp.pixel(3, 0)[0], 100); // dark side of the edge gets darker
    EXPECT_GT(sharp.pixel(4, 0)[0], 150); // bright side brighter
    EXPECT_EQ(sharp.pixel(7, 0)[0], 150);
    // A first argument of zero leaves every pixel unchanged.
    EXPECT_TRUE(sharpen(image, 0, 2).samePixels(image));
    // A larger neighbourhood reaches further from the edge.
    EXPECT_EQ(sharpen(image, 16, 2).pixel(1, 0)[0], 100);
    // With 2, pixel 1 keeps its 100; with 3, pixel 2 already drops below 100.
    EXPECT_LT(sharpen(image, 16, 3).pixel(2, 0)[0], 100);
}

TEST(Operations, GreyAndColourConversions) {
    const Image image = sixPixels();
    const Image grey = toGrey(image);
    ASSERT_EQ(grey.channels(), 1);
    // Red, green and blue weigh 299, 587 and 114 thousandths, and 500 is added to round: (2990 +
    // 58700 + 22800 + 500) / 1000 = 84.
    EXPECT_EQ(grey.pixel(0, 0)[0], (299 * 10 + 587 * 100 + 114 * 200 + 500) / 1000);
    const Image rgb = toRgb(grey);
    ASSERT_EQ(rgb.channels(), 3);
    // The grey value goes into every channel, so green equals it.
    EXPECT_EQ(rgb.pixel(2, 1)[1], grey.pixel(2, 1)[0]);
    Image halfTransparent(1, 1, 4);
    halfTransparent.pixel(0, 0)[3] = 0; // fully transparent black
    // A transparent pixel over white comes out white, whatever its colour channels hold.
    EXPECT_EQ(toRgb(halfTransparent).pixel(0, 0)[0], 255) << "composited over white";
}

} // namespace
} // namespace vistorn::imaging

namespace vistorn::imaging {
namespace {

// Workers load, scale and save at the same time, as the thumbnail pool does.
TEST(Concurrency, LoadScaleAndSaveFromSeveralThreads) {
    testing::TempDir dir;
    const std::vector<std::string> sources{dir.file("a.jpg"), dir.file("b.png"), dir.file("c.bmp"),
                                           dir.file("d.gif")};
    // Colours are cut to 200 so the same picture fits a GIF palette, and every format holds the
    // same pixels.
    for (const auto& path : sources)
        saveImage(reduceColors(testing::gradient(300, 200), 200, false), path);
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    // Thread t in round r reads source (t + r) % 4, so in each round the four threads read four
    // different files, and over the rounds every thread reads each format.
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                try {
                    LoadOptions options;
                    options.maxWidth = 64;
                    options.maxHeight = 64;
                    const Image thumb =
                        sharpen(loadImage(sources[std::size_t((t + round) % 4)], options), 16, 2);
                    // 300 × 200 fitted into 64 × 64 keeps its proportions: 64 × 200/300 = 42.7,
                    // rounded to 43.
                    if (thumb.width() != 64 || thumb.height() != 43)
                        ++failures;
                    // Each thread writes only its own output file, so the threads share the source
                    // files for reading only.
                    saveImage(thumb, dir.file("out" + std::to_string(t) + ".jpg"), {88, 0});
                    readImageInfo(dir.file("out" + std::to_string(t) + ".jpg"));
                } catch (const ImagingError&) {
                    ++failures;
                }
            }
        });
    for (auto& worker : workers)
        worker.join();
    // failures is atomic, since all four threads may add to it at the same time.
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace vistorn::imaging

namespace vistorn::imaging {
namespace {

// Rows owned elsewhere are resampled where they lie, padded or not, exactly as the image.
TEST(Resample, FromRowsOwnedElsewhereMatchesTheImage) {
    for (const int width : {64, 61}) { // 61 RGB pixels leave each row padded
        SCOPED_TRACE(width);
        const Image image = testing::noisy(width, 40);
        for (const Filter filter : {Filter::None, Filter::Linear, Filter::Lanczos3}) {
            const Image expected = resample(image, 23, 17, filter);
            // The same pixels go through the row view instead of the image, and the two results
            // must match exactly.
            const Image fromRows = resample(image.rows(), 23, 17, filter);
            EXPECT_TRUE(fromRows.samePixels(expected)) << int(filter);
        }
    }
}

TEST(Resample, StopsWhenAskedTo) {
    const Image image = testing::noisy(1200, 1600);
    int asked = 0;
    // The callback always returns false and never asks to stop, so the result must equal a plain
    // resample.
    const Image whole = resample(image.rows(), 600, 800, Filter::Lanczos3, [&asked] {
        ++asked;
        return false;
    });
    EXPECT_TRUE(whole.samePixels(resample(image, 600, 800, Filter::Lanczos3)));
    ASSERT_GT(asked, 1) << "asked only once: nothing to stop between";
    asked = 0;
    EXPECT_THROW(
        resample(image.rows(), 600, 800, Filter::Lanczos3, [&asked] { return ++asked > 1; }),
        ImagingError);
}

} // namespace
} // namespace vistorn::imaging
