#pragma once
// Between libvips images and ours, for the engine's own sources that run on libvips.
// It brings in libvips, so no public header and no Qt code includes it.

#include "imaging/FormatSniffer.h"
#include "imaging/Image.h"

#include <cstdint>
#include <functional>
#include <vector>
#include <vips/vips8>

namespace vistorn::imaging {

// Grey or sRGB, at most one alpha band, 8 bits per band.
vips::VImage toEightBitDisplay(vips::VImage in);
// Runs an 8-bit vips pipeline straight into our padded layout, within the pixel limit.
// `stop`, when given, is asked between bands of rows; true ends it with vips::VError.
Image fromVips(vips::VImage in, const std::function<bool()>& stop = {});
// Whether toEightBitDisplay keeps the numbers in the image's own colour space, so that its
// profile still describes them.
bool keepsColourSpace(const vips::VImage& in);
// A blob field of the image (ICC, EXIF, XMP); empty when it has none.
std::vector<std::uint8_t> blobOf(const vips::VImage& image, const char* field);
// Bits per band of a libvips band format.
int bitsOf(VipsBandFormat format);
// Opens the picture `source` holds with the loader of `format`, for sequential reading;
// `lenient` decodes what there is of a file that ends early instead of failing.
vips::VImage openWithLoader(vips::VSource source, ImageFormat format, bool lenient = false);
// The ink of a CMYK picture (a fifth band kept as alpha) in 8 bits, as CmykToSrgb takes it.
// libvips inverts every CMYK JPEG; only those with Adobe's marker store ink inverted, so
// `uninvert` turns the others back.
vips::VImage eightBitCmyk(vips::VImage in, bool uninvert);

} // namespace vistorn::imaging
