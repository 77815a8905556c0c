#include "image/EditRecord.h"

namespace vistorn {

using imaging::LosslessTransform;

EditStep EditStep::Turn(int quarterTurns) {
    return {.kind = Kind::Turn, .quarterTurns = ((quarterTurns % 4) + 4) % 4};
}

EditStep EditStep::Flip(bool horizontal) {
    return {.kind = Kind::Flip, .horizontal = horizontal};
}

EditStep EditStep::Crop(int x, int y, int width, int height) {
    return {.kind = Kind::Crop, .x = x, .y = y, .width = width, .height = height};
}

EditStep EditStep::Gamma(double gamma) {
    return {.kind = Kind::Gamma, .amount = gamma};
}

EditStep EditStep::Equalize() {
    return {.kind = Kind::Equalize};
}

EditStep EditStep::Resample(int width, int height, imaging::Filter filter) {
    return {.kind = Kind::Resample, .width = width, .height = height, .filter = filter};
}

EditStep EditStep::FreeRotate(double degrees) {
    return {.kind = Kind::FreeRotate, .amount = degrees};
}

void EditRecord::Add(const EditStep& step) {
    steps.push_back(step);
    if (!step.keepsContent()) {
        ++changedPixels;
    } else if (step.kind == EditStep::Kind::Flip) {
        (step.horizontal ? flipHoriz : flipVert) ^= true;
    } else {
        // The record is "turn, then mirror". A turn made after a single mirror turns the
        // other way once the mirror is moved behind it; after both (a half turn) it does not.
        const int counterClockwise = (4 - step.quarterTurns) * 90;
        const int sign = flipHoriz != flipVert ? -1 : 1;
        rotation = ((rotation + sign * counterClockwise) % 360 + 360) % 360;
    }
}

void EditRecord::Clear() {
    *this = EditRecord();
}

std::vector<LosslessTransform> LosslessSteps(int rotation, bool flipHoriz, bool flipVert) {
    std::vector<LosslessTransform> steps;
    if (flipHoriz && flipVert) {
        rotation = (rotation + 180) % 360;
        flipHoriz = flipVert = false;
    }
    // Rotation counts counter-clockwise; the file transforms turn clockwise.
    if (rotation == 270)
        steps.push_back(LosslessTransform::Rotate90);
    else if (rotation == 180)
        steps.push_back(LosslessTransform::Rotate180);
    else if (rotation == 90)
        steps.push_back(LosslessTransform::Rotate270);
    if (flipHoriz)
        steps.push_back(LosslessTransform::MirrorHorizontally);
    if (flipVert)
        steps.push_back(LosslessTransform::MirrorVertically);
    return steps;
}

std::vector<LosslessTransform> LosslessSteps(const EditRecord& record) {
    return LosslessSteps(record.Rotation(), record.FlipHoriz(), record.FlipVert());
}

} // namespace vistorn
