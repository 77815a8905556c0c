#pragma once
// The canvas an animation's frames are composed on, and what GIF and APNG share to compose
// them: clipping, the three disposals and the two ways a frame is laid down. Internal to
// the engine's animation decoders.

#include "imaging/Image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistorn::imaging {

struct FrameRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const noexcept { return width <= 0 || height <= 0; }
};

// The part of `rect` (whose corners may lie anywhere a 16- or 32-bit field can put them)
// that lies on a canvas of width × height; empty when none does.
FrameRect clipToCanvas(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                       int canvasWidth, int canvasHeight) noexcept;

// What happens to a frame's area once it has been shown.
enum class Disposal {
    Keep,       // stays as drawn
    Background, // cleared to transparent
    Previous,   // put back as it was before the frame was drawn
};

class AnimationCanvas {
public:
    // A transparent RGBA canvas; checks the pixel limit before allocating.
    AnimationCanvas(int width, int height);

    Image& pixels() noexcept { return pixels_; }
    const Image& pixels() const noexcept { return pixels_; }

    // Starts a frame over `rect` (on the canvas): does the disposal the previous frame asked
    // for, then keeps what lies under `rect` when this frame's own disposal is Previous.
    void beginFrame(FrameRect rect, Disposal disposal);
    // Transparent again, with nothing pending, for a rewind.
    void reset();

    // Lays RGBA rows of rect's size over the canvas: replacing what is there, or blended
    // over it by their alpha.
    void replace(FrameRect rect, const std::uint8_t* rgba, std::size_t stride);
    void blendOver(FrameRect rect, const std::uint8_t* rgba, std::size_t stride);

private:
    void clear(FrameRect rect);

    Image pixels_;
    FrameRect pendingRect_;
    Disposal pending_ = Disposal::Keep;
    std::vector<std::uint8_t> saved_; // the rows under pendingRect_ when it is Previous
};

// Copies RGBA rows into `out`, reusing its buffer when it already has that shape.
void copyRgba(const std::uint8_t* rgba, std::size_t stride, int width, int height, Image& out);

} // namespace vistorn::imaging
