#pragma once

#include "imaging/Image.h"

#include <cstdint>
#include <span>
#include <string>

namespace vistorn::imaging {

// Decodes a large baseline JPEG at full size in two bands on two threads: the lower band
// skips the upper one's rows (entropy decoding only) and decodes its own. Gives the same
// pixels as one pass. Returns false when the file is not suited (small, progressive,
// one core) and nothing was decoded; throws ImagingError(Corrupt) for damaged data, and for
// data that ends early unless `truncated` is given, which is then set instead.
bool decodeJpegInBands(std::span<const std::uint8_t> jpeg, Image& image, bool* truncated = nullptr);

} // namespace vistorn::imaging
