// The animation decoder's canvases frame by frame: GIF and WebP against the pages libvips
// composes, APNG against canvases stated here.
#include "AnimationFixtures.h"
#include "FixtureImages.h"
#include "imaging/Animation.h"
#include "imaging/ImageSaver.h"
#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/VipsBackend.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vips/vips8>

namespace vistorn::imaging {
namespace {

using testing::ApngAnimation;
using testing::ApngFrame;
using testing::ApngPixels;
using testing::GifAnimation;
using testing::GifFrame;
using testing::gifFrame;
using testing::Hole;
using testing::kPalette;
using testing::Rgb;
using testing::Rgba;
using testing::solid;
using testing::WebpAnimation;
using testing::WebpFrame;
using Bytes = std::vector<std::uint8_t>;

// RGBA colours for expected pixels; kClear is fully transparent.
constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kYellow{255, 255, 0, 255}, kClear{0, 0, 0, 0};

using Decoded = testing::DecodedAnimation;
using testing::decodeAll;

// Uses EXPECT rather than ASSERT because googletest's fatal assertions cannot be used in a
// function that returns a value. Callers ASSERT on the result themselves.
std::unique_ptr<AnimationDecoder> openBytes(const Bytes& bytes) {
    auto decoder = AnimationDecoder::open(bytes);
    EXPECT_TRUE(decoder) << "not taken for an animation";
    return decoder;
}

// Reads four channels, so it only suits RGBA images.
Rgba pixelAt(const Image& image, int x, int y) {
    const std::uint8_t* p = image.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Page `page` of a file as libvips composes it, as RGBA.
Image vipsPage(const std::string& path, int page) {
    // libvips is started before any libvips call is made.
    ensureVipsStarted();
    // The "page" option selects one frame of the animation, as libvips composes it.
    vips::VImage in =
        vips::VImage::new_from_file(path.c_str(), vips::VImage::option()->set("page", page));
    // An RGB page gets an opaque alpha band, so every comparison has four channels.
    if (in.bands() == 3)
        in = in.bandjoin_const({255});
    in = in.cast(VIPS_FORMAT_UCHAR);
    std::size_t size = 0;
    // libvips writes the pixels as one packed buffer, width × 4 bytes per row, which the caller
    // frees with g_free.
    void* memory = in.write_to_memory(&size);
    Image out(in.width(), in.height(), 4);
    // Copied one row at a time through row(y), so the layout of Image does not have to match the
    // packed buffer.
    for (int y = 0; y < out.height(); ++y)
        std::memcpy(out.row(y),
                    static_cast<std::uint8_t*>(memory) + std::size_t(y) * out.width() * 4,
                    std::size_t(out.width()) * 4);
    g_free(memory);
    return out;
}

// Every pixel within `tolerance`; fully transparent pixels match whatever their colour.
void expectSameRgba(const Image& ours, const Image& theirs, int tolerance,
                    const std::string& where) {
    ASSERT_EQ(ours.width(), theirs.width()) << where;
    ASSERT_EQ(ours.height(), theirs.height()) << where;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const std::uint8_t* a = ours.pixel(x, y);
            const std::uint8_t* b = theirs.pixel(x, y);
            // A pixel that is transparent in both images is skipped. If only one is transparent,
            // all four channels are still compared.
            if (a[3] == 0 && b[3] == 0)
                continue;
            for (int c = 0; c < 4; ++c)
                if (std::abs(a[c] - b[c]) > tolerance) {
                    ADD_FAILURE() << where << ": pixel " << x << "," << y << " is " << int(a[0])
                                  << "," << int(a[1]) << "," << int(a[2]) << "," << int(a[3])
                                  << ", expected " << int(b[0]) << "," << int(b[1]) << ","
                                  << int(b[2]) << "," << int(b[3]);
                    // Only the first differing pixel of an image is reported, which keeps a wrong
                    // frame to a single failure.
                    return;
                }
        }
}

// Decodes the file and compares each frame with libvips' page of the same number.
void expectFramesLikeVips(const Bytes& bytes, const std::string& extension, int frames,
                          int tolerance, const std::string& name) {
    // Written to a file because both libvips and this decoder are opened by path here, so both
    // read the same bytes.
    testing::TempDir dir;
    const std::string path = dir.file("animation." + extension);
    testing::writeBytes(path, bytes);
    auto decoder = AnimationDecoder::open(path);
    ASSERT_TRUE(decoder) << name;
    // The count the decoder announces is checked before decoding; the frames decodeAll actually
    // returns are checked separately.
    EXPECT_EQ(decoder->frameCount(), frames) << name;
    const Decoded decoded = decodeAll(*decoder);
    ASSERT_EQ(int(decoded.frames.size()), frames) << name << ": " << decoded.note;
    // An empty note means that the decoder reported no problem while decoding.
    EXPECT_EQ(decoded.note, "") << name;
    for (int i = 0; i < frames; ++i)
        expectSameRgba(decoded.frames[std::size_t(i)], vipsPage(path, i), tolerance,
                       name + ", frame " + std::to_string(i));
}

// Works on a copy, so the frame passed in is left unchanged.
GifFrame interlaced(GifFrame frame) {
    frame.interlaced = true;
    return frame;
}

// Each row in the colour of its number modulo 4: stripes that show whether interlaced rows
// land where they belong.
GifFrame stripedFrame(int x, int y, int width, int height) {
    // Each row gets index row % 4; in a 10-row frame, rows 0, 4 and 8 take index 0. A row put in
    // the wrong place by the interlace order shows up as the wrong colour.
    GifFrame frame = gifFrame(x, y, width, height, 0);
    for (int row = 0; row < height; ++row)
        std::fill_n(frame.indices.begin() + row * width, width, std::uint8_t(row % 4));
    return interlaced(frame);
}

// -1 means the frame has no transparent index; the loop in the test below replaces it with 7.
GifFrame withDisposal(GifFrame frame, int disposal, int transparent = -1) {
    frame.disposal = disposal;
    frame.transparent = transparent;
    return frame;
}

TEST(AnimationGif, ComposesEachFrameAsLibvipsDoes) {
    // Carries a palette of its own with two colours, so the third case checks that a local palette
    // overrides the global one.
    GifFrame local = gifFrame(5, 4, 5, 5, 0, 1, {0, 0, 2, 2});
    local.palette = {{255, 255, 0}, {255, 0, 255}};
    const struct {
        const char* name;
        std::vector<GifFrame> frames;
    } cases[] = {
        {"keep, transparency and a local palette",
         {withDisposal(gifFrame(0, 0, 12, 10, 0), 1),
          withDisposal(gifFrame(2, 2, 6, 5, 1, 3, {1, 1, 2, 2}), 1, 3), local,
          gifFrame(0, 7, 4, 3, 2)}},
        {"restore to background",
         {withDisposal(gifFrame(0, 0, 12, 10, 0), 1), withDisposal(gifFrame(3, 3, 5, 4, 2), 2),
          withDisposal(gifFrame(0, 0, 3, 3, 1), 1)}},
        {"restore to previous",
         {withDisposal(gifFrame(0, 0, 12, 10, 0), 1), withDisposal(gifFrame(1, 1, 6, 6, 1), 1),
          withDisposal(gifFrame(4, 4, 6, 5, 2), 3), gifFrame(0, 0, 2, 2, 3)}},
        {"first frame restored to previous",
         {withDisposal(gifFrame(0, 0, 6, 5, 0), 3), gifFrame(6, 5, 6, 5, 1)}},
        {"interlaced",
         {stripedFrame(0, 0, 12, 10),
          interlaced(withDisposal(gifFrame(1, 1, 9, 7, 2, 3, {2, 1, 3, 4}), 1, 3))}},
        {"frames reaching past the screen are clipped",
         {withDisposal(gifFrame(0, 0, 12, 10, 0), 1),
          withDisposal(gifFrame(8, 6, 8, 8, 2, 1, {1, 1, 2, 2}), 2), gifFrame(30, 30, 4, 4, 1),
          gifFrame(10, 0, 4, 12, 3)}},
    };
    for (const auto& c : cases) {
        // A 12 x 10 screen with the shared palette and background index 0; all cases use the same
        // screen.
        GifAnimation gif{12, 10, kPalette, 0, c.frames};
        // libvips gives RGB when no frame names a transparent index, and fills a frame
        // disposed to background with the background colour unless it names one; browsers
        // clear it. An index no pixel uses keeps the two in step.
        for (GifFrame& frame : gif.frames)
            frame.transparent = frame.transparent < 0 ? 7 : frame.transparent;
        // Tolerance 0: each canvas must match the libvips page byte for byte, apart from pixels
        // transparent in both.
        expectFramesLikeVips(testing::writeGif(gif), "gif", int(c.frames.size()), 0, c.name);
    }
}

// As browsers do, the logical screen grows to take in the first frame, also from 0 × 0;
// later frames are clipped to it.
TEST(AnimationGif, ScreenGrowsToTakeInTheFirstFrame) {
    // The first frame, 8 x 9 at (2, 1), reaches x = 10 and y = 10. A 0 x 0 screen therefore grows
    // to 10 x 10, while a 6 x 12 screen grows only in width, to 10 x 12. The 20 x 20 second frame
    // is clipped and grows nothing.
    for (const auto& [width, height, grownWidth, grownHeight] :
         {std::array{0, 0, 10, 10}, std::array{6, 12, 10, 12}}) {
        GifAnimation gif{
            width, height, kPalette, 0, {gifFrame(2, 1, 8, 9, 0), gifFrame(4, 4, 20, 20, 1)}};
        for (GifFrame& frame : gif.frames)
            frame.transparent = 7;
        const Bytes bytes = testing::writeGif(gif);
        auto decoder = openBytes(bytes);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->width(), grownWidth);
        EXPECT_EQ(decoder->height(), grownHeight);
        expectFramesLikeVips(bytes, "gif", 2, 0,
                             "screen " + std::to_string(width) + "x" + std::to_string(height));
    }
}

// Browsers clear a frame disposed to background, whatever colour the screen names as its
// background and whether or not the frame has a transparent index.
TEST(AnimationGif, DisposalToBackgroundClearsToTransparent) {
    // A red 4 x 4 frame disposed to background, followed by a single green pixel at the origin.
    const GifAnimation gif{
        4, 4, kPalette, 0, {withDisposal(gifFrame(0, 0, 4, 4, 0), 2), gifFrame(0, 0, 1, 1, 1)}};
    auto decoder = openBytes(testing::writeGif(gif));
    ASSERT_TRUE(decoder);
    const Decoded decoded = decodeAll(*decoder);
    ASSERT_EQ(decoded.frames.size(), 2u);
    // Frame 0 shows the first frame as drawn; disposal affects only the canvas the next frame
    // starts from.
    EXPECT_EQ(pixelAt(decoded.frames[0], 3, 3), kRed);
    EXPECT_EQ(pixelAt(decoded.frames[1], 0, 0), kGreen);
    // Frame 1 starts from the cleared canvas, so every pixel outside the new 1 x 1 frame is
    // transparent.
    EXPECT_EQ(pixelAt(decoded.frames[1], 3, 3), kClear);
}

TEST(AnimationWebp, ComposesEachFrameAsLibvipsDoes) {
    // A blue 6 x 6 frame with a hole, which the cases lay over a red background so that the hole
    // shows whether blending was applied.
    const Image holed = solid(6, 6, kBlue, {1, 1, 3, 3});
    const struct {
        const char* name;
        std::vector<WebpFrame> frames;
        // Tolerance 1 allows for rounding when half-transparent blue is blended over red.
        int tolerance;
    } cases[] = {
        {"blending shows the canvas through holes",
         {{0, 0, solid(12, 10, kRed), 100, false, false}, {2, 2, holed, 100, true, false}},
         0},
        {"without blending holes stay transparent",
         {{0, 0, solid(12, 10, kRed), 100, false, false}, {2, 2, holed, 100, false, false}},
         0},
        {"disposal to background",
         {{0, 0, solid(12, 10, kRed), 100, false, false},
          {2, 2, solid(6, 4, kGreen), 100, true, true},
          {8, 6, solid(4, 4, kBlue), 100, true, false}},
         0},
        {"half-transparent blending",
         {{0, 0, solid(12, 10, kRed), 100, false, false},
          {0, 0, solid(6, 6, {0, 0, 255, 128}), 100, true, false}},
         1},
    };
    // Each case becomes a 12 x 10 animation, and each frame is compared with libvips' page of the
    // same number.
    for (const auto& c : cases)
        expectFramesLikeVips(testing::writeWebp({12, 10, 0, c.frames}), "webp",
                             int(c.frames.size()), c.tolerance, c.name);
}

// A rectangle of colour laid on the expected canvas; kClear makes it transparent.
struct Paint {
    // Position and size in canvas pixels; the rectangle must lie inside the canvas.
    int x, y, width, height;
    Rgba colour;
};

Image painted(int width, int height, const std::vector<Paint>& paints) {
    // Paints are laid in order, and later ones overwrite earlier ones. In {red, {2, 1, 4, 3,
    // kBlue}, {2, 1, 2, 1, kRed}}, the 2 x 1 red rectangle is the hole showing through the blue.
    Image canvas(width, height, 4);
    for (const Paint& p : paints)
        for (int y = p.y; y < p.y + p.height; ++y)
            for (int x = p.x; x < p.x + p.width; ++x)
                std::memcpy(canvas.pixel(x, y), p.colour.data(), 4);
    return canvas;
}

// The last two arguments are APNG's dispose_op and blend_op. Dispose 0 keeps the canvas, 1 clears
// the frame's area, 2 restores what lay there before; blend 0 replaces the pixels, 1 draws over
// them.
ApngFrame apngFrame(int x, int y, Image picture, int dispose = 0, int blend = 0) {
    return {x, y, std::move(picture), 1, 10, dispose, blend};
}

TEST(AnimationPng, ComposesTheCanvasesItsControlChunksDescribe) {
    const Paint red{0, 0, 8, 6, kRed};
    // A 4 x 3 blue frame whose top-left 2 x 1 is a hole.
    const Image holed = solid(4, 3, kBlue, {0, 0, 2, 1});
    // Every case uses an 8 x 6 canvas; `pixels` picks how the samples are stored in the file.
    const auto animation = [](std::vector<ApngFrame> frames,
                              ApngPixels pixels = ApngPixels::Rgba8) {
        return ApngAnimation{8, 6, 0, pixels, {}, std::move(frames)};
    };
    const std::vector<ApngFrame> overHoles{apngFrame(0, 0, solid(8, 6, kRed)),
                                           apngFrame(2, 1, holed, 0, 1)};
    // Frame 1 of the "over" cases: the blue frame at (2, 1), with red still visible through its
    // hole.
    const std::vector<std::vector<Paint>> holesShowRed{
        {red}, {red, {2, 1, 4, 3, kBlue}, {2, 1, 2, 1, kRed}}};
    // A yellow default picture stands before the first frame control chunk; the expected canvases
    // have no yellow, and there are only two of them, so it must be neither shown nor counted.
    ApngAnimation withStill =
        animation({apngFrame(0, 0, solid(8, 6, kRed)), apngFrame(0, 0, solid(2, 2, kGreen), 0, 1)});
    withStill.defaultPicture = solid(8, 6, kYellow);
    const struct {
        const char* name;
        ApngAnimation apng;
        std::vector<std::vector<Paint>> expected; // per frame
        // Tolerance 1 covers rounding in the half-transparent case: blue at alpha 128 drawn over
        // red gives 255 · 127 / 255 = 127 red and 255 · 128 / 255 = 128 blue.
        int tolerance;
    } cases[] = {
        {"source replaces, holes included",
         animation({apngFrame(0, 0, solid(8, 6, kRed)), apngFrame(2, 1, holed)}),
         {{red}, {red, {2, 1, 4, 3, kBlue}, {2, 1, 2, 1, kClear}}},
         0},
        {"over shows the canvas through holes", animation(overHoles), holesShowRed, 0},
        {"palette with transparency", animation(overHoles, ApngPixels::Palette), holesShowRed, 0},
        {"16 bits per sample", animation(overHoles, ApngPixels::Rgba16), holesShowRed, 0},
        {"dispose to background",
         animation({apngFrame(0, 0, solid(8, 6, kRed)), apngFrame(2, 1, solid(4, 3, kGreen), 1),
                    apngFrame(0, 0, solid(2, 2, kBlue))}),
         {{red}, {red, {2, 1, 4, 3, kGreen}}, {red, {2, 1, 4, 3, kClear}, {0, 0, 2, 2, kBlue}}},
         0},
        {"dispose to previous",
         animation({apngFrame(0, 0, solid(8, 6, kRed)), apngFrame(0, 0, solid(4, 4, kGreen)),
                    apngFrame(2, 2, solid(4, 3, kBlue), 2), apngFrame(6, 0, solid(2, 2, kWhite))}),
         {{red},
          {red, {0, 0, 4, 4, kGreen}},
          {red, {0, 0, 4, 4, kGreen}, {2, 2, 4, 3, kBlue}},
          {red, {0, 0, 4, 4, kGreen}, {6, 0, 2, 2, kWhite}}},
         0},
        {"first frame disposed to previous leaves it transparent",
         animation({apngFrame(0, 0, solid(8, 6, kRed), 2), apngFrame(4, 3, solid(4, 3, kGreen))}),
         {{red}, {{4, 3, 4, 3, kGreen}}},
         0},
        {"the still image before the first control chunk is no frame",
         withStill,
         {{red}, {red, {0, 0, 2, 2, kGreen}}},
         0},
        {"half-transparent over",
         animation({apngFrame(0, 0, solid(8, 6, kRed)),
                    apngFrame(0, 0, solid(4, 3, {0, 0, 255, 128}), 0, 1)}),
         {{red}, {red, {0, 0, 4, 3, {127, 0, 128, 255}}}},
         1},
    };
    for (const auto& c : cases) {
        auto decoder = openBytes(testing::writeApng(c.apng));
        ASSERT_TRUE(decoder) << c.name;
        // The announced frame count must equal the number of expected canvases.
        EXPECT_EQ(decoder->frameCount(), int(c.expected.size())) << c.name;
        const Decoded decoded = decodeAll(*decoder);
        ASSERT_EQ(decoded.frames.size(), c.expected.size()) << c.name << ": " << decoded.note;
        // Each decoded frame is compared with its expected canvas, built fresh at 8 x 6 from that
        // frame's paints.
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            expectSameRgba(decoded.frames[i], painted(8, 6, c.expected[i]), c.tolerance,
                           std::string(c.name) + ", frame " + std::to_string(i));
    }
}

} // namespace
} // namespace vistorn::imaging
