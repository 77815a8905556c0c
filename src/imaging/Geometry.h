#pragma once

#include "imaging/Image.h"

#include <array>
#include <cstdint>
#include <functional>

namespace vistorn::imaging {

enum class Filter {
    None,     // nearest neighbour
    Linear,   // bilinear
    Lanczos3, // three-lobe Lanczos
};

// Quarter turns, exact and lossless. Degrees are clockwise.
Image rotateClockwise(const Image& image, int quarterTurns);
Image mirrorHorizontally(const Image& image);
Image mirrorVertically(const Image& image);

// Rotates counter-clockwise by any angle, growing the canvas to hold the whole picture
// and filling the corners with `background` (RGBA). Multiples of 90° take the exact path.
Image rotateBy(const Image& image, double degreesCounterClockwise,
               std::array<std::uint8_t, 4> background = {255, 255, 255, 255});

// Keeps the rectangle [x, x + width) × [y, y + height), clipped to the image. An empty
// intersection is an error.
Image crop(const Image& image, int x, int y, int width, int height);

// Resizes to exactly width × height.
Image resample(const Image& image, int width, int height, Filter filter);
// The same from rows owned elsewhere, read where they lie (no metadata comes along).
// `stop` is asked now and then while Linear and Lanczos3 work; when it says true the
// resample gives up with ImagingError, so a copy nobody wants any more frees its thread.
Image resample(const PixelRows& rows, int width, int height, Filter filter,
               const std::function<bool()>& stop = {});

// Size of width × height fitted into boxWidth × boxHeight, keeping the proportions; never
// smaller than 1 × 1. Images already inside the box keep their size unless `enlarge`.
struct Size {
    int width = 0;
    int height = 0;
};
Size fitInto(int width, int height, int boxWidth, int boxHeight, bool enlarge = false);

// Applies an EXIF orientation (1..8) to the pixels and marks the result as upright.
Image applyOrientation(const Image& image, int orientation);

// The EXIF orientation (1..8) that applying `first` and then `second` comes to.
int combineOrientations(int first, int second);

} // namespace vistorn::imaging
