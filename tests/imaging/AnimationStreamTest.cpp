// The animation decoder reading a file as it plays: the memory a long file costs, a file cut
// while it plays, rewinding; and the colour profile its frames carry.
#include "AnimationFixtures.h"
#include "ColourFixtures.h"
#include "FixtureImages.h"
#include "imaging/Animation.h"
#include "imaging/DisplayColour.h"
#include "imaging/ImageLoader.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <webp/mux.h>
#include <zlib.h>

namespace vistorn::imaging {
namespace {

using testing::ApngAnimation;
using testing::ApngPixels;
using testing::decodeAll;
using testing::GifAnimation;
using testing::GifFrame;
using testing::MiB;
using testing::putBe32;
using Bytes = std::vector<std::uint8_t>;

// Noise, which neither LZW nor deflate can shrink: a file of many bytes for its pixels.
GifAnimation noisyGifHead(int side) {
    std::vector<testing::Rgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back({std::uint8_t(i), std::uint8_t(i * 3), std::uint8_t(255 - i)});
    return {side, side, palette, 0, {}};
}

GifFrame noisyGifFrame(int side, int seed) {
    std::minstd_rand random(unsigned(seed + 1));
    GifFrame frame = testing::gifFrame(0, 0, side, side, 0);
    for (auto& index : frame.indices)
        index = std::uint8_t(random() >> 7);
    frame.delayCs = 4;
    return frame;
}

Image noisyPicture(int side, int seed) {
    std::minstd_rand random(unsigned(seed + 1));
    Image picture(side, side, 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::uint8_t* p = picture.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t(random() >> 7);
            p[3] = 255;
        }
    return picture;
}

Bytes noisyGif(int side, int frames) {
    return testing::writeGif(noisyGifHead(side), frames,
                             [side](int i) { return noisyGifFrame(side, i); });
}

Bytes noisyApng(int side, int frames) {
    ApngAnimation apng{side, side, 0, ApngPixels::Rgba8, {}, {}};
    for (int i = 0; i < frames; ++i)
        apng.frames.push_back({0, 0, noisyPicture(side, i), 1, 25, 0, 0});
    apng.chunkBytes = 8192;
    return testing::writeApng(apng);
}

// Opening and playing a long file holds the canvas, the frame given out and the frame being
// decoded, not the file: 33 MB of GIF or APNG of 600 × 600 frames.
TEST(AnimationStream, ALongFileIsReadAsItPlaysNotHeld) {
    testing::TempDir dir;
    const struct {
        const char* name;
        Bytes (*make)(int, int);
        int frames;
    } cases[] = {{"long.gif", noisyGif, 70}, {"long.png", noisyApng, 28}};
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        testing::writeBytes(path, c.make(600, c.frames));
        const std::uint64_t fileSize = std::filesystem::file_size(path);
        ASSERT_GT(fileSize, 30 * MiB) << c.name;
        if (!testing::resetPeakMemory())
            GTEST_SKIP() << "the peak memory of this process cannot be measured here";
        const std::uint64_t before = testing::residentBytes();
        auto decoder = AnimationDecoder::open(path);
        ASSERT_TRUE(decoder) << c.name;
        EXPECT_EQ(decoder->frameCount(), c.frames) << c.name;
        AnimationFrame frame;
        int frames = 0;
        while (decoder->next(frame))
            ++frames;
        const std::uint64_t rise = testing::peakResidentBytes() - before;
        EXPECT_EQ(frames, c.frames) << c.name << ": " << decoder->note();
        // Four frames' worth of pixels is 5.8 MB; the file is 33 MB.
        EXPECT_LT(rise, 12 * MiB) << c.name << " rose by " << rise / MiB << " MB for a file of "
                                  << fileSize / MiB << " MB";
    }
}

// The still decode of a long animated GIF, which the viewer shows before it plays, is its
// first frame, read without holding the file.
TEST(AnimationStream, TheStillDecodeOfALongGifIsItsFirstFrameNotTheFile) {
    testing::TempDir dir;
    const std::string path = dir.file("long.gif");
    testing::writeBytes(path, noisyGif(600, 70));
    if (!testing::resetPeakMemory())
        GTEST_SKIP() << "the peak memory of this process cannot be measured here";
    const std::uint64_t before = testing::residentBytes();
    const Image still = loadImage(path);
    const std::uint64_t rise = testing::peakResidentBytes() - before;
    EXPECT_LT(rise, 12 * MiB) << "rose by " << rise / MiB << " MB";
    auto decoder = AnimationDecoder::open(path);
    AnimationFrame first;
    ASSERT_TRUE(decoder && decoder->next(first));
    EXPECT_TRUE(still.samePixels(first.canvas));
    EXPECT_EQ(still.sourceDepth(), 8);
}

// Read from the file, the frames are those of the same bytes in memory, again after a
// rewind; a file cut short while it plays ends on a note, and so does one emptied before a
// rewind.
TEST(AnimationStream, AFileCutWhilePlayingEndsOnANote) {
    testing::TempDir dir;
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {{"cut.gif", noisyGif(200, 8)}, {"cut.png", noisyApng(200, 8)}};
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        testing::writeBytes(path, c.bytes);
        auto inMemory = AnimationDecoder::open(c.bytes);
        auto fromFile = AnimationDecoder::open(path);
        ASSERT_TRUE(inMemory && fromFile) << c.name;
        const auto expected = decodeAll(*inMemory);
        ASSERT_EQ(expected.frames.size(), 8u) << c.name << ": " << expected.note;
        for (int play = 0; play < 2; ++play) {
            const auto decoded = decodeAll(*fromFile);
            ASSERT_EQ(decoded.frames.size(), 8u) << c.name << ", play " << play;
            for (std::size_t i = 0; i < 8; ++i)
                EXPECT_TRUE(decoded.frames[i].samePixels(expected.frames[i]))
                    << c.name << ", play " << play << ", frame " << i;
            EXPECT_EQ(decoded.delays, expected.delays) << c.name;
            fromFile->rewind();
        }

        AnimationFrame frame;
        ASSERT_TRUE(fromFile->next(frame)) << c.name;
        std::filesystem::resize_file(path, c.bytes.size() / 2);
        const auto rest = decodeAll(*fromFile);
        EXPECT_LT(rest.frames.size(), 7u) << c.name;
        EXPECT_NE(rest.note, "") << c.name;
        for (std::size_t i = 0; i < rest.frames.size(); ++i)
            EXPECT_TRUE(rest.frames[i].samePixels(expected.frames[i + 1])) << c.name << ", " << i;

        std::filesystem::resize_file(path, 0);
        fromFile->rewind();
        EXPECT_FALSE(fromFile->next(frame)) << c.name;
        EXPECT_EQ(fromFile->note().substr(0, 15), "Frame 1 is dama") << c.name;
    }
}

