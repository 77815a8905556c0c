#pragma once
// The pieces of DisplayColour that convert part of a picture, for code that converts rows
// as they arrive (ConvertWhileDecoding). Engine-internal.

#include "imaging/Image.h"

#include <memory>

namespace vistorn::imaging {

struct Conversion; // a kept transform from one profile to a monitor's

// What showing `picture` on a monitor with profile `monitor` takes; null when nothing needs
// converting or no conversion can be made. Cheap after the first call for a pair.
std::shared_ptr<const Conversion> conversionFor(const Image& picture, const IccProfile& monitor);

// The source profile of a picture once converted.
IccProfile convertedProfile(const Conversion& conversion);

// Rows `first` to `end` of `in` into `out`, which has the size and channels of `in` or holds
// the same buffer.
void convertRows(const PixelRows& in, Image& out, const Conversion& conversion, int first, int end);

// The same in bands on up to `threads` threads, the calling one taking the first.
void convertBands(const PixelRows& in, Image& out, const Conversion& conversion, int first, int end,
                  int threads);

} // namespace vistorn::imaging
