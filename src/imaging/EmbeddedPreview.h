#pragma once
// The preview a camera stores inside a JPEG (the EXIF thumbnail or a maker-note
// preview): a small JPEG of its own that shows long before the image itself is decoded.

#include "imaging/Image.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vistorn::imaging {

// The smallest embedded preview that is at least `minWidth` × `minHeight` as shown, decoded
// and turned the way the image's EXIF orientation says. Only a preview with the image's own
// proportions is taken: one cropped or letterboxed to another shape would jump when the
// image replaces it. Nothing when the file has no such preview.
std::optional<Image> decodeEmbeddedPreview(std::span<const std::uint8_t> jpeg, int minWidth,
                                           int minHeight);
// The same for the JPEG file at `path`; nothing when it cannot be read.
std::optional<Image> loadEmbeddedPreview(const std::string& path, int minWidth, int minHeight);

} // namespace vistorn::imaging