Bytes chunk(const char* type, const Bytes& data) {
    Bytes out;
    putBe32(out, std::uint32_t(data.size()));
    for (int i = 0; i < 4; ++i) // not insert(): GCC 12 at -O2 warns of a bound it misreads
        out.push_back(std::uint8_t(type[i]));
    out.insert(out.end(), data.begin(), data.end());
    putBe32(out, std::uint32_t(crc32(0, out.data() + 4, uInt(data.size() + 4))));
    return out;
}

// The APNG with `chunks` put right after its header chunk, where colour chunks belong.
Bytes withChunksAfterHeader(Bytes png, const Bytes& chunks) {
    constexpr std::ptrdiff_t kPastHeader = 8 + 12 + 13;
    png.insert(png.begin() + kPastHeader, chunks.begin(), chunks.end());
    return png;
}

Bytes iccpChunk(const Bytes& profile) {
    Bytes data{'i', 'c', 'c', 0, 0};
    uLongf size = compressBound(uLong(profile.size()));
    Bytes packed(size);
    EXPECT_EQ(compress(packed.data(), &size, profile.data(), uLong(profile.size())), Z_OK);
    data.insert(data.end(), packed.begin(), packed.begin() + std::ptrdiff_t(size));
    return chunk("iCCP", data);
}

