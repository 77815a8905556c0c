#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vistorn::imaging {

// Lossless JPEG edits. Rotations are clockwise.
enum class LosslessTransform {
    Rotate90,
    Rotate180,
    Rotate270,
    MirrorHorizontally,
    MirrorVertically,
};

// Whether applying `steps` in order, after the file's EXIF orientation has been folded in,
// can be done without touching a single pixel: the image size must fit the block grid the
// transform moves. Throws ImagingError when the file is no readable JPEG.
bool canTransformLosslessly(const std::string& path, std::span<const LosslessTransform> steps);
bool canTransformLosslessly(std::span<const std::uint8_t> jpeg,
                            std::span<const LosslessTransform> steps);

// Applies `steps` in order to the JPEG file itself as one perfect transform: the image as
// shown (EXIF orientation folded in) is turned, the orientation tag is reset to 1 and every
// marker is kept. The old file stays in place until the new one is complete on disk.
// Throws ImagingError(CannotWrite) when the transform cannot be perfect.
void transformJpegFile(const std::string& path, std::span<const LosslessTransform> steps);

// The same on bytes in memory.
std::vector<std::uint8_t> transformJpeg(std::span<const std::uint8_t> jpeg,
                                        std::span<const LosslessTransform> steps);

} // namespace vistorn::imaging
