// The separable resampler against libvips' own resize, and the properties any filter of
// its kind must keep.
#include "imaging/Resampler.h"

#include "FixtureImages.h"
#include "imaging/VipsBackend.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace vistorn::imaging {
namespace {

namespace fixtures = testing;

struct ResampleCase {
    int fromWidth, fromHeight, toWidth, toHeight, channels;
    Filter filter;
    double minimumPsnr; // libvips places an enlarged picture a little differently
};

// Fine detail everywhere, so that a wrong window or weight shows; grey from its red.
Image detailed(int width, int height, int channels) {
    const Image rgb = fixtures::noisy(width, height);
    if (channels == 3)
        return rgb;
    Image grey(width, height, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *grey.pixel(x, y) = rgb.pixel(x, y)[0];
    return grey;
}

class AgainstVips : public ::testing::TestWithParam<ResampleCase> {};

// Same picture as libvips gives, up to rounding and the last pixels at the edges.
TEST_P(AgainstVips, GivesTheSamePicture) {
    const ResampleCase c = GetParam();
    const Image picture = detailed(c.fromWidth, c.fromHeight, c.channels);
    const Image ours = resampleSeparable(picture.rows(), c.toWidth, c.toHeight, c.filter);
    const Image theirs = vipsResize(picture.rows(), c.toWidth, c.toHeight, c.filter);
    ASSERT_EQ(ours.width(), c.toWidth);
    ASSERT_EQ(ours.height(), c.toHeight);
    ASSERT_EQ(ours.channels(), c.channels);
    EXPECT_GE(fixtures::psnr(ours, theirs), c.minimumPsnr);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, AgainstVips,
    ::testing::Values(ResampleCase{1500, 1000, 1200, 800, 3, Filter::Lanczos3, 45},
                      ResampleCase{3000, 2000, 128, 85, 3, Filter::Lanczos3, 45},
                      ResampleCase{375, 250, 128, 85, 1, Filter::Lanczos3, 45},
                      ResampleCase{200, 150, 613, 460, 3, Filter::Lanczos3, 35},
                      ResampleCase{640, 480, 320, 240, 3, Filter::Linear, 45},
                      ResampleCase{90, 70, 250, 40, 1, Filter::Linear, 35}),
    [](const auto& param) {
        const ResampleCase& c = param.param;
        return std::to_string(c.fromWidth) + "x" + std::to_string(c.fromHeight) + "To" +
               std::to_string(c.toWidth) + "x" + std::to_string(c.toHeight) +
               (c.channels == 1 ? "Grey" : "Rgb") +
               (c.filter == Filter::Lanczos3 ? "Lanczos" : "Linear");
    });

// A flat colour stays flat at every size, from every size, one pixel wide or high
// included: the weights of each pixel add up to one, also where the window is cut by an edge.
TEST(Resampler, KeepsAFlatColourExactly) {
    struct Resize {
        int fromWidth, fromHeight, toWidth, toHeight;
    };
    const Resize resizes[] = {{457, 311, 1, 1},     {457, 311, 13, 7},    {457, 311, 200, 311},
                              {457, 311, 457, 100}, {457, 311, 999, 640}, {1, 1, 5, 5},
                              {7, 1, 1, 1},         {1, 7, 3, 20},        {2, 2, 1, 1}};
    for (const Resize& r : resizes) {
        Image flat(r.fromWidth, r.fromHeight, 3);
        for (int y = 0; y < flat.height(); ++y)
            for (int x = 0; x < flat.width(); ++x) {
                std::uint8_t* p = flat.pixel(x, y);
                p[0] = 255;
                p[1] = 128;
                p[2] = 1;
            }
        const Image out = resampleSeparable(flat.rows(), r.toWidth, r.toHeight, Filter::Lanczos3);
        for (int y = 0; y < r.toHeight; ++y)
            for (int x = 0; x < r.toWidth; ++x) {
                const std::uint8_t* p = out.pixel(x, y);
                ASSERT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{255, 128, 1}))
                    << r.fromWidth << " x " << r.fromHeight << " to " << r.toWidth << " x "
                    << r.toHeight << " at " << x << ", " << y;
            }
    }
}

