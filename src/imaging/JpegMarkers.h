#pragma once

#include "imaging/Image.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vistorn::imaging {

// The most data one JPEG marker segment holds.
constexpr std::size_t kMaxJpegMarkerPayload = 65533;

// EXIF, ICC, XMP, IPTC and comment blocks of a JPEG file, found by walking its markers up
// to the first scan. Damaged markers end the walk; what was found so far is kept.
Metadata readJpegMetadata(std::span<const std::uint8_t> jpeg);

// Whether the file has Adobe's APP14 marker, whose CMYK files store ink inverted.
bool hasAdobeMarker(std::span<const std::uint8_t> jpeg);

// Whether the first frame marker is a progressive one (SOF2, SOF6, SOF10, SOF14); true when
// none is found in `jpeg`, which may be only the file's start.
bool isProgressiveJpeg(std::span<const std::uint8_t> jpeg);

// The APP13 marker payloads that hold a Photoshop resource block (as `Metadata::iptc`
// keeps it), each starting with "Photoshop 3.0\0"; none when the block lacks that header.
std::vector<std::vector<std::uint8_t>> splitPhotoshopBlock(std::span<const std::uint8_t> iptc);

// Orientation (1..8) in an EXIF block that starts with "Exif\0\0"; 1 when absent or invalid.
int readExifOrientation(std::span<const std::uint8_t> exif);

// Rewrites the orientation tag in place; false when the block has no orientation tag.
bool writeExifOrientation(std::span<std::uint8_t> exif, int orientation);

// Rewrites the orientation tag of the EXIF block inside a whole JPEG file in place.
bool writeJpegFileOrientation(std::span<std::uint8_t> jpeg, int orientation);

} // namespace vistorn::imaging
