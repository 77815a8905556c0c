#pragma once
// How the decoders find the profile a picture's numbers are in (Image::sourceProfile), and
// the few profiles the engine builds itself.

#include "imaging/Image.h"

#include <cstdint>
#include <memory>
#include <span>

namespace vistorn::imaging {

// The source profile for decoded grey or RGB numbers whose file embeds `icc`: null when it is
// empty, damaged, not an RGB or grey device profile (a CMYK one was used up by the decode), or
// sRGB; otherwise bytes shared with every earlier picture of the same profile.
IccProfile sourceProfileFrom(std::span<const std::uint8_t> icc);

// The source profile of a PNG, read the way PNG asks: an embedded profile first (which the
// decoder reports as ICC; here it only stops the rest), then the sRGB chunk, then cHRM and
// gAMA. Null for sRGB. `grey` says the decoded pixels are grey.
IccProfile pngSourceProfile(std::span<const std::uint8_t> png, bool grey);

// Primaries and white point as CIE xy.
struct Chromaticities {
    double whiteX, whiteY, redX, redY, greenX, greenY, blueX, blueY;
};
inline constexpr Chromaticities kSrgbChromaticities{0.3127, 0.3290, 0.64, 0.33,
                                                    0.30,   0.60,   0.15, 0.06};

// An RGB profile of these chromaticities whose numbers are linear light raised to 1 / `gamma`
// (2.2 for the common encoding); `gamma` 0 takes sRGB's curve. Null when they make no profile.
IccProfile rgbProfile(const Chromaticities& chromaticities, double gamma);
// A grey profile with a D65 white, curves as for rgbProfile.
IccProfile greyProfile(double gamma);

// Turns CMYK numbers (0 = no ink) into sRGB: through the file's profile when it is a usable
// CMYK one, otherwise through libvips' built-in CMYK profile, perceptual with black-point
// compensation. Made once per picture; converting rows may then run on any thread.
class CmykToSrgb {
public:
    explicit CmykToSrgb(std::span<const std::uint8_t> icc);
    // `width` pixels of `inChannels` (4, or 5 with alpha last) into `outChannels` (3, or 4
    // taking the alpha, which is opaque when the input has none).
    void convertRow(const std::uint8_t* in, int inChannels, int width, std::uint8_t* out,
                    int outChannels) const;

private:
    std::shared_ptr<const void> transform_; // null: no profile could be used
};

} // namespace vistorn::imaging
