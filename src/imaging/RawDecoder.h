#pragma once

#include "imaging/Geometry.h"
#include "imaging/Image.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vistorn::imaging {

// Camera raw files through LibRaw. With a minimum size, the embedded JPEG preview is used
// when it covers that size, which is many times faster than developing the raw data.
// The camera's orientation is reported in the image, not applied.
Image decodeCameraRaw(std::span<const std::uint8_t> bytes, int minWidth = 0, int minHeight = 0);

// Only the embedded JPEG preview of the raw file at `path`, when it covers `minWidth` ×
// `minHeight` as shown, turned upright; nothing otherwise, and nothing is developed. LibRaw
// reads the file's header and the preview, not the whole file.
std::optional<Image> loadCameraRawPreview(const std::string& path, int minWidth, int minHeight);

// The size of the raw file at `path` once developed, upright as decodeCameraRaw gives it,
// read from its header; nothing when LibRaw does not take the file.
std::optional<Size> readCameraRawSize(const std::string& path);

} // namespace vistorn::imaging