// An axis kept at its size is left exactly as it was: the window then falls on whole
// pixels, where every weight but the middle one is zero.
TEST(Resampler, LeavesAnAxisAtItsSizeUntouched) {
    const Image picture = fixtures::noisy(64, 48);
    EXPECT_EQ(fixtures::maxDifference(resampleSeparable(picture.rows(), 64, 48, Filter::Lanczos3),
                                      picture),
              0);
    const Image halved = resampleSeparable(picture.rows(), 64, 24, Filter::Lanczos3);
    const Image halvedByVips = vipsResize(picture.rows(), 64, 24, Filter::Lanczos3);
    EXPECT_GE(fixtures::psnr(halved, halvedByVips), 35.0);
}

// RGB takes a faster path than grey, two pixels a step, and the plain one near the end of a
// row; each channel must still come out as it would alone, byte for byte.
TEST(Resampler, ResamplesEachColourAsItWouldAlone) {
    const Image picture = fixtures::noisy(301, 40);
    for (const Size to : {Size{120, 30}, Size{300, 40}, Size{7, 5}, Size{500, 60}}) {
        for (const Filter filter : {Filter::Lanczos3, Filter::Linear}) {
            SCOPED_TRACE(std::to_string(to.width) + (filter == Filter::Linear ? " linear" : ""));
            const Image rgb = resampleSeparable(picture.rows(), to.width, to.height, filter);
            for (int c = 0; c < 3; ++c) {
                Image plane(picture.width(), picture.height(), 1);
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x)
                        *plane.pixel(x, y) = picture.pixel(x, y)[c];
                const Image alone = resampleSeparable(plane.rows(), to.width, to.height, filter);
                for (int y = 0; y < to.height; ++y)
                    for (int x = 0; x < to.width; ++x)
                        ASSERT_EQ(rgb.pixel(x, y)[c], *alone.pixel(x, y))
                            << "channel " << c << " at " << x << "," << y;
            }
        }
    }
}

// Two threads each make a band of one picture: the lower band, from the row
// firstRowReadingFrom gives, must read nothing above its input row (spoiled here) and both
// bands together must be the whole resample, byte for byte.
TEST(Resampler, BandsFromWhereTheirWindowsStartMakeTheWholePicture) {
    struct Band {
        int fromHeight, toHeight, inputRow;
        Filter filter;
    };
    const Band bands[] = {{1500, 1073, 1080, Filter::Lanczos3},
                          {1500, 1073, 6, Filter::Lanczos3},
                          {900, 300, 450, Filter::Linear},
                          {400, 397, 200, Filter::Lanczos3},
                          {300, 500, 150, Filter::Lanczos3}};
    for (const Band& b : bands) {
        SCOPED_TRACE(std::to_string(b.fromHeight) + " to " + std::to_string(b.toHeight) +
                     " from row " + std::to_string(b.inputRow));
        const Image picture = fixtures::noisy(97, b.fromHeight);
        const Image whole = resampleSeparable(picture.rows(), 61, b.toHeight, b.filter);
        const int split = firstRowReadingFrom(b.fromHeight, b.toHeight, b.filter, b.inputRow);
        ASSERT_GT(split, 0);
        ASSERT_LT(split, b.toHeight);
        Image spoiled = picture;
        for (int y = 0; y < b.inputRow; ++y)
            std::memset(spoiled.row(y), 0xFF, std::size_t(picture.width()) * 3);
        Image banded(61, b.toHeight, 3);
        resampleSeparableRows(spoiled.rows(), banded, split, b.toHeight, b.filter);
        resampleSeparableRows(picture.rows(), banded, 0, split, b.filter);
        EXPECT_EQ(fixtures::maxDifference(banded, whole), 0);
    }
}

TEST(Resampler, TakesOnlyWhatItCanDoWithoutPremultiplying) {
    EXPECT_TRUE(separableResamplerTakes(3, Filter::Lanczos3));
    EXPECT_TRUE(separableResamplerTakes(1, Filter::Linear));
    EXPECT_FALSE(separableResamplerTakes(4, Filter::Lanczos3));
    EXPECT_FALSE(separableResamplerTakes(2, Filter::Linear));
    EXPECT_FALSE(separableResamplerTakes(3, Filter::None));
}

} // namespace
} // namespace vistorn::imaging
