#pragma once
// Showing a picture's numbers on a monitor: from the profile the decoder found for them
// (Image::sourceProfile) into the monitor's, with Little CMS, perceptual with black-point
// compensation. Profiles are judged once by their bytes and transforms are kept per pair,
// so the calls below are cheap after the first and may run on many threads at once.

#include "imaging/Image.h"

#include <memory>

namespace vistorn::imaging {

// Whether numbers in this profile are already sRGB numbers: null or empty, a profile that
// takes every colour to sRGB within a level (judged by converting a grid of colours, not by
// its name), or one that cannot be used, which is shown as sRGB.
bool isSrgb(const IccProfile& profile);

// Whether showing the picture on a monitor with profile `monitor` (null or empty for sRGB,
// also for a profile that is not an RGB one or cannot be used) changes any number.
bool needsConversion(const Image& picture, const IccProfile& monitor);

// The picture's numbers converted from its source profile into `monitor`; the result's
// source profile is then `monitor` (null when the monitor counts as sRGB). Grey stays grey
// (the grey ramp is carried to the monitor's neutrals) and alpha is kept. A picture that
// needs nothing converted comes back as it is: the same object, or the same pixel buffer.
// A large picture is converted in bands of rows on up to `threads` threads, the calling one
// included; a pool worker leaves it at one.
std::shared_ptr<const Image> toProfile(const std::shared_ptr<const Image>& picture,
                                       const IccProfile& monitor, int threads = 1);
Image toProfile(Image picture, const IccProfile& monitor, int threads = 1);
void toProfileInPlace(Image& picture, const IccProfile& monitor, int threads = 1);

} // namespace vistorn::imaging
