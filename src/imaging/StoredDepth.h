#pragma once

#include <cstdint>
#include <span>

namespace vistorn::imaging {

// Bits per pixel as a file's own header declares them, for the formats whose decoder
// hands back wider pixels than the file stores. Palette depths are given as 1, 4 or 8.
// Each returns `fallback` when the header cannot be read.
int pngStoredDepth(std::span<const std::uint8_t> png, int fallback);
int gifStoredDepth(std::span<const std::uint8_t> gif, int fallback);
int pnmStoredDepth(std::span<const std::uint8_t> pnm, int fallback);
int tiffStoredDepth(std::span<const std::uint8_t> tiff, int fallback);

// 1, 4 or 8 for a palette index of `bits` bits.
int paletteDepth(int bits);

} // namespace vistorn::imaging
