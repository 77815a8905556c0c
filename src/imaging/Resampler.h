#pragma once
// Separable resampling of 8-bit pixels with fixed-point weights: each output pixel is a
// weighted sum of the input pixels under a Lanczos 3 or triangle window, stretched by the
// reduction so that every input pixel counts. Rows first, then columns, with an 8-bit
// image between the two passes.

#include "imaging/Geometry.h"
#include "imaging/Image.h"

#include <functional>

namespace vistorn::imaging {

// Whether resampleSeparable takes these pixels: grey or RGB (no alpha, which would need
// premultiplying), with a Lanczos 3 or linear filter.
bool separableResamplerTakes(int channels, Filter filter) noexcept;

// Resamples `rows` to width × height. `stop`, when given, is asked between bands of rows;
// when it answers true the work ends with an ImagingError, as for the resample in Geometry.h.
Image resampleSeparable(const PixelRows& rows, int width, int height, Filter filter,
                        const std::function<bool()>& stop = {});

} // namespace vistorn::imaging
