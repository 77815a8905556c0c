// Arbitrary bytes through the lossless JPEG transform and its perfection query.
#include "imaging/Imaging.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace vistorn::imaging;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setPixelLimit(4'000'000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The last byte picks the transforms; the rest is the file.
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
    const std::span<const std::uint8_t> jpeg(data, size - 1);
    try {
        if (canTransformLosslessly(jpeg, steps))
            transformJpeg(jpeg, steps);
    } catch (const ImagingError&) {
    }
    return 0;
}
