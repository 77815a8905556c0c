// Arbitrary bytes through the lossless JPEG transform, crop and their perfection query.
#include "imaging/Imaging.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

using namespace vistorn::imaging;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setPixelLimit(4'000'000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The last byte picks the transforms and a crop, on the block grid or off it; the rest
    // is the file.
    const std::uint8_t choice = data[size - 1];
    std::vector<LosslessTransform> steps;
    if (choice & 1)
        steps.push_back(LosslessTransform::Rotate90);
    if (choice & 2)
        steps.push_back(LosslessTransform::MirrorHorizontally);
    if (choice & 4)
        steps.push_back(LosslessTransform::Rotate180);
    if (choice & 8)
        steps.push_back(LosslessTransform::MirrorVertically);
    std::optional<LosslessCrop> crop;
    if (choice & 16)
        crop = LosslessCrop{8 * ((choice >> 5) & 3) + ((choice >> 7) & 1), 8, 24, 16};
    const std::span<const std::uint8_t> jpeg(data, size - 1);
    try {
        if (canTransformLosslessly(jpeg, steps, crop))
            transformJpeg(jpeg, steps, crop);
    } catch (const ImagingError&) {
    }
    return 0;
}
