#pragma once
// Separable resampling of 8-bit pixels with fixed-point weights: each output pixel is a
// weighted sum of the input pixels under a Lanczos 3 or triangle window, stretched by the
// reduction so that every input pixel counts. Rows first, then columns, with the few 8-bit
// rows across that the next output row reads kept between the two passes.

#include "imaging/Geometry.h"
#include "imaging/Image.h"

#include <functional>

namespace vistorn::imaging {

// Whether resampleSeparable takes these pixels: grey or RGB (no alpha, which would need
// premultiplying), with a Lanczos 3 or linear filter.
bool separableResamplerTakes(int channels, Filter filter) noexcept;

// Resamples `rows` to width × height. `stop`, when given, is asked between bands of rows;
// when it answers true the work ends with an ImagingError, as for the resample in Geometry.h.
// `waitForRows`, when given, is called with a count of input rows before the first of them
// is read, for rows still being decoded on another thread: it returns once that many are
// there, or throws.
Image resampleSeparable(const PixelRows& rows, int width, int height, Filter filter,
                        const std::function<bool()>& stop = {},
                        const std::function<void(int)>& waitForRows = {});

// Rows [firstRow, lastRow) of the same resample, into `result`, which has the output size
// already: two threads can each make a band of one picture, with the pixels of the whole.
void resampleSeparableRows(const PixelRows& rows, Image& result, int firstRow, int lastRow,
                           Filter filter, const std::function<void(int)>& waitForRows = {});

// The first output row, of a resample of `inSize` rows to `outSize`, that reads nothing above
// input row `inputRow`; the rows after it do not either.
int firstRowReadingFrom(int inSize, int outSize, Filter filter, int inputRow);

} // namespace vistorn::imaging
