// The animation decoder's dealings with files: delays and loop counts as stored, damaged
// and cut-short files, stills that are no animation, rewinding, the pixel limit and memory.
#include "AnimationFixtures.h"
#include "FixtureImages.h"
#include "imaging/Animation.h"
#include "imaging/ImageSaver.h"
#include "imaging/ImagingError.h"
#include "imaging/Limits.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <zlib.h>

namespace vistorn::imaging {
namespace {

using testing::MiB;

using testing::ApngAnimation;
using testing::ApngFrame;
using testing::ApngPixels;
using testing::decodeAll;
using testing::GifAnimation;
using testing::GifFrame;
using testing::gifFrame;
using testing::kPalette;
using testing::Rgb;
using testing::Rgba;
using testing::solid;
using testing::WebpAnimation;
using testing::WebpFrame;
using Bytes = std::vector<std::uint8_t>;

// Three opaque colours, red, green and blue; the tests pick one by frame number, or by a delay
// numerator taken modulo 3.
constexpr Rgba kColours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};

// Three 16 × 16 frames of busy patterns, so that each holds a fair amount of data.
GifAnimation threeFrameGif() {
    // A 16 × 16 screen with the shared palette and a loop count of 0, which the decoder reports as
    // repeating forever.
    GifAnimation gif{16, 16, kPalette, 0, {}};
    for (int i = 0; i < 3; ++i) {
        GifFrame frame = gifFrame(0, 0, 16, 16, 0);
        for (int p = 0; p < 256; ++p)
            frame.indices[std::size_t(p)] = std::uint8_t((p * (i + 3) + p / 16 * 7) % 4);
        // Ten hundredths of a second, which the decoder reports as 100 ms.
        frame.delayCs = 10;
        gif.frames.push_back(frame);
    }
    return gif;
}

// The byte casts wrap every channel modulo 256, so each seed shifts the whole pattern and no two
// frames match.
Image busy(int seed) {
    Image picture(16, 16, 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = picture.pixel(x, y);
            p[0] = std::uint8_t((x * 37 + y * 11 + seed * 50) * 7);
            p[1] = std::uint8_t((x * y + seed) * 13);
            p[2] = std::uint8_t(x * 16 + seed);
            p[3] = 255;
        }
    return picture;
}

WebpAnimation threeFrameWebp() {
    WebpAnimation webp{16, 16, 0, {}};
    for (int i = 0; i < 3; ++i)
        webp.frames.push_back({0, 0, busy(i), 100, false, false});
    return webp;
}

ApngAnimation threeFrameApng() {
    // An empty default picture makes the writer store the first frame as the PNG's own image; each
    // frame lasts 1/10 s.
    ApngAnimation apng{16, 16, 0, ApngPixels::Rgba8, {}, {}};
    for (int i = 0; i < 3; ++i)
        apng.frames.push_back({0, 0, busy(i), 1, 10, 0, 0});
    return apng;
}

// Where the `n`th occurrence (from 0) of `text` starts in the file.
std::size_t findNth(const Bytes& bytes, const std::string& text, int n) {
    auto at = bytes.begin();
    for (int i = 0;; ++i, ++at) {
        // Each search starts one byte past the previous match, so overlapping matches count too;
        // with fewer than n + 1 matches the result is the file size.
        at = std::search(at, bytes.end(), text.begin(), text.end());
        if (at == bytes.end() || i == n)
            return std::size_t(at - bytes.begin());
    }
}

// The APNG with its third frame's control chunk numbered 99, its checksum made to match.
Bytes resequenced(Bytes apng) {
    // Index 2 is the third fcTL, the third frame's control chunk; type is where its four type
    // letters start.
    const std::size_t type = findNth(apng, "fcTL", 2);
    // The chunk data starts after the type and opens with a big-endian sequence number, so this
    // replaces its low byte.
    apng[type + 4 + 3] = 99;
    // A PNG checksum covers the type and data but not the length; fcTL data is 26 bytes, so 30
    // bytes are summed.
    const auto crc = std::uint32_t(crc32(0, apng.data() + type, 4 + 26));
    // Written big-endian right after the data, so only the sequence number is wrong, not the
    // checksum.
    for (int i = 0; i < 4; ++i)
        apng[type + 4 + 26 + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
    return apng;
}

// Stored delays of 0, 10 and 19 ms are all shown as 100; from 20 ms on the stored value is kept.
TEST(Animation, ShownDelayCountsAnythingUnder20MsAs100) {
    for (const auto& [stored, shown] :
         {std::pair{0, 100}, {10, 100}, {19, 100}, {20, 20}, {70, 70}, {5000, 5000}})
        EXPECT_EQ(shownDelayMs(stored), shown) << stored;
}

TEST(Animation, ReadsDelaysAndLoopCountsAsStored) {
    // Four 4 × 4 frames stored with 0, 1, 5 and 250 hundredths, each filled with palette index
    // delay % 3; a negative loop writes no loop extension.
    const auto gif = [](int loop) {
        GifAnimation animation{4, 4, kPalette, loop, {}};
        for (int delay : {0, 1, 5, 250}) {
            animation.frames.push_back(gifFrame(0, 0, 4, 4, std::uint8_t(delay % 3)));
            animation.frames.back().delayCs = delay;
        }
        return testing::writeGif(animation);
    };
    // Durations are 15 × (i + 1)², giving 15, 60 and 135 ms; 15 stays under 20 because stored
    // delays are read, not shown ones.
    const auto webp = [](int loop) {
        WebpAnimation animation{4, 4, loop, {}};
        for (int i = 0; i < 3; ++i)
            animation.frames.push_back(
                {0, 0, solid(4, 4, kColours[i]), 15 * (i + 1) * (i + 1), true, false});
        return testing::writeWebp(animation);
    };
    const auto apng = [](int plays) {
        ApngAnimation animation{4, 4, plays, ApngPixels::Rgba8, {}, {}};
        // Delays are fractions of a second: 1/3 gives 333 ms truncated, 5/0 counts the denominator
        // as 100 for 50 ms, 0/1 gives 0 and 3/1000 gives 3.
        for (const auto& [numerator, denominator] : {std::pair{1, 3}, {5, 0}, {0, 1}, {3, 1000}})
            animation.frames.push_back(
                {0, 0, solid(4, 4, kColours[numerator % 3]), numerator, denominator, 0, 0});
        return testing::writeApng(animation);
    };
    const struct {
        const char* name;
        Bytes bytes;
        int loopCount;
        std::vector<int> delays;
    } cases[] = {
        {"GIF without a loop extension plays once", gif(-1), 1, {0, 10, 50, 2500}},
        {"GIF repeating forever", gif(0), 0, {0, 10, 50, 2500}},
        {"GIF repeating twice after the first play", gif(2), 3, {0, 10, 50, 2500}},
        {"WebP forever", webp(0), 0, {15, 60, 135}},
        {"WebP three plays", webp(3), 3, {15, 60, 135}},
        {"WebP from the animation encoder",
         testing::encodeWebp(
             {solid(8, 8, kColours[0]), solid(8, 8, kColours[1]), solid(8, 8, kColours[2])},
             {40, 80, 120}, 5),
         5,
         {40, 80, 120}},
        {"APNG forever, a zero denominator meaning hundredths", apng(0), 0, {333, 50, 0, 3}},
        {"APNG twice", apng(2), 2, {333, 50, 0, 3}},
    };
    for (const auto& c : cases) {
        auto decoder = AnimationDecoder::open(c.bytes);
        ASSERT_TRUE(decoder) << c.name;
        // A GIF stores repeats after the first play, so 2 reads as 3 plays and a missing extension
        // as 1; WebP and APNG counts come back unchanged.
        EXPECT_EQ(decoder->loopCount(), c.loopCount) << c.name;
        EXPECT_EQ(decoder->frameCount(), int(c.delays.size())) << c.name;
        const auto decoded = decodeAll(*decoder);
        EXPECT_EQ(decoded.delays, c.delays) << c.name;
        EXPECT_EQ(decoded.indices.size(), c.delays.size()) << c.name;
        // Frames are numbered from 0 in file order, even the two APNG frames that share one
        // colour.
        for (std::size_t i = 0; i < decoded.indices.size(); ++i)
            EXPECT_EQ(decoded.indices[i], int(i)) << c.name;
        // An empty note means the decoder met nothing wrong.
        EXPECT_EQ(decoded.note, "") << c.name;
    }
}

// A damaged or cut-short frame ends the animation on the last good frame with a note; a
// damaged first frame leaves no frame at all. The frames before are those of the whole file.
TEST(Animation, DamagedOrCutShortFilesEndOnTheLastGoodFrame) {
    // The intact files, whose decoded frames are the reference for the broken copies.
    const Bytes gif = testing::writeGif(threeFrameGif());
    const Bytes webp = testing::writeWebp(threeFrameWebp());
    const Bytes apng = testing::writeApng(threeFrameApng());

    // Each GIF frame is a control extension (8 bytes), an image descriptor (10 bytes) and
    // then the LZW code size, which must not exceed 8.
    const auto gifWithBadCodeSize = [&](int frame) {
        // The head repeats the same animation's first frames, so its bytes match the full file up
        // to its trailer.
        GifAnimation head = threeFrameGif();
        head.frames.resize(std::size_t(frame));
        Bytes bytes = gif;
        // The head's size less its trailer is where that frame starts in the full file; 18 bytes
        // further is the LZW code size, and 12 exceeds 8.
        bytes[testing::writeGif(head).size() - 1 + 18] = 12; // the head's trailer is dropped
        return bytes;
    };
    const auto gifWithHugeFrame = [&] {
        GifAnimation head = threeFrameGif();
        head.frames.resize(1);
        Bytes bytes = gif;
        // The second frame's start plus its 8-byte control extension is its image descriptor.
        const std::size_t descriptor = testing::writeGif(head).size() - 1 + 8;
        // The separator and two 16-bit positions take 5 bytes; the next four are width and height,
        // both little-endian.
        std::fill_n(bytes.begin() + std::ptrdiff_t(descriptor) + 5, 4, 0xFF); // 65535 × 65535
        return bytes;
    };
    // find_end on this finds the last fdAT type; 4 bytes before it is that chunk's length, so the
    // cut below ends just ahead of the last data chunk.
    const std::string fdAT = "fdAT";
    const auto cut = [](Bytes bytes, std::size_t fromEnd) {
        bytes.resize(bytes.size() - fromEnd);
        return bytes;
    };
    const auto flipped = [](Bytes bytes, std::size_t at) {
        // XOR with 0x5A always changes the byte.
        bytes[at] ^= 0x5A;
        return bytes;
    };
    // The second frame's picture data: past its ANMF header, its VP8L header and signature.
    Bytes webpDamaged = webp;
    // ANMF type and size take 8 bytes, its frame header 16, the VP8L type and size 8, then 5 for
    // the signature and VP8L header.
    const std::size_t vp8l = findNth(webp, "ANMF", 1) + 8 + 16 + 8 + 5;
    // Filling only up to the third ANMF keeps every chunk size right, so just the second frame's
    // picture data is damaged.
    std::fill(webpDamaged.begin() + std::ptrdiff_t(vp8l),
              webpDamaged.begin() + std::ptrdiff_t(findNth(webp, "ANMF", 2)), 0xFF);

    // The APNG end chunk takes 12 bytes, so cutting 12 drops just it, while 17 also ends inside
    // the last data chunk's checksum. The first fdAT belongs to frame 2, as frame 1 is stored as
    // IDAT; 8 bytes past its type skips the sequence number into compressed data.
    const struct {
        const char* name;
        Bytes intact;
        Bytes broken;
        // Frames counted when the file is opened: a frame the file ends inside is left out, a
        // damaged one is still counted.
        int frameCount;
        // Frames decoded before the decoder stops.
        int goodFrames;
        std::string note;
    } cases[] = {
        {"GIF cut inside its last frame", gif, cut(gif, 20), 2, 2,
         "Frame 3 is missing: the file ends inside it."},
        {"GIF without its trailer, as many writers leave it", gif, cut(gif, 1), 3, 3, ""},
        {"GIF with a damaged second frame", gif, gifWithBadCodeSize(1), 3, 1,
         "Frame 2 is damaged: "},
        {"GIF with a damaged first frame", gif, gifWithBadCodeSize(0), 3, 0,
         "Frame 1 is damaged: "},
        {"GIF frame of 65535 × 65535 pixels", gif, gifWithHugeFrame(), 3, 1,
         "Frame 2 is damaged: It declares more pixels than the limit allows."},
        {"WebP cut inside its last frame", webp, cut(webp, 10), 2, 2,
         "Frame 3 is missing: the file ends inside it."},
        {"WebP with a damaged second frame", webp, webpDamaged, 3, 1, "Frame 2 is damaged: "},
        {"APNG cut inside its last frame", apng, cut(apng, 12 + 5), 2, 2,
         "Frame 3 is missing: the file ends inside it."},
        {"APNG without its end chunk", apng, cut(apng, 12), 3, 3, ""},
        {"APNG cut inside its last frame's control chunk", apng,
         Bytes(apng.begin(), apng.begin() + std::ptrdiff_t(findNth(apng, "fcTL", 2) + 10)), 2, 2,
         "Frame 3 is missing: the file ends inside it."},
        {"APNG cut between its last frame's data chunks", apng,
         Bytes(apng.begin(), std::find_end(apng.begin(), apng.end(), fdAT.begin(), fdAT.end()) - 4),
         3, 2, "Frame 3 is damaged: The PNG decoder stopped: "},
        {"APNG whose second frame fails its checksum", apng,
         flipped(apng, findNth(apng, "fdAT", 0) + 4 + 4), 3, 1,
         "Frame 2 is damaged: A chunk's checksum does not match its data."},
        {"APNG whose third frame is out of sequence", apng, resequenced(apng), 3, 2,
         "Frame 3 is damaged: Its chunks are out of order."},
    };
    for (const auto& c : cases) {
        auto whole = AnimationDecoder::open(c.intact);
        auto decoder = AnimationDecoder::open(c.broken);
        ASSERT_TRUE(whole && decoder) << c.name;
        EXPECT_EQ(decoder->frameCount(), c.frameCount) << c.name;
        const auto expected = decodeAll(*whole);
        const auto decoded = decodeAll(*decoder);
        // The note is printed on failure, to show why decoding stopped where it did.
        ASSERT_EQ(int(decoded.frames.size()), c.goodFrames) << c.name << ": " << decoded.note;
        // Damage notes end with the decoder's own message, so a non-empty expected note is
        // compared as a prefix only.
        if (c.note.empty())
            EXPECT_EQ(decoded.note, "") << c.name;
        else
            EXPECT_EQ(decoded.note.substr(0, c.note.size()), c.note) << c.name;
        // Frames before the damage must equal the intact file's frames pixel for pixel.
        for (int i = 0; i < c.goodFrames; ++i)
            EXPECT_TRUE(decoded.frames[std::size_t(i)].samePixels(expected.frames[std::size_t(i)]))
                << c.name << ", frame " << i;
        AnimationFrame frame;
        // Once decoding has stopped, further calls keep returning false.
        EXPECT_FALSE(decoder->next(frame)) << c.name << ": the end stays the end";
    }
}

TEST(Animation, StillsAndOtherFilesAreNoAnimation) {
    const Image picture = solid(8, 8, kColours[0]);
    // One frame with a loop extension: a loop count alone makes no animation.
    GifAnimation oneFrame{8, 8, kPalette, 0, {gifFrame(0, 0, 8, 8, 1)}};
    GifAnimation firstOfTwo = threeFrameGif();
    // A one-frame GIF; dropping its last byte below removes its trailer.
    const Bytes cutAfterFirst = [&] {
        firstOfTwo.frames.resize(1);
        return testing::writeGif(firstOfTwo);
    }();
    // A single APNG frame, written as the PNG's IDAT image.
    const ApngAnimation oneFrameApng{
        8, 8, 0, ApngPixels::Rgba8, {}, {{0, 0, picture, 1, 10, 0, 0}}};
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"GIF of one frame with a loop extension", testing::writeGif(oneFrame)},
        {"GIF of one frame without the trailer",
         Bytes(cutAfterFirst.begin(), cutAfterFirst.end() - 1)},
        {"still PNG", encodeImage(picture, "png")},
        {"still WebP", encodeImage(picture, "webp")},
        {"still GIF", encodeImage(picture, "gif")},
        {"APNG of one frame", testing::writeApng(oneFrameApng)},
        {"JPEG", encodeImage(picture, "jpg")},
        {"nothing", {}},
        {"a GIF signature only", {'G', 'I', 'F', '8', '9', 'a'}},
    };
    // For anything that is not a multi-frame animation, open returns an empty result rather than
    // throwing, even for no bytes or a bare signature.
    for (const auto& c : cases)
        EXPECT_FALSE(AnimationDecoder::open(c.bytes)) << c.name;

