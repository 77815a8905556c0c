#pragma once
// Writers of small animations whose every field the tests choose: GIF through giflib's
// encoder, WebP through libwebp's muxer (exact disposal and blending per frame) or its
// animation encoder, and APNG chunk by chunk over zlib. And a reader of every frame.

#include "imaging/Animation.h"
#include "imaging/Image.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vistorn::imaging::testing {

using Rgb = std::array<std::uint8_t, 3>;
using Rgba = std::array<std::uint8_t, 4>;

// Red, green, blue and white: the palette of the GIF fixtures.
inline const std::vector<Rgb> kPalette{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// An RGBA picture of one colour, with an optional fully transparent hole.
struct Hole {
    int x = 0, y = 0, width = 0, height = 0;
};
Image solid(int width, int height, Rgba colour, Hole hole = {});
// An opaque picture of ramps that shift with `frame`, so every frame of a long animation
// differs from the one before everywhere.
Image movingPicture(int width, int height, int frame);

struct GifFrame {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices; // width × height, row by row in picture order
    std::vector<Rgb> palette;          // a local palette when not empty
    int disposal = 0;                  // 0 to 3 as stored
    int transparent = -1;              // the transparent index, -1 for none
    int delayCs = 0;                   // hundredths of a second
    bool interlaced = false;
};
struct GifAnimation {
    int screenWidth = 0, screenHeight = 0;
    std::vector<Rgb> palette; // the global palette; may be empty
    int loop = -1;            // the NETSCAPE2.0 count; -1 writes no loop extension
    std::vector<GifFrame> frames;
};
// Palettes are padded to a power of two with black.
std::vector<std::uint8_t> writeGif(const GifAnimation& animation);
// The same with `frames` frames made one at a time by `frameAt` in place of
// `animation.frames`, for animations too long to hold.
std::vector<std::uint8_t> writeGif(const GifAnimation& animation, int frames,
                                   const std::function<GifFrame(int)>& frameAt);
// A frame of one index with a rectangle of another.
GifFrame gifFrame(int x, int y, int width, int height, std::uint8_t fill, std::uint8_t inner = 0,
                  Hole innerRect = {});

struct WebpFrame {
    int x = 0, y = 0; // even, as WebP stores offsets halved
    Image picture;    // RGBA
    int durationMs = 100;
    bool blend = true;
    bool disposeToBackground = false;
};
struct WebpAnimation {
    int width = 0, height = 0;
    int loop = 0;
    std::vector<WebpFrame> frames;
};
// Through the muxer: each frame lossless, with exactly its own offsets, blending and
// disposal.
std::vector<std::uint8_t> writeWebp(const WebpAnimation& animation);
// Through WebPAnimEncoder, which picks sub-rectangles, blending and disposal itself: full
// canvas pictures, lossless unless `quality` is given.
std::vector<std::uint8_t> encodeWebp(const std::vector<Image>& pictures,
                                     const std::vector<int>& durationsMs, int loop,
                                     int quality = -1);
// The same with `frames` pictures of `durationMs` each, made one at a time by `pictureAt`.
std::vector<std::uint8_t> encodeWebp(int frames, const std::function<Image(int)>& pictureAt,
                                     int durationMs, int loop, int quality = -1);

enum class ApngPixels { Rgba8, Rgba16, Palette };
struct ApngFrame {
    int x = 0, y = 0;
    Image picture; // RGBA
    int delayNumerator = 1, delayDenominator = 10;
    int dispose = 0; // 0 none, 1 background, 2 previous
    int blend = 0;   // 0 source, 1 over
};
struct ApngAnimation {
    int width = 0, height = 0;
    int plays = 0;
    ApngPixels pixels = ApngPixels::Rgba8;
    // Without a default picture the first frame is the still image too; with one, the
    // still image comes first and is no frame.
    Image defaultPicture;
    std::vector<ApngFrame> frames;
    std::size_t chunkBytes = 64; // image data is split into chunks of at most this size
};
std::vector<std::uint8_t> writeApng(const ApngAnimation& animation);

// Every frame a decoder gives from where it stands, and the note it ends with.
struct DecodedAnimation {
    std::vector<Image> frames;
    std::vector<int> delays;
    std::vector<int> indices;
    std::string note;
};
DecodedAnimation decodeAll(AnimationDecoder& decoder);

} // namespace vistorn::imaging::testing
