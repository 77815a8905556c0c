#pragma once

#include "imaging/HeaderFacts.h"
#include "imaging/Image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vistorn::imaging {

// ZSoft Paintbrush: monochrome, 2/4/16-colour planar or packed, 256 colours with the VGA
// palette at the end, and 24/32-bit three- or four-plane images.
Image decodePcx(std::span<const std::uint8_t> bytes);

// Multi-page PCX: the first page is shown.
Image decodeDcx(std::span<const std::uint8_t> bytes);

// The size and stored depth from a PCX file's header, or a DCX file's first page's;
// throws ImagingError(Corrupt).
HeaderFacts readPcxFacts(std::span<const std::uint8_t> bytes);
HeaderFacts readDcxFacts(std::span<const std::uint8_t> bytes);

// Black and white as 1 bit, up to 16 colours as four 1-bit planes, up to 256 colours as
// 8 bits with a VGA palette, anything else as 24 bits. Alpha is composited over white.
std::vector<std::uint8_t> encodePcx(const Image& image);

} // namespace vistorn::imaging
