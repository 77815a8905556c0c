#pragma once

#include "imaging/Image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vistorn::imaging {

enum class PnmKind {
    Bitmap,  // P4: one bit per pixel, thresholded at half brightness
    Graymap, // P5: 8-bit grey
    Pixmap,  // P6: 24-bit colour
};

// Reads the width and height of a PNM header (P1 to P6) and refuses sizes that do not fit
// an int or exceed the pixel limit, before the file reaches a decoder whose own reading of
// the numbers would wrap around. Throws ImagingError(Corrupt or TooLarge).
void checkPnmHeader(std::span<const std::uint8_t> bytes);

// Binary portable any-map. Alpha is composited over white.
std::vector<std::uint8_t> encodePnm(const Image& image, PnmKind kind);

} // namespace vistorn::imaging
