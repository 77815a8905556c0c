#pragma once

#include "imaging/FormatSniffer.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vistorn::imaging {

// What an image-information view shows about a file.
struct ImageInfo {
    ImageFormat format = ImageFormat::Unknown;
    int width = 0; // as stored, before the EXIF orientation
    int height = 0;
    int depth = 0; // bits per pixel as stored; 1, 4 or 8 for palette files
    std::uint64_t fileSize = 0;
    int orientation = 1;
    // Label and value pairs: format, size, depth, file size, then camera data from EXIF.
    std::vector<std::pair<std::string, std::string>> lines;
    // The file's EXIF block as the header gave it (most start with "Exif\0\0") and its
    // embedded colour profile; empty when it has none.
    std::vector<std::uint8_t> exif;
    std::vector<std::uint8_t> icc;
};

// Reads the facts of an image file from its header: only icons are decoded for it. Throws
// ImagingError.
ImageInfo readImageInfo(const std::string& path);
// The same from `bytes` already read from `path`: the whole file, or for a JPEG the start that
// readJpegHead gives (the file size is then that of the bytes).
ImageInfo readImageInfo(const std::string& path, std::span<const std::uint8_t> bytes);

// Groups digits by thousands: 1234567 → "1,234,567".
std::string groupedNumber(std::uint64_t value);

} // namespace vistorn::imaging
