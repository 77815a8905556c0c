#include "imaging/JpegTransform.h"

#include "imaging/AtomicFile.h"
#include "imaging/FileBytes.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegMarkers.h"
#include "imaging/Limits.h"

#include <array>
#include <memory>
#include <string_view>
#include <turbojpeg.h>

namespace vistorn::imaging {

namespace {

// An element of the symmetry group of the rectangle, as the matrix that maps centred
// pixel coordinates (y pointing down) to their new place.
struct Symmetry {
    int a, b, c, d;
    bool operator==(const Symmetry&) const = default;
};

// Doing `first`, then `second`.
Symmetry then(const Symmetry& first, const Symmetry& second) {
    return {second.a * first.a + second.b * first.c, second.a * first.b + second.b * first.d,
            second.c * first.a + second.d * first.c, second.c * first.b + second.d * first.d};
}

struct Operation {
    int tjOperation;
    Symmetry symmetry;
};

constexpr std::array kOperations{
    Operation{TJXOP_NONE, {1, 0, 0, 1}},         Operation{TJXOP_HFLIP, {-1, 0, 0, 1}},
    Operation{TJXOP_VFLIP, {1, 0, 0, -1}},       Operation{TJXOP_TRANSPOSE, {0, 1, 1, 0}},
    Operation{TJXOP_TRANSVERSE, {0, -1, -1, 0}}, Operation{TJXOP_ROT90, {0, -1, 1, 0}},
    Operation{TJXOP_ROT180, {-1, 0, 0, -1}},     Operation{TJXOP_ROT270, {0, 1, -1, 0}},
};

Symmetry symmetryOf(int tjOperation) {
    for (const auto& op : kOperations)
        if (op.tjOperation == tjOperation)
            return op.symmetry;
    return kOperations[0].symmetry;
}

int operationOf(const Symmetry& symmetry) {
    for (const auto& op : kOperations)
        if (op.symmetry == symmetry)
            return op.tjOperation;
    return TJXOP_NONE;
}

int operationOf(LosslessTransform step) {
    switch (step) {
    case LosslessTransform::Rotate90:
        return TJXOP_ROT90;
    case LosslessTransform::Rotate180:
        return TJXOP_ROT180;
    case LosslessTransform::Rotate270:
        return TJXOP_ROT270;
    case LosslessTransform::MirrorHorizontally:
        return TJXOP_HFLIP;
    case LosslessTransform::MirrorVertically:
        return TJXOP_VFLIP;
    }
    return TJXOP_NONE;
}

// The transform that shows the stored pixels the way an EXIF orientation asks.
int operationOfOrientation(int orientation) {
    static constexpr std::array byOrientation{TJXOP_NONE,   TJXOP_NONE,       TJXOP_HFLIP,
                                              TJXOP_ROT180, TJXOP_VFLIP,      TJXOP_TRANSPOSE,
                                              TJXOP_ROT90,  TJXOP_TRANSVERSE, TJXOP_ROT270};
    return orientation >= 1 && orientation <= 8 ? byOrientation[std::size_t(orientation)]
                                                : TJXOP_NONE;
}

// The one transform equal to the orientation followed by every step.
int combinedOperation(int orientation, std::span<const LosslessTransform> steps) {
    Symmetry total = symmetryOf(operationOfOrientation(orientation));
    for (auto step : steps)
        total = then(total, symmetryOf(operationOf(step)));
    return operationOf(total);
}

// Partial blocks at the right or bottom edge would move inside the image, so those
// transforms are refused unless the size fits the block grid.
bool isPerfect(int operation, const JpegHeader& header) {
    const bool widthFits = header.width % header.mcuWidth == 0;
    const bool heightFits = header.height % header.mcuHeight == 0;
    switch (operation) {
    case TJXOP_HFLIP:
    case TJXOP_ROT270:
        return widthFits;
    case TJXOP_VFLIP:
    case TJXOP_ROT90:
        return heightFits;
    case TJXOP_TRANSVERSE:
    case TJXOP_ROT180:
        return widthFits && heightFits;
    default:
        return true;
    }
}

JpegHeader readTransformableHeader(std::span<const std::uint8_t> jpeg) {
    if (jpeg.size() < 3 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg[2] != 0xFF)
        throw ImagingError(ImagingError::Kind::NotAnImage, "The file is not a JPEG file.");
    const JpegHeader header = readJpegHeader(jpeg);
    // Only the coefficients are held, never the pixels: a picture too large to decode into
    // memory is still turned, as long as they take at most twice what the pixels of the
    // largest picture decoded would (six bytes a pixel of the limit).
    checkViewablePixelLimit(header.width, header.height);
    if (jpegCoefficientBytes(header) > 6.0 * double(pixelLimit()))
        throw ImagingError(ImagingError::Kind::TooLarge,
                           "The JPEG file is too large to be turned or flipped losslessly here.");
    return header;
}

struct TurboHandleCloser {
    void operator()(void* handle) const noexcept { tjDestroy(handle); }
};

// The transformed file, in TurboJPEG's own buffer so that it is never copied on its way
// to disk.
class TurboBuffer {
public:
    TurboBuffer() = default;
    TurboBuffer(unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::span<std::uint8_t> bytes() noexcept { return {data_.get(), size_}; }

private:
    struct Free {
        void operator()(unsigned char* data) const noexcept { tjFree(data); }
    };
    std::unique_ptr<unsigned char, Free> data_;
    std::size_t size_ = 0;
};

TurboBuffer runTransform(std::span<const std::uint8_t> jpeg, int operation) {
    std::unique_ptr<void, TurboHandleCloser> handle(tjInitTransform());
    if (!handle)
        throw ImagingError(ImagingError::Kind::CannotWrite,
                           "The JPEG transformer could not start.");
    tjtransform transform{};
    transform.op = operation;
    transform.options = TJXOPT_PERFECT; // markers are copied unless TJXOPT_COPYNONE
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    const int status =
        tjTransform(handle.get(), jpeg.data(), jpeg.size(), 1, &output, &outputSize, &transform, 0);
    TurboBuffer result(output, outputSize);
    // A truncated file would come out with grey blocks; other warnings are harmless.
    const bool failed =
        status != 0 && (tjGetErrorCode(handle.get()) != TJERR_WARNING ||
                        std::string_view(tjGetErrorStr2(handle.get())).find("Premature end") !=
                            std::string_view::npos);
    if (failed)
        throw ImagingError(ImagingError::Kind::CannotWrite,
                           std::string("The JPEG file cannot be transformed without loss: ") +
                               tjGetErrorStr2(handle.get()) + ".");
    return result;
}

// Runs the transform and resets the orientation; `transformed` receives the new file
// unless the pixels stay as they are, in which case the original is patched in place.
void transformInto(std::span<std::uint8_t> original, std::span<const LosslessTransform> steps,
                   TurboBuffer& transformed, std::span<std::uint8_t>& result) {
    const JpegHeader header = readTransformableHeader(original);
    const int orientation = readExifOrientation(readJpegMetadata(original).exif);
    const int operation = combinedOperation(orientation, steps);
    if (!header.knownSubsampling || !isPerfect(operation, header))
        throw ImagingError(ImagingError::Kind::CannotWrite,
                           "The JPEG file cannot be transformed without loss: its size does not "
                           "fit the block grid.");
    if (operation == TJXOP_NONE) {
        result = original;
    } else {
        transformed = runTransform(original, operation);
        result = transformed.bytes();
    }
    if (orientation != 1)
        writeJpegFileOrientation(result, 1);
}

} // namespace

bool canTransformLosslessly(std::span<const std::uint8_t> jpeg,
                            std::span<const LosslessTransform> steps) {
    const JpegHeader header = readTransformableHeader(jpeg);
    if (!header.knownSubsampling)
        return false;
    const int orientation = readExifOrientation(readJpegMetadata(jpeg).exif);
    return isPerfect(combinedOperation(orientation, steps), header);
}

bool canTransformLosslessly(const std::string& path, std::span<const LosslessTransform> steps) {
    return canTransformLosslessly(readFileBytes(path), steps);
}

std::vector<std::uint8_t> transformJpeg(std::span<const std::uint8_t> jpeg,
                                        std::span<const LosslessTransform> steps) {
    std::vector<std::uint8_t> original(jpeg.begin(), jpeg.end());
    TurboBuffer transformed;
    std::span<std::uint8_t> result;
    transformInto(original, steps, transformed, result);
    return {result.begin(), result.end()};
}

void transformJpegFile(const std::string& path, std::span<const LosslessTransform> steps) {
    auto original = readFileBytes(path);
    const int orientation = readExifOrientation(readJpegMetadata(original).exif);
    if (orientation == 1 && combinedOperation(1, steps) == TJXOP_NONE) {
        readTransformableHeader(original); // still report a file that is no JPEG
        return;
    }
    TurboBuffer transformed;
    std::span<std::uint8_t> result;
    transformInto(original, steps, transformed, result);
    writeFileAtomically(path, result);
}

} // namespace vistorn::imaging
