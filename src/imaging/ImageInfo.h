#pragma once

#include "imaging/FormatSniffer.h"

#include <cstdint>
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
};

// Reads the facts of an image file from its header: only icons are decoded for it. Throws
// ImagingError.
ImageInfo readImageInfo(const std::string& path);

} // namespace vistorn::imaging
