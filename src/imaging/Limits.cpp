/*
 * Keeps one pixel limit for the whole process in an atomic, so any thread can read or change it.
 * Checks a declared size against that limit or against the fixed viewable limit, through one
 * routine that refuses non-positive sides as corrupt before it multiplies.
 */
#include "imaging/Limits.h"

#include "imaging/ImagingError.h"

#include <atomic>
#include <string>

namespace vistorn::imaging {

namespace {

std::atomic<std::uint64_t> currentLimit{kDefaultPixelLimit};

void checkAgainst(std::uint64_t limit, std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0)
        throw ImagingError(ImagingError::Kind::Corrupt, "The image declares an empty size.");
    // The sides are widened to unsigned 64 bits before multiplying. For example, 20000 × 20000
    // gives 400,000,000, which is above the default 300,000,000, so the result is TooLarge.
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > limit)
        throw ImagingError(ImagingError::Kind::TooLarge, "The image is too large (" +
                                                             std::to_string(width) + " × " +
                                                             std::to_string(height) + " pixels).");
}

} // namespace

void setPixelLimit(std::uint64_t pixels) noexcept {
    currentLimit.store(pixels);
}

std::uint64_t pixelLimit() noexcept {
    return currentLimit.load();
}

void checkPixelLimit(std::int64_t width, std::int64_t height) {
    checkAgainst(pixelLimit(), width, height);
}

void checkViewablePixelLimit(std::int64_t width, std::int64_t height) {
    checkAgainst(kViewablePixelLimit, width, height);
}

// Unlike checkPixelLimit, a zero or negative side gives false instead of throwing.
bool abovePixelLimit(std::int64_t width, std::int64_t height) noexcept {
    return width > 0 && height > 0 &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > pixelLimit();
}

} // namespace vistorn::imaging
