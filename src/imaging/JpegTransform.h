#pragma once

#include <cstdint>
#include <optional>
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

// An area of the picture as shown after the orientation and the steps, to keep.
struct LosslessCrop {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const LosslessCrop&) const = default;
};

// The cell of the block grid of the picture as shown after the orientation and `steps`:
// a lossless crop's left and top edges must be multiples of it. Throws when no JPEG.
struct GridCell {
    int width = 8, height = 8;
    bool operator==(const GridCell&) const = default;
};
GridCell losslessCropGrid(std::span<const std::uint8_t> jpeg,
                          std::span<const LosslessTransform> steps);
GridCell losslessCropGrid(const std::string& path, std::span<const LosslessTransform> steps);

// Whether applying `steps` in order, after the file's EXIF orientation has been folded in,
// then keeping only `crop`, can be done without touching a single pixel: the image size
// must fit the block grid the transform moves, and the crop's left and top edges must fall
// on the grid of the result (losslessCropGrid), its area inside the result and not empty.
// Throws ImagingError when the file is no readable JPEG.
bool canTransformLosslessly(const std::string& path, std::span<const LosslessTransform> steps,
                            std::optional<LosslessCrop> crop = {});
bool canTransformLosslessly(std::span<const std::uint8_t> jpeg,
                            std::span<const LosslessTransform> steps,
                            std::optional<LosslessCrop> crop = {});

// Applies `steps` in order to the JPEG file itself as one perfect transform, then keeps
// only `crop` of the result: the image as shown (EXIF orientation folded in) is turned, the
// orientation tag is reset to 1 and every marker is kept. A crop of the whole picture is no
// crop. The old file stays in place until the new one is complete on disk. Throws
// ImagingError(CannotWrite) when the transform or the crop cannot be perfect, leaving the
// file as it was.
void transformJpegFile(const std::string& path, std::span<const LosslessTransform> steps,
                       std::optional<LosslessCrop> crop = {});

// The same on bytes in memory.
std::vector<std::uint8_t> transformJpeg(std::span<const std::uint8_t> jpeg,
                                        std::span<const LosslessTransform> steps,
                                        std::optional<LosslessCrop> crop = {});

} // namespace vistorn::imaging
