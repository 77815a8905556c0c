#pragma once

#include "imaging/Image.h"

namespace vistorn::imaging {

// Colour channels that gamma correction touches.
struct ChannelMask {
    bool red = true;
    bool green = true;
    bool blue = true;
};

// out = 255 · (in / 255)^(1 / gamma): values above 1 brighten, below 1 darken. A grey
// image is corrected when any channel is chosen; alpha is never changed.
Image applyGamma(const Image& image, double gamma, ChannelMask channels = {});

// Spreads each colour channel's histogram over the full range (alpha untouched).
Image equalizeHistogram(const Image& image);

// Unsharp masking: each colour value moves away from the mean of the square of side
// 2·neighbourhood − 1 around it by intensity / 20 of the difference. Intensity 0 is a copy.
Image sharpen(const Image& image, int intensity, int neighbourhood);

// Luma (Rec. 601) into one channel, or two when there is alpha.
Image toGrey(const Image& image);

// Three channels: grey is spread over RGB and alpha composited over white.
Image toRgb(const Image& image);

// Removes alpha by compositing over white; images without alpha come back unchanged.
Image compositeOverWhite(const Image& image);

} // namespace vistorn::imaging
