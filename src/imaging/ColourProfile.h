#pragma once

#include "imaging/Image.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vistorn::imaging {

// Whether files of this type (extension without the dot, any case) keep an ICC profile
// when the engine writes them; the others hold plain numbers, read as sRGB.
bool keepsColourProfile(std::string_view extension);

// The profile's own name for itself (its 'desc' tag), as stored: it may end in a NUL. Empty
// when it has none or is damaged; any bytes are safe.
std::string profileDescription(std::span<const std::uint8_t> icc);

// Whether a profile describes sRGB, by the description it carries. Numbers in such a
// profile are already what a file without a profile means.
bool isSrgbProfile(std::span<const std::uint8_t> icc);

// The picture as sRGB numbers with no profile, for a file that cannot carry one. Pixels
// in another profile are converted by it (grey stays grey, alpha is kept); a picture
// without a profile, in sRGB, or whose profile does not fit its pixels keeps its numbers.
// Throws ImagingError when the profile cannot be used.
Image convertToSrgb(const Image& image);

// A profile libvips carries built in ("srgb", "p3", "cmyk"); empty when it has none by
// that name.
std::vector<std::uint8_t> builtInProfile(std::string_view name);

} // namespace vistorn::imaging
