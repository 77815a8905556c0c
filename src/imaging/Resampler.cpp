#include "imaging/Resampler.h"

#include "imaging/ImagingError.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace vistorn::imaging {

namespace {

constexpr int kWeightBits = 14;
constexpr int kRowsPerBand = 32;

double lanczos3(double x) {
    x = std::abs(x);
    if (x < 1e-9)
        return 1.0;
    if (x >= 3.0)
        return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

double triangle(double x) {
    x = std::abs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

// For every output position the first input taken and the fixed-point weight of each
// input under the window: `count` of them, in a row of `taps`.
struct Weights {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::int32_t> weight;
    int taps = 0;
};

Weights weightsFor(int inSize, int outSize, Filter filter) {
    const double radius = filter == Filter::Lanczos3 ? 3.0 : 1.0;
    const double scale = double(inSize) / outSize;
    // A reduction widens the window so that it averages every input pixel it passes over.
    const double stretch = std::max(scale, 1.0);
    const double support = radius * stretch;
    Weights weights;
    weights.taps = int(std::ceil(support)) * 2 + 1;
    weights.first.resize(std::size_t(outSize));
    weights.count.resize(std::size_t(outSize));
    weights.weight.assign(std::size_t(outSize) * std::size_t(weights.taps), 0);
    std::vector<double> exact(std::size_t(weights.taps));
    for (int i = 0; i < outSize; ++i) {
        const double centre = (i + 0.5) * scale;
        const int from = std::max(0, int(std::floor(centre - support + 0.5)));
        const int to = std::min(inSize, int(std::floor(centre + support + 0.5)));
        const int count = std::min(to - from, weights.taps);
        double sum = 0;
        for (int k = 0; k < count; ++k) {
            const double x = (from + k + 0.5 - centre) / stretch;
            exact[std::size_t(k)] = filter == Filter::Lanczos3 ? lanczos3(x) : triangle(x);
            sum += exact[std::size_t(k)];
        }
        weights.first[std::size_t(i)] = from;
        weights.count[std::size_t(i)] = std::max(count, 1);
        std::int32_t* out = &weights.weight[std::size_t(i) * std::size_t(weights.taps)];
        if (count <= 0 || sum == 0) {
            // Only when the window missed every pixel: take the nearest.
            weights.first[std::size_t(i)] = std::clamp(int(centre), 0, inSize - 1);
            out[0] = 1 << kWeightBits;
            continue;
        }
        for (int k = 0; k < count; ++k)
            out[k] = std::int32_t(std::lround(exact[std::size_t(k)] / sum * (1 << kWeightBits)));
    }
    return weights;
}

std::uint8_t toByte(std::int32_t sum) {
    return std::uint8_t(std::clamp((sum + (1 << (kWeightBits - 1))) >> kWeightBits, 0, 255));
}

// One row across: each output pixel from `taps` neighbouring input pixels.
template <int Channels>
void resampleRow(const std::uint8_t* in, std::uint8_t* out, int width, const Weights& weights) {
    for (int x = 0; x < width; ++x) {
        const std::int32_t* w = &weights.weight[std::size_t(x) * std::size_t(weights.taps)];
        const std::uint8_t* from = in + std::size_t(weights.first[std::size_t(x)]) * Channels;
        std::int32_t sum[Channels] = {};
        const int count = weights.count[std::size_t(x)];
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < Channels; ++c)
                sum[c] += w[k] * from[k * Channels + c];
        for (int c = 0; c < Channels; ++c)
            out[x * Channels + c] = toByte(sum[c]);
    }
}

void resampleRows(const PixelRows& rows, Image& across, int first, int last,
                  const Weights& weights) {
    for (int y = first; y < last; ++y) {
        const std::uint8_t* in = rows.data + rows.stride * std::size_t(y);
        if (rows.channels == 1)
            resampleRow<1>(in, across.row(y), across.width(), weights);
        else
            resampleRow<3>(in, across.row(y), across.width(), weights);
    }
}

// One output row down: a weighted sum of whole input rows, which the compiler vectorises.
void resampleColumns(const Image& across, std::uint8_t* out, int y, const Weights& weights,
                     std::vector<std::int32_t>& sums) {
    const std::size_t bytes = std::size_t(across.width()) * std::size_t(across.channels());
    std::fill(sums.begin(), sums.end(), 0);
    const std::int32_t* w = &weights.weight[std::size_t(y) * std::size_t(weights.taps)];
    const int first = weights.first[std::size_t(y)];
    const int count = weights.count[std::size_t(y)];
    for (int k = 0; k < count; ++k) {
        const std::uint8_t* in = across.row(first + k);
        const std::int32_t weight = w[k];
        std::int32_t* sum = sums.data();
        for (std::size_t i = 0; i < bytes; ++i)
            sum[i] += weight * in[i];
    }
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = toByte(sums[i]);
}

} // namespace

bool separableResamplerTakes(int channels, Filter filter) noexcept {
    return (channels == 1 || channels == 3) &&
           (filter == Filter::Lanczos3 || filter == Filter::Linear);
}

Image resampleSeparable(const PixelRows& rows, int width, int height, Filter filter,
                        const std::function<bool()>& stop) {
    if (rows.empty() || width <= 0 || height <= 0 ||
        !separableResamplerTakes(rows.channels, filter))
        throw ImagingError(ImagingError::Kind::Corrupt, "The image could not be resized.");
    const Weights across = weightsFor(rows.width, width, filter);
    const Weights down = weightsFor(rows.height, height, filter);
    Image middle(width, rows.height, rows.channels);
    Image result(width, height, rows.channels);
    std::vector<std::int32_t> sums(std::size_t(width) * std::size_t(rows.channels));
    // Rows across are made just before the first output row that needs them, in bands, so
    // a caller that gives up is heard from soon.
    int madeAcross = 0;
    for (int y = 0; y < height; ++y) {
        if (y % kRowsPerBand == 0 && stop && stop())
            throw ImagingError(ImagingError::Kind::Corrupt, "The image could not be resized.");
        const int needed = down.first[std::size_t(y)] + down.count[std::size_t(y)];
        if (needed > madeAcross) {
            resampleRows(rows, middle, madeAcross, needed, across);
            madeAcross = needed;
        }
        resampleColumns(middle, result.row(y), y, down, sums);
    }
    return result;
}

} // namespace vistorn::imaging
