#pragma once

#include "imaging/FormatSniffer.h"
#include "imaging/Image.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vistorn::imaging {

struct SaveOptions {
    int jpegQuality = 85;  // 1..100
    int jpegSmoothing = 0; // 0..100
    int lossyQuality = 90; // WebP and JPEG 2000
    // WebP: code losslessly (every visible pixel kept exactly; `lossyQuality` is ignored).
    // A lossless file being saved again should say so: see isLosslessWebP.
    bool lossless = false;
};

// Whether files with this extension (no dot, any case) can be written.
bool canWriteExtension(std::string_view extension);

// Encodes by the format the extension names. Images with at most 256 colours become
// palette files of the smallest fitting depth where the format has palettes. Throws
// ImagingError(UnsupportedFormat) for formats that cannot be written.
std::vector<std::uint8_t> encodeImage(const Image& image, std::string_view extension,
                                      const SaveOptions& options = {});

// Encodes, then replaces the file atomically (see writeFileAtomically). Nothing is written
// when encoding fails.
void saveImage(const Image& image, const std::string& path, const SaveOptions& options = {});

} // namespace vistorn::imaging
