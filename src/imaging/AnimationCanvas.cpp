/*
 * Keeps the RGBA canvas that animation frames are composed on, plus the shared helpers to clip a
 * frame's rectangle and copy the canvas out. Each frame's disposal is deferred: beginFrame first
 * carries out the disposal stored from the previous frame, then stores its own in pending_ and
 * pendingRect_. A Previous disposal also saves the rows under the new rectangle into saved_. For
 * each frame, call beginFrame before replace or blendOver, and call reset on rewind.
 */
#include "imaging/AnimationCanvas.h"

#include <algorithm>
#include <cstring>

namespace vistorn::imaging {

// Works in 64 bits so that x + width cannot overflow for 32-bit fields. For example, x = -5 and
// width 10 on a canvas 8 wide gives left 0 and right 5, so the clipped width is 5.
FrameRect clipToCanvas(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                       int canvasWidth, int canvasHeight) noexcept {
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(x + width, canvasWidth);
    const std::int64_t bottom = std::min<std::int64_t>(y + height, canvasHeight);
    if (right <= left || bottom <= top)
        return {};
    return {int(left), int(top), int(right - left), int(bottom - top)};
}

AnimationCanvas::AnimationCanvas(int width, int height) : pixels_(width, height, 4) {}

void AnimationCanvas::clear(FrameRect rect) {
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        std::memset(pixels_.pixel(rect.x, y), 0, std::size_t(rect.width) * 4);
}

void AnimationCanvas::beginFrame(FrameRect rect, Disposal disposal) {
    // Taken before pendingRect_ is overwritten below, since the restore uses the old rectangle's
    // row size.
    const std::size_t pendingRow = std::size_t(pendingRect_.width) * 4;
    if (pending_ == Disposal::Background && !pendingRect_.empty()) {
        clear(pendingRect_);
    } else if (pending_ == Disposal::Previous && !pendingRect_.empty()) {
        for (int y = 0; y < pendingRect_.height; ++y)
            std::memcpy(pixels_.pixel(pendingRect_.x, pendingRect_.y + y),
                        saved_.data() + pendingRow * std::size_t(y), pendingRow);
    }
    // The old disposal is done first, so saved_ captures the canvas as it stands after that
    // disposal.
    pending_ = disposal;
    pendingRect_ = rect;
    if (disposal == Disposal::Previous && !rect.empty()) {
        const std::size_t row = std::size_t(rect.width) * 4;
        saved_.resize(row * std::size_t(rect.height));
        for (int y = 0; y < rect.height; ++y)
            std::memcpy(saved_.data() + row * std::size_t(y), pixels_.pixel(rect.x, rect.y + y),
                        row);
    }
}

void AnimationCanvas::reset() {
    std::memset(pixels_.data(), 0, pixels_.byteCount());
    // Clears the pending disposal so that nothing from before the rewind is applied to the first
    // frame.
    pending_ = Disposal::Keep;
    pendingRect_ = {};
}

void AnimationCanvas::replace(FrameRect rect, const std::uint8_t* rgba, std::size_t stride) {
    for (int y = 0; y < rect.height; ++y)
        std::memcpy(pixels_.pixel(rect.x, rect.y + y), rgba + stride * std::size_t(y),
                    std::size_t(rect.width) * 4);
}

void AnimationCanvas::blendOver(FrameRect rect, const std::uint8_t* rgba, std::size_t stride) {
    for (int y = 0; y < rect.height; ++y) {
        const std::uint8_t* s = rgba + stride * std::size_t(y);
        std::uint8_t* d = pixels_.pixel(rect.x, rect.y + y);
        for (int x = 0; x < rect.width; ++x, s += 4, d += 4) {
            const unsigned sourceAlpha = s[3];
            if (sourceAlpha == 255) {
                std::memcpy(d, s, 4);
                continue;
            }
            if (sourceAlpha == 0)
                continue;
            // Both sides are unassociated alpha: weigh each colour by how much it covers.
            const unsigned sourceWeight = sourceAlpha * 255;
            const unsigned underWeight = unsigned(d[3]) * (255 - sourceAlpha);
            const unsigned total = sourceWeight + underWeight;
            for (int c = 0; c < 3; ++c)
                d[c] = std::uint8_t((s[c] * sourceWeight + d[c] * underWeight + total / 2) / total);
            d[3] = std::uint8_t((total + 127) / 255);
        }
    }
}

void copyRgba(const std::uint8_t* rgba, std::size_t stride, int width, int height, Image& out) {
    // Reallocates only when the shape differs; otherwise the existing buffer is overwritten in
    // place.
    if (out.width() != width || out.height() != height || out.channels() != 4)
        out = Image(width, height, 4);
    const std::size_t row = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(out.row(y), rgba + stride * std::size_t(y), row);
}

} // namespace vistorn::imaging
