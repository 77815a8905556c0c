#pragma once

#include "imaging/FormatSniffer.h"
#include "imaging/Geometry.h"
#include "imaging/Image.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vistorn::imaging {

// The part of the engine that runs on libvips. vips and GLib stay inside its .cpp so
// that the public headers can be included by Qt code.

// Starts libvips once per process; every function below calls it.
void ensureVipsStarted();

// How many threads of its own libvips may use for one operation.
void setVipsThreadsPerJob(int threads);

// Decodes a file whose format was sniffed, into 8 bits per channel (grey or sRGB, with
// alpha when the file has it). Refuses images over the pixel limit before decoding.
// `lenient` decodes what there is of a file that ends early instead of failing.
Image vipsDecode(std::span<const std::uint8_t> bytes, ImageFormat format, bool lenient = false);

// What the header of a file that libvips reads says, its pixels left undecoded.
struct VipsHeader {
    int width = 0;
    int height = 0;
    int depth = 0;       // bands × bits per band, as stored
    int orientation = 1; // EXIF orientation
    std::vector<std::uint8_t> exif;
    std::vector<std::uint8_t> icc; // the embedded profile, as stored
};

// Reads only the header: libvips loads lazily, so no pixel is decoded. Throws
// ImagingError(Corrupt) when the header cannot be read.
VipsHeader vipsReadHeader(std::span<const std::uint8_t> bytes, ImageFormat format);

struct VipsSaveOptions {
    int paletteBits = 0;   // PNG/GIF: write a palette of this many bits (1, 2, 4, 8); 0 = none
    int greyBits = 0;      // PNG: bits of a grey image without palette (1 for black and white)
    int quality = 90;      // lossy formats (WebP, JPEG 2000)
    bool lossless = false; // WebP: code losslessly; `quality` is then ignored
};

// Encodes to PNG, GIF, TIFF, JPEG 2000 or WebP in memory, keeping EXIF, ICC and XMP
// where the format holds them.
std::vector<std::uint8_t> vipsEncode(const Image& image, ImageFormat format,
                                     const VipsSaveOptions& options);

// Resizes rows owned elsewhere, without copying them; no metadata. `stop`, when given, is
// asked as the rows are made; true ends the resize with ImagingError.
Image vipsResize(const PixelRows& rows, int width, int height, Filter filter,
                 const std::function<bool()>& stop = {});
Image vipsRotate(const Image& image, double degreesCounterClockwise,
                 std::array<std::uint8_t, 4> background);

// The pixels converted from their embedded ICC profile to sRGB, relative colorimetric,
// with the profile dropped; grey stays grey and alpha is kept.
Image vipsTransformToSrgb(const Image& image);

// A profile built into libvips by name; empty when there is none.
std::vector<std::uint8_t> vipsBuiltInProfile(const std::string& name);

// Formats that libvips decodes here, whose header it reads without the pixels and which
// it can shrink while loading.
bool decodedByVips(ImageFormat format);

} // namespace vistorn::imaging