Bytes webpWithIccp(const Bytes& webp, const Bytes& profile) {
    const WebPData in{webp.data(), webp.size()};
    WebPMux* mux = WebPMuxCreate(&in, 1);
    EXPECT_TRUE(mux);
    if (!mux)
        return {};
    const WebPData icc{profile.data(), profile.size()};
    EXPECT_EQ(WebPMuxSetChunk(mux, "ICCP", &icc, 1), WEBP_MUX_OK);
    WebPData out{};
    EXPECT_EQ(WebPMuxAssemble(mux, &out), WEBP_MUX_OK);
    Bytes bytes(out.bytes, out.bytes + out.size);
    WebPDataClear(&out);
    WebPMuxDelete(mux);
    return bytes;
}

// Largest difference of the colour channels, whatever each picture's channel count.
int colourDifference(const Image& a, const Image& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(a.pixel(x, y)[c]) - int(b.pixel(x, y)[c])));
    return worst;
}

// Colour management converts each frame from its profile as it converts the still decode
// of the same file.
TEST(AnimationColour, FramesCarryTheProfileTheStillDecoderReads) {
    Image colourful(16, 16, 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = colourful.pixel(x, y);
            p[0] = std::uint8_t(x * 16), p[1] = std::uint8_t(y * 16), p[2] = std::uint8_t(200 - x);
            p[3] = 255;
        }
    ApngAnimation apngFrames{16, 16, 0, ApngPixels::Rgba8, {}, {}};
    testing::WebpAnimation webpFrames{16, 16, 0, {}};
    for (int i = 0; i < 2; ++i) {
        apngFrames.frames.push_back({0, 0, colourful, 1, 10, 0, 0});
        webpFrames.frames.push_back({0, 0, colourful, 100, false, false});
    }
    const Bytes apng = testing::writeApng(apngFrames);
    const Bytes adobe = testing::adobeRgbProfile();
    const Bytes linear{0, 1, 0x86, 0xA0}; // gAMA 1.0
    const Bytes srgbIntent{0};
    GifAnimation gif = noisyGifHead(16);
    gif.frames = {noisyGifFrame(16, 0), noisyGifFrame(16, 1)};

    const struct {
        const char* name;
        Bytes bytes;
        bool srgb;
    } cases[] = {
        {"a.png", withChunksAfterHeader(apng, iccpChunk(adobe)), false},
        {"b.png", withChunksAfterHeader(apng, chunk("gAMA", linear)), false},
        {"c.png",
         withChunksAfterHeader(withChunksAfterHeader(apng, chunk("gAMA", linear)),
                               chunk("sRGB", srgbIntent)),
         true},
        {"d.webp", webpWithIccp(testing::writeWebp(webpFrames), adobe), false},
        {"e.gif", testing::writeGif(gif), true},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        testing::writeBytes(path, c.bytes);
        auto decoder = AnimationDecoder::open(path);
        ASSERT_TRUE(decoder) << c.name;
        EXPECT_EQ(isSrgb(decoder->sourceProfile()), c.srgb) << c.name;
        AnimationFrame frame;
        ASSERT_TRUE(decoder->next(frame)) << c.name << ": " << decoder->note();
        EXPECT_EQ(frame.canvas.sourceProfile(), decoder->sourceProfile()) << c.name;
        const Image still = loadImage(path);
        EXPECT_EQ(isSrgb(still.sourceProfile()), c.srgb) << c.name;
        EXPECT_LE(colourDifference(toProfile(frame.canvas, nullptr), toProfile(still, nullptr)), 2)
            << c.name;
    }
}

} // namespace
} // namespace vistorn::imaging
