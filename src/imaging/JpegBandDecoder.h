#pragma once

#include "imaging/Geometry.h"
#include "imaging/Image.h"
#include "imaging/RowListener.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vistorn::imaging {

// Decodes a large baseline JPEG at full size in two bands on two threads: the lower band
// skips the upper one's rows (entropy decoding only) and decodes its own. Gives the same
// pixels as one pass. Returns false when the file is not suited (small, progressive,
// one core) and nothing was decoded; throws ImagingError(Corrupt) for damaged data, and for
// data that ends early unless `truncated` is given, which is then set instead.
bool decodeJpegInBands(std::span<const std::uint8_t> jpeg, Image& image, bool* truncated = nullptr);

// Decodes a JPEG at full size on the calling thread into `image`, which has that size, and
// tells `listener` of the rows as they are done; errors as decodeJpegInBands. Does not call
// begin() or end().
void decodeJpegTellingRows(std::span<const std::uint8_t> jpeg, Image& image, RowListener& listener,
                           bool* truncated = nullptr);

// Decodes a JPEG at the DCT scale `scaleNum` / `scaleDenom` into `decoded`, which has the
// scaled size, and resamples it to width × height with `filter` on the calling thread while
// a second thread decodes: the resampler follows the decoder a few rows behind, so the
// picture is ready soon after the last row. Grey or RGB, a filter resampleSeparable takes.
// The same pixels as decoding first and resampling after. Nothing when no second thread
// could start and nothing was done; throws ImagingError as decodeJpegInBands does.
std::optional<Image> decodeJpegWhileResampling(std::span<const std::uint8_t> jpeg, int scaleNum,
                                               int scaleDenom, Image& decoded, int width,
                                               int height, Filter filter, bool* truncated);

// decodeJpegWhileResampling in two bands: the calling thread decodes and resamples the upper
// band of the picture while a second thread reads through it and does the lower one, so both
// cores decode. More work in all than one decoding thread, but the picture is ready sooner:
// for a decode that nothing runs beside. The same pixels; nothing when the file is not suited
// (progressive, too few rows, one core) or no second thread could start, and nothing was
// done; throws ImagingError as decodeJpegInBands does.
std::optional<Image> decodeJpegResampledInBands(std::span<const std::uint8_t> jpeg, int scaleNum,
                                                int scaleDenom, Image& decoded, int width,
                                                int height, Filter filter, bool* truncated);

} // namespace vistorn::imaging
