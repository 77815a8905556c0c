#pragma once

#include "imaging/Image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vistorn::imaging {

// Wireless bitmap, type 0: one bit per pixel, 1 is white.
Image decodeWbmp(std::span<const std::uint8_t> bytes);

// Thresholds the image at half brightness.
std::vector<std::uint8_t> encodeWbmp(const Image& image);

} // namespace vistorn::imaging
