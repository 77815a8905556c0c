#pragma once
// HEIF and AVIF files often describe their colours with four numbers (CICP, ISO/IEC 23091-2,
// in a 'colr' box of type 'nclx') instead of an ICC profile; libvips hands over only profiles,
// so the engine reads the box itself and builds the profile the numbers stand for.

#include "imaging/Image.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vistorn::imaging {

struct Cicp {
    int primaries = 2; // 2: unspecified
    int transfer = 2;
    int matrix = 2;
    bool fullRange = true;
};

// The first 'nclx' colour box among the item properties of a HEIF or AVIF file; nothing when
// there is none or the boxes are damaged. Reads the boxes only; any bytes are safe.
std::optional<Cicp> readHeifCicp(std::span<const std::uint8_t> heif);

// The source profile these numbers describe: null for sRGB, for what is unspecified or
// unknown, and for HDR curves (PQ, HLG), which show as sRGB.
IccProfile cicpSourceProfile(const Cicp& cicp, bool grey);

// The source profile of a decoded HEIF or AVIF picture without an ICC profile.
IccProfile heifSourceProfile(std::span<const std::uint8_t> heif, bool grey);

} // namespace vistorn::imaging
