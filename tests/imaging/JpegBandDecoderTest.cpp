// A large JPEG decoded in two bands on two threads, or resampled on one thread while another
// decodes it, gives exactly the pixels of one pass.
#include "imaging/JpegBandDecoder.h"

#include "FixtureImages.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegCodec.h"
#include "imaging/Resampler.h"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>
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

struct ResampledCase {
    const char* what;
    int subsampling;
    bool progressive;
    int scaleDenom; // the DCT scale 1 / scaleDenom that still covers the size below
    int toWidth, toHeight;
};

class DecodeWhileResampling : public ::testing::TestWithParam<ResampledCase> {};

TEST_P(DecodeWhileResampling, GivesThePixelsOfDecodingFirst) {
    const ResampledCase& c = GetParam();
    const std::vector<std::uint8_t> file =
        turboJpeg(testing::noisy(2400, 1800), c.subsampling, c.progressive);
    ASSERT_FALSE(file.empty());
    const Image first = decodeJpeg(file, c.toWidth, c.toHeight, nullptr, false);
    ASSERT_EQ(first.width(), 2400 / c.scaleDenom);
    const Image expected = resampleSeparable(first.rows(), c.toWidth, c.toHeight, Filter::Lanczos3);

    Image decoded(first.width(), first.height(), first.channels());
    const std::optional<Image> resampled = decodeJpegWhileResampling(
        file, 1, c.scaleDenom, decoded, c.toWidth, c.toHeight, Filter::Lanczos3, nullptr);
    ASSERT_TRUE(resampled);
    EXPECT_EQ(testing::maxDifference(decoded, first), 0);
    EXPECT_EQ(testing::maxDifference(*resampled, expected), 0);
    // The codec's own entry takes this path for a reduction this large.
    const Image viaCodec = decodeJpegResampled(file, c.toWidth, c.toHeight, Filter::Lanczos3);
    EXPECT_EQ(testing::maxDifference(viaCodec, expected), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DecodeWhileResampling,
    ::testing::Values(ResampledCase{"HalfSize420", TJSAMP_420, false, 2, 1000, 750},
                      ResampledCase{"QuarterSize444", TJSAMP_444, false, 4, 560, 420},
                      ResampledCase{"Grey", TJSAMP_GRAY, false, 2, 1000, 750},
                      ResampledCase{"Progressive", TJSAMP_420, true, 2, 1000, 750}),
    [](const auto& param) { return std::string(param.param.what); });

// A noisy 2400 × 1800 JPEG cut to `tenths` of its length.
std::vector<std::uint8_t> cutNoisyJpeg(int tenths) {
    std::vector<std::uint8_t> file = turboJpeg(testing::noisy(2400, 1800), TJSAMP_420, false);
    file.resize(file.size() * std::size_t(tenths) / 10);
    return file;
}

// A decode-and-resample at 1/2 to 1000 × 750 of a cut file: without `truncated` it fails
// with the decoder's reason; with it the picture is kept and flagged. Gives what it kept.
template <typename Decode>
std::optional<Image> expectCutFileFailsOrIsKept(const std::vector<std::uint8_t>& file,
                                                Image& decoded, Decode decode) {
    try {
        decode(file, 1, 2, decoded, 1000, 750, Filter::Lanczos3, nullptr);
        ADD_FAILURE() << "a cut file decoded without a word";
    } catch (const ImagingError& error) {
        EXPECT_NE(std::string(error.what()).find("Premature end"), std::string::npos)
            << error.what();
    }
    bool truncated = false;
    std::optional<Image> kept =
        decode(file, 1, 2, decoded, 1000, 750, Filter::Lanczos3, &truncated);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(truncated);
    return kept;
}

// A file cut short: the decoder stops early and the resampler waiting for its rows must hear
// of it, fail with the decoder's reason, or, when a cut file is welcome, get every row.
TEST(DecodeWhileResampling, AFileCutShortFailsOrDecodesToItsEnd) {
    const std::vector<std::uint8_t> file = cutNoisyJpeg(6);
    Image decoded(1200, 900, 3);
    expectCutFileFailsOrIsKept(file, decoded, decodeJpegWhileResampling);
    bool onePassTruncated = false;
    const Image onePass = decodeJpeg(file, 1000, 750, &onePassTruncated, false);
    EXPECT_TRUE(onePassTruncated);
    EXPECT_EQ(testing::maxDifference(decoded, onePass), 0);
}

struct InBandsCase {
    const char* what;
    int width, height, subsampling;
    int scaleNum, scaleDenom; // the smallest DCT scale that still covers the size below
    int toWidth, toHeight;
};

class ResampledInBands : public ::testing::TestWithParam<InBandsCase> {};

// Each thread decodes and resamples a band; the picture must be the one of decoding first
// and resampling after, byte for byte, at the scales whose rows of blocks are not 16 high.
TEST_P(ResampledInBands, GiveThePixelsOfDecodingFirst) {
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the band decoder stands aside";
    const InBandsCase& c = GetParam();
    const std::vector<std::uint8_t> file =
        turboJpeg(testing::noisy(c.width, c.height), c.subsampling, false);
    ASSERT_FALSE(file.empty());
    const Image first = decodeJpeg(file, c.toWidth, c.toHeight, nullptr, false);
    ASSERT_EQ(first.width(), (c.width * c.scaleNum + c.scaleDenom - 1) / c.scaleDenom);
    const Image expected = resampleSeparable(first.rows(), c.toWidth, c.toHeight, Filter::Lanczos3);

    Image decoded(first.width(), first.height(), first.channels());
    const std::optional<Image> resampled = decodeJpegResampledInBands(
        file, c.scaleNum, c.scaleDenom, decoded, c.toWidth, c.toHeight, Filter::Lanczos3, nullptr);
    ASSERT_TRUE(resampled);
    EXPECT_EQ(testing::maxDifference(decoded, first), 0);
    EXPECT_EQ(testing::maxDifference(*resampled, expected), 0);
    const Image viaCodec =
        decodeJpegResampled(file, c.toWidth, c.toHeight, Filter::Lanczos3, nullptr, true, true);
    EXPECT_EQ(testing::maxDifference(viaCodec, expected), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ResampledInBands,
    ::testing::Values(InBandsCase{"ThreeEighths420", 3200, 2400, TJSAMP_420, 3, 8, 1191, 893},
                      InBandsCase{"ThreeEighthsOdd422", 3204, 2403, TJSAMP_422, 3, 8, 1100, 820},
                      InBandsCase{"Quarter444", 4000, 3000, TJSAMP_444, 1, 4, 990, 740},
                      InBandsCase{"HalfGrey", 2400, 1800, TJSAMP_GRAY, 1, 2, 1000, 750}),
    [](const auto& param) { return std::string(param.param.what); });

TEST(ResampledInBands, AProgressiveFileIsLeftToOneDecodingThread) {
    const std::vector<std::uint8_t> file = turboJpeg(testing::noisy(2400, 1800), TJSAMP_420, true);
    Image decoded(1200, 900, 3);
    EXPECT_FALSE(
        decodeJpegResampledInBands(file, 1, 2, decoded, 1000, 750, Filter::Lanczos3, nullptr));
}

// Cut inside the upper band: the lower band's thread reads past the end before its own rows.
// Without leave the decode fails with the decoder's reason; with it every row is there, and
// the top ones are those of a one-pass decode.
TEST(ResampledInBands, AFileCutShortFailsOrDecodesToItsEnd) {
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the band decoder stands aside";
    const std::vector<std::uint8_t> file = cutNoisyJpeg(4);
    Image decoded(1200, 900, 3);
    const std::optional<Image> kept =
        expectCutFileFailsOrIsKept(file, decoded, decodeJpegResampledInBands);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->width(), 1000);
    bool onePassTruncated = false;
    const Image onePass = decodeJpeg(file, 1000, 750, &onePassTruncated, false);
    for (int y = 0; y < 200; ++y)
        ASSERT_EQ(std::memcmp(decoded.row(y), onePass.row(y), 1200 * 3), 0) << "row " << y;
}

} // namespace
} // namespace vistorn::imaging
