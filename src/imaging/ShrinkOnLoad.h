#pragma once
// Decoding straight to a small size. A full decode costs memory in proportion to the
// pixels: a 300 KB PNG of 10000 × 10000 pixels is 300 MB decoded. libvips shrinks such
// an image while it decodes it, band of rows by band of rows, so a thumbnail then costs
// memory in proportion to the file and the thumbnail instead.

#include "imaging/FormatSniffer.h"
#include "imaging/Image.h"
#include "imaging/ImageLoader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vistorn::imaging {

// What the start of an image file tells without decoding its pixels.
struct ImageHeader {
    ImageFormat format = ImageFormat::Unknown;
    // As stored, before the EXIF orientation (camera raw: as developed, upright); 0 when the
    // header was not read.
    int width = 0;
    int height = 0;
    int channels = 0;    // of the decoded picture (1 to 4); 0 when not known
    int orientation = 1; // EXIF orientation, 1 when there is none
    std::uint64_t fileSize = 0;
};

// Reads the header of the image file at `path`; the pixels are not decoded. For formats
// whose size is not read here (the small own decoders) the size stays 0.
// Nothing when the file cannot be read or is not an image.
std::optional<ImageHeader> peekImage(const std::string& path);

// Bytes the full decode of that file will take, padding included; for a header without a
// size a guess from the file size.
std::uint64_t decodedBytes(const ImageHeader& header);

// Whether a decode fitted into a small box costs much less than the full one: the format
// can leave out detail while it decodes (JPEG DCT scaling, reduced WebP and JPEG 2000
// levels, HEIF and camera raw previews). For the others it costs a whole decode.
bool quickToShrink(ImageFormat format);

// loadImage with a box to fit into (the options' maxWidth × maxHeight), except that an
// image much larger than the box, in a format libvips decodes, is shrunk while it is
// decoded instead of being decoded whole first. JPEG keeps its own DCT-scaled path.
// A picture above the pixel limit (up to kViewablePixelLimit) is shrunk from its file, read in
// order and never held whole, in memory that follows the box; only the fitted picture must
// then fit the limit. Without a box it is loadImage. Throws ImagingError.
Image loadImageShrunk(const std::string& path, const LoadOptions& options);

} // namespace vistorn::imaging
