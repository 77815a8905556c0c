#pragma once

#include "imaging/Image.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vistorn::imaging {

// The text chunks (tEXt, zTXt, iTXt) of a PNG file in file order, except the XMP packet
// ("XML:com.adobe.xmp"), which the decoder reports as `Metadata::xmp`. A damaged chunk
// list ends the walk; what was found so far is kept.
std::vector<PngTextChunk> readPngTextChunks(std::span<const std::uint8_t> png);

// The PNG with `chunks` inserted before its first image data chunk, each with its CRC.
// Chunks that are not text chunks are left out. Throws ImagingError(CannotWrite) when the
// PNG has no image data chunk.
std::vector<std::uint8_t> withPngTextChunks(std::span<const std::uint8_t> png,
                                            std::span<const PngTextChunk> chunks);

// Throws ImagingError(Corrupt) unless the chunks run up to IEND: libpng treats missing
// image data at the end as a mere warning, and libvips then returns a partly grey picture.
void requireCompletePng(std::span<const std::uint8_t> png);
// What a PNG says of its colours before the image data: an embedded profile (iCCP), the
// sRGB chunk, the gamma (gAMA, the encoding exponent × 100000; 0 when absent) and the
// chromaticities (cHRM: white, red, green and blue x and y, each × 100000).
struct PngColourChunks {
    bool iccp = false;
    bool srgb = false;
    std::uint32_t gamma = 0;
    bool hasChromaticities = false;
    std::array<std::uint32_t, 8> chromaticities{};
};
PngColourChunks readPngColourChunks(std::span<const std::uint8_t> png);

// CRC-32 as PNG chunks carry it, computed over the chunk type and data.
std::uint32_t pngCrc(std::span<const std::uint8_t> bytes);

// JPEG comments as PNG "Comment" chunks: tEXt for plain ASCII, otherwise iTXt, whose text
// is UTF-8 where tEXt would read the bytes as Latin-1.
std::vector<PngTextChunk> commentChunks(std::span<const std::string> comments);

// The texts of the uncompressed "Comment" chunks, for formats that hold comments.
std::vector<std::string> commentsOf(std::span<const PngTextChunk> chunks);

} // namespace vistorn::imaging
