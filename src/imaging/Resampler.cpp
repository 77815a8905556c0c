#include "imaging/Resampler.h"

#include "imaging/ImagingError.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PAIRED_RGB_STEPS 1
#endif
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
    bool fitsSixteenBits = true; // every weight, for the paired multiply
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
        for (int k = 0; k < count; ++k) {
            out[k] = std::int32_t(std::lround(exact[std::size_t(k)] / sum * (1 << kWeightBits)));
            weights.fitsSixteenBits = weights.fitsSixteenBits && std::abs(out[k]) < 32768;
        }
    }
    return weights;
}

std::uint8_t toByte(std::int32_t sum) {
    return std::uint8_t(std::clamp((sum + (1 << (kWeightBits - 1))) >> kWeightBits, 0, 255));
}

// One row across: each output pixel from `taps` neighbouring input pixels.
template <int Channels>
void resamplePixels(const std::uint8_t* in, std::uint8_t* out, int from, int to,
                    const Weights& weights) {
    for (int x = from; x < to; ++x) {
        const std::int32_t* w = &weights.weight[std::size_t(x) * std::size_t(weights.taps)];
        const std::uint8_t* pixel = in + std::size_t(weights.first[std::size_t(x)]) * Channels;
        std::int32_t sum[Channels] = {};
        const int count = weights.count[std::size_t(x)];
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < Channels; ++c)
                sum[c] += w[k] * pixel[k * Channels + c];
        for (int c = 0; c < Channels; ++c)
            out[x * Channels + c] = toByte(sum[c]);
    }
}

#ifdef PAIRED_RGB_STEPS
// The same for RGB, two input pixels a step: their bytes spread to 16 bits in pairs (R0 R1,
// G0 G1, B0 B1) and multiplied with the pair of weights in one instruction. Each step loads
// 8 bytes, two past the pair, so the last pixels of a row, whose window ends within three
// pixels of its end, go the plain way. The sums, and so the bytes, are the same.
[[gnu::target("ssse3")]] void resampleRgbPixels(const std::uint8_t* in, std::uint8_t* out,
                                                int inWidth, int width, const Weights& weights) {
    const __m128i spread = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
    const __m128i half = _mm_set1_epi32(1 << (kWeightBits - 1));
    int x = 0;
    for (; x < width; ++x) {
        const int first = weights.first[std::size_t(x)];
        const int count = weights.count[std::size_t(x)];
        if (first + count + 2 > inWidth)
            break; // the windows only move right: the rest are near the end
        const std::int32_t* w = &weights.weight[std::size_t(x) * std::size_t(weights.taps)];
        const std::uint8_t* pixel = in + std::size_t(first) * 3;
        __m128i sum = _mm_setzero_si128();
        for (int k = 0; k < count; k += 2) {
            const std::uint32_t second = k + 1 < count ? std::uint32_t(w[k + 1]) : 0;
            const __m128i pair =
                _mm_set1_epi32(std::int32_t((second << 16) | (std::uint32_t(w[k]) & 0xFFFFu)));
            const __m128i bytes = _mm_shuffle_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel + 3 * k)), spread);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(bytes, pair));
        }
        sum = _mm_srai_epi32(_mm_add_epi32(sum, half), kWeightBits);
        sum = _mm_packus_epi16(_mm_packs_epi32(sum, sum), sum);
        const std::uint32_t rgb = std::uint32_t(_mm_cvtsi128_si32(sum));
        std::memcpy(out + std::size_t(x) * 3, &rgb, 3);
    }
    resamplePixels<3>(in, out, x, width, weights);
}
#endif

void resampleRow(const std::uint8_t* in, int inWidth, std::uint8_t* out, int width, int channels,
                 const Weights& weights) {
    if (channels == 1) {
        resamplePixels<1>(in, out, 0, width, weights);
        return;
    }
#ifdef PAIRED_RGB_STEPS
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3 && weights.fitsSixteenBits) {
        resampleRgbPixels(in, out, inWidth, width, weights);
        return;
    }
#endif
    (void)inWidth;
    resamplePixels<3>(in, out, 0, width, weights);
}

// One output row down: a weighted sum of whole rows across, which the compiler vectorises.
[[gnu::always_inline]] inline void sumRowsDown(const std::uint8_t* const* across, std::size_t bytes,
                                               std::uint8_t* out, const std::int32_t* w, int count,
                                               std::int32_t* sums) {
    std::fill(sums, sums + bytes, 0);
    for (int k = 0; k < count; ++k) {
        const std::uint8_t* in = across[k];
        const std::int32_t weight = w[k];
        for (std::size_t i = 0; i < bytes; ++i)
            sums[i] += weight * in[i];
    }
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = toByte(sums[i]);
}

