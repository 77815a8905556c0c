#pragma once

#include "imaging/Image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vistorn::imaging {

// EXIF, ICC and XMP blocks of a JPEG file, found by walking its markers up to the first
// scan. Damaged markers end the walk; what was found so far is kept.
Metadata readJpegMetadata(std::span<const std::uint8_t> jpeg);

// Orientation (1..8) in an EXIF block that starts with "Exif\0\0"; 1 when absent or invalid.
int readExifOrientation(std::span<const std::uint8_t> exif);

// Rewrites the orientation tag in place; false when the block has no orientation tag.
bool writeExifOrientation(std::span<std::uint8_t> exif, int orientation);

// Rewrites the orientation tag of the EXIF block inside a whole JPEG file in place.
bool writeJpegFileOrientation(std::span<std::uint8_t> jpeg, int orientation);

} // namespace vistorn::imaging
