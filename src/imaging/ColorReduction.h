#pragma once

#include "imaging/Image.h"

namespace vistorn::imaging {

// Reduces to at most `colours` distinct colours (1..1024) with libimagequant, with
// Floyd–Steinberg dithering when asked. Images that already have few enough colours, and
// requests above 1024, come back unchanged. libimagequant builds palettes of up to 256
// entries, so requests between 257 and 1024 give 256 colours.
Image reduceColors(const Image& image, int colours, bool dither);

// Two colours, black and white, with error diffusion: a grey image holding only 0 and 255.
Image blackAndWhite(const Image& image);

} // namespace vistorn::imaging