#ifdef PAIRED_RGB_STEPS
// The same loops vectorised eight lanes wide. Chosen at run time rather than by an ifunc,
// whose resolver runs before a sanitizer's runtime is ready.
[[gnu::target("avx2")]] void sumRowsDownAvx2(const std::uint8_t* const* across, std::size_t bytes,
                                             std::uint8_t* out, const std::int32_t* w, int count,
                                             std::int32_t* sums) {
    sumRowsDown(across, bytes, out, w, count, sums);
}
#endif

void resampleColumns(const std::uint8_t* const* across, std::size_t bytes, std::uint8_t* out,
                     const std::int32_t* w, int count, std::int32_t* sums) {
#ifdef PAIRED_RGB_STEPS
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        sumRowsDownAvx2(across, bytes, out, w, count, sums);
        return;
    }
#endif
    sumRowsDown(across, bytes, out, w, count, sums);
}

} // namespace

bool separableResamplerTakes(int channels, Filter filter) noexcept {
    return (channels == 1 || channels == 3) &&
           (filter == Filter::Lanczos3 || filter == Filter::Linear);
}

namespace {

void checkResampled(const PixelRows& rows, int width, int height, Filter filter) {
    if (rows.empty() || width <= 0 || height <= 0 ||
        !separableResamplerTakes(rows.channels, filter))
        throw ImagingError(ImagingError::Kind::Corrupt, "The image could not be resized.");
}

// Output rows [firstRow, lastRow) of `result`. Each row comes out the same wherever the band
// starts: the rows across are made afresh from the first one its window reads.
void resampleBand(const PixelRows& rows, Image& result, int firstRow, int lastRow, Filter filter,
                  const std::function<bool()>& stop, const std::function<void(int)>& waitForRows) {
    const int width = result.width();
    const Weights across = weightsFor(rows.width, width, filter);
    const Weights down = weightsFor(rows.height, result.height(), filter);
    // Only the rows across that the next output row reads are kept, in a ring: the windows
    // move down the picture, never back.
    const int ringRows = std::min(down.taps, rows.height);
    Image ring(width, ringRows, rows.channels);
    const std::size_t bytes = std::size_t(width) * std::size_t(rows.channels);
    std::vector<std::int32_t> sums(bytes);
    std::vector<const std::uint8_t*> window(std::size_t(down.taps));
    int madeAcross = firstRow < lastRow ? down.first[std::size_t(firstRow)] : 0;
    for (int y = firstRow; y < lastRow; ++y) {
        if ((y - firstRow) % kRowsPerBand == 0 && stop && stop())
            throw ImagingError(ImagingError::Kind::Corrupt, "The image could not be resized.");
        const int first = down.first[std::size_t(y)];
        const int count = down.count[std::size_t(y)];
        if (first + count > madeAcross) {
            if (waitForRows)
                waitForRows(first + count);
            for (madeAcross = std::max(madeAcross, first); madeAcross < first + count; ++madeAcross)
                resampleRow(rows.data + rows.stride * std::size_t(madeAcross), rows.width,
                            ring.row(madeAcross % ringRows), width, rows.channels, across);
        }
        for (int k = 0; k < count; ++k)
            window[std::size_t(k)] = ring.row((first + k) % ringRows);
        resampleColumns(window.data(), bytes, result.row(y),
                        &down.weight[std::size_t(y) * std::size_t(down.taps)], count, sums.data());
    }
}

} // namespace

Image resampleSeparable(const PixelRows& rows, int width, int height, Filter filter,
                        const std::function<bool()>& stop,
                        const std::function<void(int)>& waitForRows) {
    checkResampled(rows, width, height, filter);
    Image result(width, height, rows.channels);
    resampleBand(rows, result, 0, height, filter, stop, waitForRows);
    return result;
}

void resampleSeparableRows(const PixelRows& rows, Image& result, int firstRow, int lastRow,
                           Filter filter, const std::function<void(int)>& waitForRows) {
    checkResampled(rows, result.width(), result.height(), filter);
    if (result.channels() != rows.channels || firstRow < 0 || lastRow > result.height())
        throw ImagingError(ImagingError::Kind::Corrupt, "The image could not be resized.");
    resampleBand(rows, result, firstRow, lastRow, filter, {}, waitForRows);
}

int firstRowReadingFrom(int inSize, int outSize, Filter filter, int inputRow) {
    const Weights down = weightsFor(inSize, outSize, filter);
    int row = 0;
    while (row < outSize && down.first[std::size_t(row)] < inputRow)
        ++row;
    return row;
}

} // namespace vistorn::imaging
