#pragma once

#include <cstdint>

namespace vistorn::imaging {

// Decoders check the size an image declares against this limit before they allocate
// anything for its pixels, so a small file that claims to be enormous is refused early.
inline constexpr std::uint64_t kDefaultPixelLimit = 300'000'000;

void setPixelLimit(std::uint64_t pixels) noexcept;
std::uint64_t pixelLimit() noexcept;

// Throws ImagingError(TooLarge) when width × height exceeds the limit, and Corrupt when a
// side is zero or negative.
void checkPixelLimit(std::int64_t width, std::int64_t height);

} // namespace vistorn::imaging
