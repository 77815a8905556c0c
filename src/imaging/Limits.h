#pragma once

#include <cstdint>

namespace vistorn::imaging {

// Decoders check the size an image declares against this limit before they allocate
// anything for its pixels, so a small file that claims to be enormous is refused early.
inline constexpr std::uint64_t kDefaultPixelLimit = 300'000'000;

// Pictures up to this many pixels can be viewed; above pixelLimit() they are shown from a
// scratch file instead of decoded into memory.
inline constexpr std::uint64_t kViewablePixelLimit = 2'200'000'000;

void setPixelLimit(std::uint64_t pixels) noexcept;
std::uint64_t pixelLimit() noexcept;

// Throws ImagingError(TooLarge) when width × height exceeds the limit, and Corrupt when a
// side is zero or negative.
void checkPixelLimit(std::int64_t width, std::int64_t height);

// The same against kViewablePixelLimit, for pictures that are never held whole in memory.
void checkViewablePixelLimit(std::int64_t width, std::int64_t height);

// Whether width × height is more than pixelLimit() allows in memory.
bool abovePixelLimit(std::int64_t width, std::int64_t height) noexcept;

} // namespace vistorn::imaging
