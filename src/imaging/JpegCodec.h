#pragma once

#include "imaging/FileBytes.h"
#include "imaging/Geometry.h"
#include "imaging/Image.h"
#include "imaging/RowListener.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vistorn::imaging {

struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0; // 1 grey, 3 YCbCr/RGB, 4 CMYK/YCCK
    int mcuWidth = 8;   // size of the block grid that lossless transforms must fit
    int mcuHeight = 8;
    bool knownSubsampling = true;
};

// Reads the frame header; throws ImagingError(Corrupt) when there is none.
JpegHeader readJpegHeader(std::span<const std::uint8_t> jpeg);

// A progressive JPEG's decoder holds every coefficient of the picture until its last scan,
// two bytes a sample: above this budget such a picture is refused, not left to exhaust memory.
inline constexpr std::uint64_t kProgressiveJpegBudget = std::uint64_t(1) << 30;
// Bytes a decoder or a lossless transform holds for all of a JPEG's coefficients: two a
// sample, with chroma at the resolution the block grid says.
double jpegCoefficientBytes(const JpegHeader& header);
// Throws ImagingError(TooLarge) when the JPEG whose start (with its frame header) is `head`
// is progressive and would pass that budget.
void checkProgressiveJpegMemory(std::span<const std::uint8_t> head, const JpegHeader& header);

// The start of the JPEG file at `path` with its frame header and the blocks before it
// (EXIF, ICC): the first 64 KB nearly always, the whole file when larger blocks come first.
// Throws ImagingError: CannotOpen, or Corrupt when the file has no frame header.
FileBytes readJpegHead(const std::string& path, JpegHeader* header = nullptr);

// Decodes a JPEG file (grey or colour; not CMYK) into 1 or 3 channels. With a non-zero
// minimum size, decodes at the smallest DCT scale (1/8 .. 1) that still covers it, which
// is the fast path for thumbnails and fitted views. EXIF, ICC, XMP, IPTC and comments
// come along; the EXIF orientation is reported but not applied. A file that ends early
// fails, unless `truncated` is given: then the rows that could be decoded are kept and it
// is set to true. A large full-size decode uses two threads unless `twoThreads` is false.
// A full-size decode with a `listener` runs on the calling thread alone and tells it of
// every band of rows (RowListener); it has ended listening when this returns or throws.
Image decodeJpeg(std::span<const std::uint8_t> jpeg, int minWidth = 0, int minHeight = 0,
                 bool* truncated = nullptr, bool twoThreads = true,
                 RowListener* listener = nullptr);

// decodeJpeg straight to width × height: decoded at the smallest DCT scale that covers that
// size, then resampled with `filter`. With `twoThreads`, a large reduced decode is resampled
// while it decodes, on two threads; with `bands` as well, each thread decodes and resamples
// a band of the picture (decodeJpegResampledInBands). The orientation is reported, not
// applied.
Image decodeJpegResampled(std::span<const std::uint8_t> jpeg, int width, int height, Filter filter,
                          bool* truncated = nullptr, bool twoThreads = true, bool bands = false);

// decodeJpegResampled for the file at `path`, read through libjpeg a piece at a time rather
// than whole: a thumbnail of a photo of many megabytes then holds none of its bytes. `head`
// and `header` are what readJpegHead gave. Only for a reduced decode that one thread makes
// (nothing for a full-size one, a CMYK file, or, with `twoThreads`, one large enough for the
// two-thread path); a file that ends early is damaged. A picture above the pixel limit
// always takes this path on one thread: its reduced size must fit the pixel limit, and the
// picture kViewablePixelLimit. Throws ImagingError.
std::optional<Image> decodeJpegFileResampled(const std::string& path, const FileBytes& head,
                                             const JpegHeader& header, int width, int height,
                                             Filter filter, bool twoThreads);

struct JpegSaveOptions {
    int quality = 85;  // 1..100
    int smoothing = 0; // 0..100, libjpeg's smoothing factor
};

// Encodes with libjpeg, keeping the image's EXIF (with the orientation it still needs),
// ICC, XMP, IPTC and comments. Alpha is composited over white.
std::vector<std::uint8_t> encodeJpeg(const Image& image, const JpegSaveOptions& options);

} // namespace vistorn::imaging
