#pragma once
// What an image file holds beyond the one 8-bit picture the viewer edits, so that a
// save can tell what writing that picture back would lose.

#include "imaging/FormatSniffer.h"

#include <cstdint>
#include <span>
#include <string>

namespace vistorn::imaging {

struct StoredImage {
    ImageFormat format = ImageFormat::Unknown;
    // Frames of an animation, pages of a document, or images of an icon file.
    int frames = 1;
    // The widest sample the file stores: 16 for a 16-bit PNG, TIFF or PNM.
    int bitsPerSample = 8;
};

// Reads the facts from the file's headers without decoding its pixels. Throws
// ImagingError when the file cannot be read.
StoredImage readStoredImage(const std::string& path);
StoredImage describeStoredImage(std::span<const std::uint8_t> bytes, std::string_view extension);

} // namespace vistorn::imaging