    testing::TempDir dir;
    testing::writeBytes(dir.file("still.png"), encodeImage(picture, "png"));
    // The path overload treats a still file the same way.
    EXPECT_FALSE(AnimationDecoder::open(dir.file("still.png")));
    // An unreadable file is an error, not "no animation"; ADD_FAILURE catches open returning
    // instead of throwing.
    try {
        AnimationDecoder::open(dir.file("missing.gif"));
        ADD_FAILURE() << "a missing file opened";
    } catch (const ImagingError& error) {
        EXPECT_EQ(error.kind(), ImagingError::Kind::CannotOpen);
    }
}

// Rewinding starts again from a transparent canvas, also after a damaged end.
TEST(Animation, RewindGivesTheSameFramesAgain) {
    const Bytes gif = testing::writeGif(threeFrameGif());
    const Bytes webp = testing::writeWebp(threeFrameWebp());
    const Bytes apng = testing::writeApng(threeFrameApng());
    // The fourth input is the GIF cut 20 bytes short, so its first pass ends with a note.
    for (const Bytes& bytes : {gif, webp, apng, Bytes(gif.begin(), gif.end() - 20)}) {
        auto decoder = AnimationDecoder::open(bytes);
        ASSERT_TRUE(decoder);
        const auto first = decodeAll(*decoder);
        decoder->rewind();
        // Rewinding clears the note left by the first pass.
        EXPECT_EQ(decoder->note(), "");
        AnimationFrame frame;
        // One frame is decoded so that the next rewind happens in the middle of the animation.
        ASSERT_TRUE(decoder->next(frame));
        decoder->rewind();
        const auto again = decodeAll(*decoder);
        ASSERT_EQ(again.frames.size(), first.frames.size());
        for (std::size_t i = 0; i < first.frames.size(); ++i)
            EXPECT_TRUE(again.frames[i].samePixels(first.frames[i])) << "frame " << i;
        EXPECT_EQ(again.delays, first.delays);
        // The same note comes back when the second pass reaches the same damage.
        EXPECT_EQ(again.note, first.note);
    }
}

