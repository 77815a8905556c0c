#pragma once

#include "imaging/Image.h"

#include <cstdint>
#include <span>

namespace vistorn::imaging {

// Camera raw files through LibRaw. With a minimum size, the embedded JPEG preview is used
// when it covers that size, which is many times faster than developing the raw data.
// The camera's orientation is reported in the image, not applied.
Image decodeCameraRaw(std::span<const std::uint8_t> bytes, int minWidth = 0, int minHeight = 0);

} // namespace vistorn::imaging
