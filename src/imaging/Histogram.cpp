/*
 * Counts a histogram of 8-bit pixels: gridStep picks a sampling step that keeps the count within a
 * budget, and countRows, instantiated per channel count, walks that grid once.
 */
#include "imaging/Histogram.h"

#include <algorithm>
#include <cmath>

namespace vistorn::imaging {

namespace {

// The grid's step: the smallest whose columns times rows stays within `maxSamples`.
int gridStep(int width, int height, int maxSamples) {
    const double pixels = double(width) * double(height);
    if (maxSamples <= 0 || pixels <= maxSamples)
        return 1;
    // Starts from the square-root estimate and raises it until ceil(w/s) · ceil(h/s) fits. For
    // 4096 × 4096 within 1 << 20, the ratio is 16, giving step 4 and 1024 × 1024 samples.
    int step = std::max(1, int(std::sqrt(pixels / maxSamples)));
    const auto samplesAt = [&](int s) {
        return double((width + s - 1) / s) * double((height + s - 1) / s);
    };
    while (samplesAt(step) > maxSamples)
        ++step;
    return step;
}

template <int Channels> void countRows(const PixelRows& rows, int step, Histogram& histogram) {
    for (int y = 0; y < rows.height; y += step) {
        const std::uint8_t* row = rows.data + rows.stride * std::size_t(y);
        for (int x = 0; x < rows.width; x += step) {
            const std::uint8_t* p = row + std::size_t(x) * Channels;
            // Alpha is the last channel. A pixel with alpha 0 counts neither in the bins nor in
            // samples.
            if constexpr (Channels == 2 || Channels == 4)
                if (p[Channels - 1] == 0)
                    continue;
            if constexpr (Channels <= 2) {
                ++histogram.luminance[p[0]];
            } else {
                ++histogram.red[p[0]];
                ++histogram.green[p[1]];
                ++histogram.blue[p[2]];
                // Adding 500 rounds to the nearest integer. Even all-255 gives 255500 / 1000 =
                // 255, so the index stays within the 256 bins.
                ++histogram.luminance[(299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000];
            }
            ++histogram.samples;
        }
    }
    // A grey picture copies its luminance counts into all three colour channels.
    if constexpr (Channels <= 2)
        histogram.red = histogram.green = histogram.blue = histogram.luminance;
}

} // namespace

Histogram computeHistogram(const PixelRows& rows, int maxSamples) {
    Histogram histogram;
    if (rows.empty())
        return histogram;
    const int step = gridStep(rows.width, rows.height, maxSamples);
    switch (rows.channels) {
    case 1:
        countRows<1>(rows, step, histogram);
        break;
    case 2:
        countRows<2>(rows, step, histogram);
        break;
    case 3:
        countRows<3>(rows, step, histogram);
        break;
    case 4:
        countRows<4>(rows, step, histogram);
        break;
    // Any other channel count leaves the histogram empty.
    default:
        break;
    }
    return histogram;
}

Histogram computeHistogram(const Image& image, int maxSamples) {
    return computeHistogram(image.rows(), maxSamples);
}

} // namespace vistorn::imaging
