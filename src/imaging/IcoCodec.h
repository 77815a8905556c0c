#pragma once

#include "imaging/Image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vistorn::imaging {

// Windows icons and cursors: the largest image of the file (the one with the most bits
// per pixel among equals), stored as a DIB with mask or as PNG.
Image decodeIco(std::span<const std::uint8_t> bytes);

// One 32-bit image with alpha; icons hold at most 256 × 256 pixels.
std::vector<std::uint8_t> encodeIco(const Image& image);

} // namespace vistorn::imaging