TEST(Animation, ACanvasOverThePixelLimitIsRefusedBeforeDecoding) {
    // Puts the process-wide limit back on every exit from the test, so later tests see the usual
    // limit.
    struct RestoreLimit {
        std::uint64_t limit = pixelLimit();
        ~RestoreLimit() { setPixelLimit(limit); }
    } restore;
    const Bytes files[] = {testing::writeGif(threeFrameGif()), testing::writeWebp(threeFrameWebp()),
                           testing::writeApng(threeFrameApng())};
    // 255 pixels, one fewer than each 16 × 16 canvas.
    setPixelLimit(16 * 16 - 1);
    for (const Bytes& bytes : files) {
        // open must throw TooLarge; returning at all, even an empty result, fails the test.
        try {
            AnimationDecoder::open(bytes);
            ADD_FAILURE() << "a canvas over the limit opened";
        } catch (const ImagingError& error) {
            EXPECT_EQ(error.kind(), ImagingError::Kind::TooLarge);
        }
    }
}

// Decoding a long animation holds one canvas and what the next frame needs, not the frames:
// 60 frames of 400 × 400 would take 38 MB.
TEST(Animation, ALongAnimationCostsMemoryLikeOneFrame) {
    GifAnimation gif{400, 400, kPalette, 0, {}};
    for (int i = 0; i < 60; ++i) {
        // Each frame covers the 400 × 400 screen with index i % 4 plus a 100 × 100 square of the
        // next index at (i, i), so no two frames match.
        GifFrame frame = gifFrame(0, 0, 400, 400, std::uint8_t(i % 4), std::uint8_t((i + 1) % 4),
                                  {i, i, 100, 100});
        // GIF disposal 3 restores the canvas from before the frame and 1 leaves it; alternating
        // them makes the decoder keep a saved canvas for every even frame.
        frame.disposal = i % 2 == 0 ? 3 : 1;
        gif.frames.push_back(frame);
    }
    // Opened before the measurement starts, so only decoding counts toward the rise.
    auto decoder = AnimationDecoder::open(testing::writeGif(gif));
    ASSERT_TRUE(decoder);
    // resetPeakMemory returns false where the peak cannot be read, and the test is skipped then.
    if (!testing::resetPeakMemory())
        GTEST_SKIP() << "the peak memory of this process cannot be measured here";
    const std::uint64_t before = testing::residentBytes();
    AnimationFrame frame;
    int frames = 0;
    while (decoder->next(frame))
        ++frames;
    // One 400 × 400 RGBA canvas is 640,000 bytes, and 60 of them about 38 MB; 8 MiB leaves room
    // for a few canvases, not all frames.
    const std::uint64_t rise = testing::peakResidentBytes() - before;
    // The note is printed on failure to show why fewer frames came out.
    EXPECT_EQ(frames, 60) << decoder->note();
    EXPECT_LT(rise, 8 * MiB) << "rose by " << rise / MiB << " MB";
}

} // namespace
} // namespace vistorn::imaging
