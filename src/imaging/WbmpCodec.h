#pragma once

#include "imaging/HeaderFacts.h"
#include "imaging/Image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vistorn::imaging {

// Wireless bitmap, type 0: one bit per pixel, 1 is white.
Image decodeWbmp(std::span<const std::uint8_t> bytes);

// The size of a WBMP file from its header; throws ImagingError.
HeaderFacts readWbmpFacts(std::span<const std::uint8_t> bytes);

// Thresholds the image at half brightness.
std::vector<std::uint8_t> encodeWbmp(const Image& image);

} // namespace vistorn::imaging
