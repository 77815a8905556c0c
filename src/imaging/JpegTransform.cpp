#include "imaging/JpegTransform.h"

#include "imaging/AtomicFile.h"
#include "imaging/FileBytes.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegMarkers.h"
#include "imaging/Limits.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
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

void checkJpegSignature(std::span<const std::uint8_t> start) {
    if (start.size() < 3 || start[0] != 0xFF || start[1] != 0xD8 || start[2] != 0xFF)
        throw ImagingError(ImagingError::Kind::NotAnImage, "The file is not a JPEG file.");
}

JpegHeader readTransformableHeader(std::span<const std::uint8_t> jpeg) {
    checkJpegSignature(jpeg);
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

// Whether the operation swaps the picture's sides, and with them its block grid's.
bool transposes(int operation) {
    return symmetryOf(operation).a == 0;
}

GridCell gridAfter(int operation, const JpegHeader& header) {
    return transposes(operation) ? GridCell{header.mcuHeight, header.mcuWidth}
                                 : GridCell{header.mcuWidth, header.mcuHeight};
}

// What is done to a file: one operation, then the crop of its result unless that is the
// whole picture.
struct Plan {
    JpegHeader header;
    int orientation = 1;
    int operation = TJXOP_NONE;
    int shownWidth = 0;
    int shownHeight = 0;
    std::optional<LosslessCrop> crop;

    bool changesNothing() const { return orientation == 1 && operation == TJXOP_NONE && !crop; }
};

Plan planFor(const JpegHeader& header, std::span<const std::uint8_t> head,
             std::span<const LosslessTransform> steps, std::optional<LosslessCrop> crop) {
    Plan plan;
    plan.header = header;
    plan.orientation = readExifOrientation(readJpegMetadata(head).exif);
    plan.operation = combinedOperation(plan.orientation, steps);
    const bool swapped = transposes(plan.operation);
    plan.shownWidth = swapped ? header.height : header.width;
    plan.shownHeight = swapped ? header.width : header.height;
    if (crop && *crop != LosslessCrop{0, 0, plan.shownWidth, plan.shownHeight})
        plan.crop = crop;
    return plan;
}

// TurboJPEG before 3.0 holds a crop to the block grid of the file it reads, not to that of
// the turned picture it writes; where they differ the turn comes first, in a pass of its
// own, which loses no more than one.
bool needsTwoPasses(const Plan& plan) {
    return plan.crop && transposes(plan.operation) &&
           (plan.crop->x % plan.header.mcuWidth != 0 || plan.crop->y % plan.header.mcuHeight != 0);
}

// Whether TurboJPEG knows a colour sampling with blocks of this size, as it must to read
// the file the first of two passes writes.
bool turboKnowsGrid(const GridCell& cell) {
    for (int i = 0; i < TJ_NUMSAMP; ++i)
        if (tjMCUWidth[i] == cell.width && tjMCUHeight[i] == cell.height)
            return true;
    return false;
}

// Why the plan cannot be carried out without touching a pixel; empty when it can.
std::string lossOf(const Plan& plan) {
    if (!plan.header.knownSubsampling || !isPerfect(plan.operation, plan.header))
        return "The JPEG file cannot be transformed without loss: its size does not fit the "
               "block grid.";
    if (!plan.crop)
        return {};
    const LosslessCrop& area = *plan.crop;
    // In 64 bits: x + width must not overflow on a hostile request.
    const bool inside = area.x >= 0 && area.y >= 0 && area.width > 0 && area.height > 0 &&
                        std::int64_t(area.x) + area.width <= plan.shownWidth &&
                        std::int64_t(area.y) + area.height <= plan.shownHeight;
    if (!inside)
        return "The JPEG file cannot be cropped: the area to keep (" + std::to_string(area.width) +
               " × " + std::to_string(area.height) + " at " + std::to_string(area.x) + ", " +
               std::to_string(area.y) + ") is not inside the " + std::to_string(plan.shownWidth) +
               " × " + std::to_string(plan.shownHeight) + " picture.";
    const GridCell cell = gridAfter(plan.operation, plan.header);
    if (area.x % cell.width != 0 || area.y % cell.height != 0)
        return "The JPEG file cannot be cropped without loss: the left edge of the area to keep "
               "must be a multiple of " +
               std::to_string(cell.width) + " pixels and its top edge a multiple of " +
               std::to_string(cell.height) + ".";
    if (needsTwoPasses(plan) && !turboKnowsGrid(cell))
        return "The JPEG file cannot be cropped there without loss once turned: its colour "
               "sampling is too unusual.";
    return {};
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

TurboBuffer runTurbo(std::span<const std::uint8_t> jpeg, int operation,
                     const std::optional<LosslessCrop>& crop) {
    std::unique_ptr<void, TurboHandleCloser> handle(tjInitTransform());
    if (!handle)
        throw ImagingError(ImagingError::Kind::CannotWrite,
                           "The JPEG transformer could not start.");
    tjtransform transform{};
    transform.op = operation;
    transform.options = TJXOPT_PERFECT; // markers are copied unless TJXOPT_COPYNONE
    if (crop) {
        // The crop applies to the transformed picture, in the same pass.
        transform.options |= TJXOPT_CROP;
        transform.r = {crop->x, crop->y, crop->width, crop->height};
    }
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

TurboBuffer runTransform(std::span<const std::uint8_t> jpeg, const Plan& plan) {
    if (!needsTwoPasses(plan))
        return runTurbo(jpeg, plan.operation, plan.crop);
    TurboBuffer turned = runTurbo(jpeg, plan.operation, {});
    return runTurbo(turned.bytes(), TJXOP_NONE, plan.crop);
}

// Runs the transform and resets the orientation; `transformed` receives the new file
// unless the pixels stay as they are, in which case the original is patched in place.
// False when the file needs no change at all.
bool transformInto(std::span<std::uint8_t> original, std::span<const LosslessTransform> steps,
                   std::optional<LosslessCrop> crop, TurboBuffer& transformed,
                   std::span<std::uint8_t>& result) {
    const Plan plan = planFor(readTransformableHeader(original), original, steps, crop);
    result = original;
    if (plan.changesNothing())
        return false;
    if (const std::string loss = lossOf(plan); !loss.empty())
        throw ImagingError(ImagingError::Kind::CannotWrite, loss);
    if (plan.operation != TJXOP_NONE || plan.crop) {
        transformed = runTransform(original, plan);
        result = transformed.bytes();
    }
    if (plan.orientation != 1)
        writeJpegFileOrientation(result, 1);
    return true;
}

// A file cut short in its frame header still gives one, of no size.
void checkDeclaresSize(const JpegHeader& header) {
    if (header.width <= 0 || header.height <= 0)
        throw ImagingError(ImagingError::Kind::Corrupt,
                           "The JPEG file is damaged: it declares no picture size.");
}

} // namespace

GridCell losslessCropGrid(std::span<const std::uint8_t> jpeg,
                          std::span<const LosslessTransform> steps) {
    checkJpegSignature(jpeg);
    const JpegHeader header = readJpegHeader(jpeg);
    checkDeclaresSize(header);
    return gridAfter(planFor(header, jpeg, steps, {}).operation, header);
}

GridCell losslessCropGrid(const std::string& path, std::span<const LosslessTransform> steps) {
    checkJpegSignature(readFileStart(path, 3));
    JpegHeader header;
    const FileBytes head = readJpegHead(path, &header);
    checkDeclaresSize(header);
    return gridAfter(planFor(header, head, steps, {}).operation, header);
}

bool canTransformLosslessly(std::span<const std::uint8_t> jpeg,
                            std::span<const LosslessTransform> steps,
                            std::optional<LosslessCrop> crop) {
    return lossOf(planFor(readTransformableHeader(jpeg), jpeg, steps, crop)).empty();
}

bool canTransformLosslessly(const std::string& path, std::span<const LosslessTransform> steps,
                            std::optional<LosslessCrop> crop) {
    return canTransformLosslessly(readFileBytes(path), steps, crop);
}

std::vector<std::uint8_t> transformJpeg(std::span<const std::uint8_t> jpeg,
                                        std::span<const LosslessTransform> steps,
                                        std::optional<LosslessCrop> crop) {
    std::vector<std::uint8_t> original(jpeg.begin(), jpeg.end());
    TurboBuffer transformed;
    std::span<std::uint8_t> result;
    transformInto(original, steps, crop, transformed, result);
    return {result.begin(), result.end()};
}

void transformJpegFile(const std::string& path, std::span<const LosslessTransform> steps,
                       std::optional<LosslessCrop> crop) {
    auto original = readFileBytes(path);
    TurboBuffer transformed;
    std::span<std::uint8_t> result;
    if (transformInto(original, steps, crop, transformed, result))
        writeFileAtomically(path, result);
}

} // namespace vistorn::imaging
