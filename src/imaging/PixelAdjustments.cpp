/*
 * Per-pixel adjustments on 8-bit interleaved images, each returning a new Image and never writing
 * to the one passed in. Gamma correction and histogram equalisation build one 256-entry lookup
 * table per colour channel and apply them all through applyLuts. Sharpening compares each value
 * with a window mean taken from a per-channel summed-area table. Conversion to grey, to RGB and
 * removal of alpha build a fresh image with withSameMetadata. Alpha is taken to be the last
 * channel and is left as it is, and each computed result records its source depth as 8 bits times
 * its channel count.
 */
#include "imaging/PixelAdjustments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vistorn::imaging {

namespace {

using Lut = std::array<std::uint8_t, 256>;

// The channel count without alpha: RGBA 4 gives 3 and grey with alpha 2 gives 1.
int colourChannels(const Image& image) {
    return image.hasAlpha() ? image.channels() - 1 : image.channels();
}

// Applies one lookup table per colour channel; alpha passes through.
Image applyLuts(const Image& image, const std::array<Lut, 3>& luts) {
    // The copy is looked up in place; with three tables, at most three colour channels are mapped.
    Image result = image;
    const int colours = colourChannels(image);
    for (int y = 0; y < result.height(); ++y) {
        std::uint8_t* p = result.row(y);
        for (int x = 0; x < result.width(); ++x, p += result.channels())
            for (int c = 0; c < colours; ++c)
                p[c] = luts[std::size_t(c)][p[c]];
    }
    result.setSourceDepth(8 * result.channels());
    return result;
}

Lut identityLut() {
    Lut lut{};
    for (int i = 0; i < 256; ++i)
        lut[std::size_t(i)] = std::uint8_t(i);
    return lut;
}

// Rounds, then clamps: 255.6 gives 255 and -0.4 gives 0.
std::uint8_t clampToByte(double value) {
    return std::uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

// Sums over a square window via a summed-area table; the window is clipped at the edges.
class WindowMeans {
public:
    // The table has one extra row and column of zeros; entry (x+1, y+1) holds the sum of every
    // value from (0, 0) to (x, y), made from this row's running sum plus the entry above. 64-bit
    // sums keep large images from overflowing.
    WindowMeans(const Image& image, int channel) : width_(image.width()), height_(image.height()) {
        sums_.assign(std::size_t(width_ + 1) * std::size_t(height_ + 1), 0);
        for (int y = 0; y < height_; ++y) {
            std::uint64_t rowSum = 0;
            const std::uint8_t* p = image.row(y) + channel;
            for (int x = 0; x < width_; ++x, p += image.channels()) {
                rowSum += *p;
                at(x + 1, y + 1) = at(x + 1, y) + rowSum;
            }
        }
    }
    // Four lookups by inclusion-exclusion. The divisor is the clipped area, so radius 1 at (0, 0)
    // averages the 4 pixels present, not 9.
    double mean(int x, int y, int radius) const {
        const int x0 = std::max(0, x - radius), y0 = std::max(0, y - radius);
        const int x1 = std::min(width_, x + radius + 1), y1 = std::min(height_, y + radius + 1);
        const std::uint64_t sum = at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
        return double(sum) / double((x1 - x0) * (y1 - y0));
    }

private:
    std::uint64_t& at(int x, int y) {
        return sums_[std::size_t(y) * std::size_t(width_ + 1) + std::size_t(x)];
    }
    std::uint64_t at(int x, int y) const {
        return sums_[std::size_t(y) * std::size_t(width_ + 1) + std::size_t(x)];
    }

    int width_;
    int height_;
    std::vector<std::uint64_t> sums_;
};

} // namespace

Image applyGamma(const Image& image, double gamma, ChannelMask channels) {
    // A non-positive gamma has no meaning in the power below, so the image comes back unchanged.
    if (gamma <= 0)
        return image;
    Lut corrected{};
    for (int i = 0; i < 256; ++i)
        corrected[std::size_t(i)] = clampToByte(255.0 * std::pow(i / 255.0, 1.0 / gamma));
    const Lut same = identityLut();
    std::array<Lut, 3> luts{same, same, same};
    if (image.isGrey()) {
        // Grey has one colour channel, so any chosen colour selects it.
        if (channels.red || channels.green || channels.blue)
            luts[0] = corrected;
    } else {
        luts[0] = channels.red ? corrected : same;
        luts[1] = channels.green ? corrected : same;
        luts[2] = channels.blue ? corrected : same;
    }
    return applyLuts(image, luts);
}

Image equalizeHistogram(const Image& image) {
    std::array<Lut, 3> luts{identityLut(), identityLut(), identityLut()};
    const int colours = colourChannels(image);
    // first holds the pixel count of the lowest occupied level, not the level itself.
    const std::uint64_t total = std::uint64_t(image.width()) * std::uint64_t(image.height());
    for (int c = 0; c < colours; ++c) {
        std::array<std::uint64_t, 256> histogram{};
        for (int y = 0; y < image.height(); ++y) {
            const std::uint8_t* p = image.row(y) + c;
            for (int x = 0; x < image.width(); ++x, p += image.channels())
                ++histogram[*p];
        }
        // Classic equalisation: map the cumulative count, with the first occupied level
        // going to 0 and the last to 255.
        std::uint64_t first = 0;
        for (auto count : histogram)
            if (count != 0) {
                first = count;
                break;
            }
        // All pixels on one level (or an empty image, 0 == 0) would make the divisor below zero.
        if (total == first)
            continue; // a single level has nothing to spread
        std::uint64_t cumulative = 0;
        for (int level = 0; level < 256; ++level) {
            cumulative += histogram[std::size_t(level)];
            // Pixels 10, 10, 20, 30: first = 2 and total = 4, so 10 maps to 0, 20 to 127.5 (which
            // becomes 128) and 30 to 255. Levels below the first occupied one map to 0.
            const double scaled =
                double(cumulative - std::min(cumulative, first)) / double(total - first) * 255.0;
            luts[std::size_t(c)][std::size_t(level)] = clampToByte(scaled);
        }
    }
    return applyLuts(image, luts);
}

Image sharpen(const Image& image, int intensity, int neighbourhood) {
    if (intensity <= 0 || image.empty())
        return image;
    // The window side is 2·radius + 1: neighbourhood 3 gives 5 × 5, and 0 or 1 both give 3 × 3.
    const int radius = std::max(1, neighbourhood - 1);
    // Intensity 20 moves a value by the whole difference: 100 against a mean of 80 becomes 120.
    const double amount = intensity / 20.0;
    Image result = image;
    for (int c = 0; c < colourChannels(image); ++c) {
        // The means come from the unchanged input, so pixels sharpened earlier never feed later
        // windows.
        const WindowMeans means(image, c);
        for (int y = 0; y < image.height(); ++y) {
            const std::uint8_t* in = image.row(y) + c;
            std::uint8_t* out = result.row(y) + c;
            for (int x = 0; x < image.width(); ++x) {
                const std::size_t offset = std::size_t(x) * std::size_t(image.channels());
                const double value = in[offset];
                out[offset] = clampToByte(value + amount * (value - means.mean(x, y, radius)));
            }
        }
    }
    result.setSourceDepth(8 * result.channels());
    return result;
}

Image toGrey(const Image& image) {
    if (image.isGrey())
        return image;
    Image result = image.withSameMetadata(image.width(), image.height(), image.hasAlpha() ? 2 : 1);
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* in = image.row(y);
        std::uint8_t* out = result.row(y);
        for (int x = 0; x < image.width(); ++x, in += image.channels(), out += result.channels()) {
            // Rec. 601 weights in thousandths, with +500 to round to the nearest: pure red (255,
            // 0, 0) gives 76745 / 1000 = 76.
            out[0] = std::uint8_t((299 * in[0] + 587 * in[1] + 114 * in[2] + 500) / 1000);
            if (image.hasAlpha())
                out[1] = in[3];
        }
    }
    result.setSourceDepth(8 * result.channels());
    return result;
}

