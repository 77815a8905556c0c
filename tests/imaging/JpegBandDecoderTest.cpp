// A large JPEG decoded in two bands on two threads gives exactly the pixels of one pass.
#include "imaging/JpegBandDecoder.h"

#include "FixtureImages.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegCodec.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <turbojpeg.h>

namespace vistorn::imaging {
namespace {

// Encoded by TurboJPEG itself, so that subsampling and progressive mode can be chosen.
std::vector<std::uint8_t> turboJpeg(const Image& image, int subsampling, bool progressive) {
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int flags = progressive ? TJFLAG_PROGRESSIVE : 0;
    const int status = tjCompress2(handle, image.row(0), image.width(), int(image.stride()),
                                   image.height(), TJPF_RGB, &out, &size, subsampling, 90, flags);
    std::vector<std::uint8_t> bytes;
    if (status == 0)
        bytes.assign(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

struct BandCase {
    const char* what;
    int width, height, subsampling;
};

class JpegBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(JpegBands, GiveThePixelsOfOnePass) {
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the band decoder stands aside";
    const BandCase& c = GetParam();
    const std::vector<std::uint8_t> file =
        turboJpeg(testing::noisy(c.width, c.height), c.subsampling, false);
    ASSERT_FALSE(file.empty());
    const Image onePass = decodeJpeg(file, 0, 0, nullptr, false);
    Image bands(c.width, c.height, 3);
    ASSERT_TRUE(decodeJpegInBands(file, bands));
    EXPECT_EQ(testing::maxDifference(bands, onePass), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, JpegBands,
                         ::testing::Values(BandCase{"Subsampled420", 2400, 1800, TJSAMP_420},
                                           BandCase{"Full444", 2400, 1800, TJSAMP_444},
                                           BandCase{"OddHeight422", 2404, 1803, TJSAMP_422}),
                         [](const auto& param) { return std::string(param.param.what); });

TEST(JpegBands, AFileCutShortKeepsWhatItHoldsOrFails) {
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the band decoder stands aside";
    std::vector<std::uint8_t> file = turboJpeg(testing::noisy(2400, 1800), TJSAMP_420, false);
    file.resize(file.size() * 6 / 10);
    Image kept(2400, 1800, 3);
    bool truncated = false;
    EXPECT_TRUE(decodeJpegInBands(file, kept, &truncated));
    EXPECT_TRUE(truncated);
    // The top rows come from data that is there, and match a one-pass decode of it.
    bool onePassTruncated = false;
    const Image onePass = decodeJpeg(file, 0, 0, &onePassTruncated, false);
    for (int y = 0; y < 200; ++y)
        ASSERT_EQ(std::memcmp(kept.row(y), onePass.row(y), 2400 * 3), 0) << "row " << y;
    Image failed(2400, 1800, 3);
    EXPECT_THROW(decodeJpegInBands(file, failed), ImagingError);
}

TEST(JpegBands, ProgressiveAndSmallFilesAreLeftToOnePass) {
    Image image(2400, 1800, 3);
    EXPECT_FALSE(decodeJpegInBands(turboJpeg(testing::noisy(2400, 1800), TJSAMP_420, true), image));
    Image small(800, 600, 3);
    EXPECT_FALSE(decodeJpegInBands(turboJpeg(testing::noisy(800, 600), TJSAMP_420, false), small));
}

} // namespace
} // namespace vistorn::imaging
