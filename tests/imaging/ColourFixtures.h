#pragma once
// Profiles made here with Little CMS from their published primaries, white points and curves,
// and Little CMS's own conversions of pixels, for checking the engine's colour work against.

#include "imaging/Image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vistorn::imaging::testing {

using ProfileBytes = std::vector<std::uint8_t>;

// The profile as the engine holds it.
inline IccProfile shared(const ProfileBytes& bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(bytes);
}

// Adobe RGB (1998): D65, its primaries, a pure power curve of 563/256.
ProfileBytes adobeRgbProfile();
// Display P3: D65, DCI-P3 primaries, the sRGB curve.
ProfileBytes displayP3Profile();
// Adobe RGB again, with 20000-entry tables for curves: a profile too large for one JPEG marker.
ProfileBytes largeAdobeRgbProfile();
// sRGB's primaries and white with a linear curve, described as "sRGB linear".
ProfileBytes linearSrgbProfile();
// Little CMS's own sRGB.
ProfileBytes lcmsSrgbProfile();
// RGB with the given white/primaries (xy) and power curve (0: the sRGB curve).
ProfileBytes rgbProfileOf(const double (&xy)[8], double gamma);
// A grey profile, D65 white, power curve.
ProfileBytes greyProfileOf(double gamma);
// Adobe RGB as a table of Lab values (A2B0 only) rather than curves and a matrix.
ProfileBytes tableRgbProfile();
// A CMYK printer profile whose colours are plain subtractive mixing, with black ink a little
// warm: enough to tell it from libvips' built-in CMYK profile.
ProfileBytes cmykProfile();

// `pixels` (grey, grey+alpha, RGB or RGBA) converted by Little CMS from `from` into `to`
// (empty: sRGB), perceptual with black-point compensation, alpha copied. Grey pixels with a
// colour profile on either side are carried as R = G = B and read back as luma.
Image lcmsConvert(const Image& pixels, const ProfileBytes& from, const ProfileBytes& to = {});
// Packed CMYK (4 bytes a pixel, 0 = no ink) into RGB through `profile`, as above.
Image lcmsCmykToSrgb(const std::vector<std::uint8_t>& cmyk, int width, int height,
                     const ProfileBytes& profile);

// Sixteen flat 16 × 16 patches (saturated primaries, greys, skin, darks) in a 64 × 64 RGB picture.
Image colourPatches();

} // namespace vistorn::imaging::testing