Image compositeOverWhite(const Image& image) {
    if (!image.hasAlpha())
        return image;
    const int colours = image.channels() - 1;
    Image result = image.withSameMetadata(image.width(), image.height(), colours);
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* in = image.row(y);
        std::uint8_t* out = result.row(y);
        for (int x = 0; x < image.width(); ++x, in += image.channels(), out += colours) {
            const int alpha = in[colours];
            for (int c = 0; c < colours; ++c)
                out[c] = std::uint8_t((in[c] * alpha + 255 * (255 - alpha) + 127) / 255);
        }
    }
    result.setSourceDepth(8 * colours);
    return result;
}

Image toRgb(const Image& image) {
    const Image opaque = compositeOverWhite(image);
    if (opaque.channels() == 3)
        return opaque;
    Image result = opaque.withSameMetadata(opaque.width(), opaque.height(), 3);
    for (int y = 0; y < opaque.height(); ++y) {
        const std::uint8_t* in = opaque.row(y);
        std::uint8_t* out = result.row(y);
        // What is left after compositing here is grey with one byte per pixel, so in[x] is that
        // pixel's value.
        for (int x = 0; x < opaque.width(); ++x, out += 3)
            out[0] = out[1] = out[2] = in[x];
    }
    result.setSourceDepth(24);
    return result;
}

} // namespace vistorn::imaging
