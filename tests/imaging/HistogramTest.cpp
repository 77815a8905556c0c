// The histogram's counts on small pictures whose every pixel is known.

#include "imaging/Histogram.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <numeric>

namespace vistorn::imaging {
namespace {

using Bins = std::array<std::uint32_t, 256>;

// Fills pixels in row-major order, the i-th at (i % width, i / width). Each inner list writes its
// values to consecutive channel bytes of that pixel.
Image pictureOf(int width, int height, int channels,
                std::initializer_list<std::initializer_list<int>> pixels) {
    Image image(width, height, channels);
    int i = 0;
    for (const auto& pixel : pixels) {
        std::uint8_t* p = image.pixel(i % width, i / width);
        int c = 0;
        for (const int value : pixel)
            p[c++] = std::uint8_t(value);
        ++i;
    }
    return image;
}

// The bins that hold anything, as value → count.
std::map<int, std::uint32_t> filled(const Bins& bins) {
    std::map<int, std::uint32_t> counts;
    for (int v = 0; v < 256; ++v)
        if (bins[std::size_t(v)] != 0)
            counts[v] = bins[std::size_t(v)];
    return counts;
}

TEST(Histogram, CountsEachChannelAndWeighsLuminanceAsTheProgramsGreys) {
    // Pure primaries, white, black, a grey and a mixed colour; the last pixel repeats one.
    const Image picture = pictureOf(4, 2, 3,
                                    {{255, 0, 0},
                                     {0, 255, 0},
                                     {0, 0, 255},
                                     {255, 255, 255},
                                     {0, 0, 0},
                                     {128, 128, 128},
                                     {10, 20, 30},
                                     {255, 0, 0}});
    // A limit of 1000 exceeds the 8 pixels, so every pixel is counted once.
    const Histogram histogram = computeHistogram(picture, 1000);
    EXPECT_EQ(histogram.samples, 8u);
    using Counts = std::map<int, std::uint32_t>;
    // Red 0 comes from green, blue and black; red 255 comes from the two red pixels and white.
    EXPECT_EQ(filled(histogram.red), (Counts{{0, 3}, {10, 1}, {128, 1}, {255, 3}}));
    EXPECT_EQ(filled(histogram.green), (Counts{{0, 4}, {20, 1}, {128, 1}, {255, 2}}));
    EXPECT_EQ(filled(histogram.blue), (Counts{{0, 4}, {30, 1}, {128, 1}, {255, 2}}));
    // Red 0.299, green 0.587, blue 0.114, rounded: 76, 150, 29; (10, 20, 30) gives 18.
    EXPECT_EQ(filled(histogram.luminance),
              (Counts{{0, 1}, {18, 1}, {29, 1}, {76, 2}, {128, 1}, {150, 1}, {255, 1}}));
}

TEST(Histogram, AGreyPictureCountsItsValueInEveryChannel) {
    // A single channel is the grey value, so it fills the luminance bins and all three colour bins
    // alike.
    const Image grey = pictureOf(3, 1, 1, {{7}, {7}, {200}});
    const Histogram histogram = computeHistogram(grey, 1000);
    using Counts = std::map<int, std::uint32_t>;
    for (const Bins* bins :
         {&histogram.luminance, &histogram.red, &histogram.green, &histogram.blue})
        EXPECT_EQ(filled(*bins), (Counts{{7, 2}, {200, 1}}));
}

TEST(Histogram, FullyTransparentPixelsAreNotCounted) {
    // Alpha 1 is still counted, so only an alpha of exactly zero drops a pixel: samples is 2, not
    // 3.
    const Image rgba = pictureOf(3, 1, 4, {{255, 0, 0, 0}, {255, 0, 0, 1}, {0, 0, 255, 255}});
    const Histogram histogram = computeHistogram(rgba, 1000);
    EXPECT_EQ(histogram.samples, 2u);
    EXPECT_EQ(histogram.red[255], 1u);
    EXPECT_EQ(histogram.blue[255], 1u);
    const Image greyAlpha = pictureOf(2, 1, 2, {{9, 0}, {9, 128}});
    EXPECT_EQ(computeHistogram(greyAlpha, 1000).luminance[9], 1u);
}

// A large picture is counted on an even grid: no more samples than asked for, spread over
// the whole picture, so each region keeps its share.
TEST(Histogram, ALargePictureIsSampledEvenlyWithinTheLimit) {
    // Odd sizes keep the sampling grid from dividing evenly. The left quarter (x < 750) is 10,
    // covering 750/3001 ≈ 0.25. The rest splits at y = 1001, giving about 0.375 each to 100 and
    // 200.
    const int width = 3001, height = 2003;
    Image picture(width, height, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *picture.pixel(x, y) = x < width / 4 ? 10 : (y < height / 2 ? 100 : 200);
    for (const int limit : {1000, 50000, 1 << 20}) {
        SCOPED_TRACE(limit);
        const Histogram histogram = computeHistogram(picture, limit);
        EXPECT_LE(histogram.samples, std::uint64_t(limit));
        // The grid must use at least half the allowed samples, not just stay under the limit.
        EXPECT_GE(histogram.samples, std::uint64_t(limit) / 2);
        const Bins& bins = histogram.luminance;
        // Each sampled pixel lands in exactly one luminance bin, so the bins sum to samples.
        EXPECT_EQ(std::accumulate(bins.begin(), bins.end(), std::uint64_t(0)), histogram.samples);
        const double samples = double(histogram.samples);
        EXPECT_NEAR(bins[10] / samples, 0.25, 0.02);
        EXPECT_NEAR(bins[100] / samples, 0.375, 0.02);
        EXPECT_NEAR(bins[200] / samples, 0.375, 0.02);
    }
    // A limit equal to the pixel count samples every pixel, with no thinning.
    EXPECT_EQ(computeHistogram(picture, width * height).samples, std::uint64_t(width) * height);
}

TEST(Histogram, AnEmptyPictureCountsNothing) {
    // An empty image counts zero samples and does not throw.
    EXPECT_EQ(computeHistogram(Image(), 1000).samples, 0u);
}

} // namespace
} // namespace vistorn::imaging
