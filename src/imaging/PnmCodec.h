#pragma once

#include "imaging/Image.h"

#include <cstdint>
#include <vector>

namespace vistorn::imaging {

enum class PnmKind {
    Bitmap,  // P4: one bit per pixel, thresholded at half brightness
    Graymap, // P5: 8-bit grey
    Pixmap,  // P6: 24-bit colour
};

// Binary portable any-map. Alpha is composited over white.
std::vector<std::uint8_t> encodePnm(const Image& image, PnmKind kind);

} // namespace vistorn::imaging
