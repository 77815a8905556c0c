#pragma once

#include "imaging/HeaderFacts.h"
#include "imaging/Image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vistorn::imaging {

// Windows bitmaps: 1, 4, 8 (palette, also RLE4/RLE8), 16, 24 and 32 bits, bottom-up or
// top-down, with or without the file header (packed DIB).
Image decodeBmp(std::span<const std::uint8_t> bytes);

// The size and stored depth from a BMP file's headers; throws ImagingError(Corrupt).
HeaderFacts readBmpFacts(std::span<const std::uint8_t> bytes);

// A DIB as icons store it: the height counts the colour and the mask rows together and
// the 1-bit mask after the colours makes pixels transparent.
Image decodeIconDib(std::span<const std::uint8_t> dib);

// Writes a palette bitmap of 1, 4 or 8 bits when the image has at most 256 opaque colours,
// 32 bits when it has alpha, 24 bits otherwise.
std::vector<std::uint8_t> encodeBmp(const Image& image);

// The DIB part of a 32-bit icon image (header, BGRA rows and an AND mask).
std::vector<std::uint8_t> encodeIconDib(const Image& image);

} // namespace vistorn::imaging
