#pragma once
// How many pixels of a picture have each value, per channel and by luminance: what the
// Image Information panel draws.

#include "imaging/Image.h"

#include <array>
#include <cstdint>

namespace vistorn::imaging {

struct Histogram {
    std::array<std::uint32_t, 256> luminance{};
    std::array<std::uint32_t, 256> red{};
    std::array<std::uint32_t, 256> green{};
    std::array<std::uint32_t, 256> blue{};
    std::uint64_t samples = 0; // the pixels counted
};

// About a million pixels: the counts of a screen-sized picture, reached in a few
// milliseconds however large the picture is.
constexpr int kHistogramSamples = 1 << 20;

// Counts the pixels of `rows` (1 to 4 channels of 8 bits). A grey picture counts its value in
// every channel; luminance weighs red, green and blue as the program's other greys do (0.299,
// 0.587, 0.114). Fully transparent pixels are not counted: they show the background. A
// picture of more than `maxSamples` pixels is counted on an even grid of at most that many.
Histogram computeHistogram(const PixelRows& rows, int maxSamples = kHistogramSamples);
Histogram computeHistogram(const Image& image, int maxSamples = kHistogramSamples);

} // namespace vistorn::imaging
