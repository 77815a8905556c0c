#pragma once

#include "imaging/HeaderFacts.h"
#include "imaging/Image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vistorn::imaging {

// Truevision TGA (also VDA, ICB, VST): colour-mapped, true-colour (15/16/24/32 bits) and
// grey, uncompressed or run-length encoded, any origin.
Image decodeTga(std::span<const std::uint8_t> bytes);

// The size and stored depth from a TGA file's header; throws ImagingError(Corrupt).
HeaderFacts readTgaFacts(std::span<const std::uint8_t> bytes);

// Up to 256 opaque colours as an 8-bit colour-mapped file, grey as 8-bit grey, alpha as
// 32 bits, anything else as 24 bits; uncompressed, top row first.
std::vector<std::uint8_t> encodeTga(const Image& image);

} // namespace vistorn::imaging
