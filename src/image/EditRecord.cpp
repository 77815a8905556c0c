#include "image/EditRecord.h"

#include <utility>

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

void EditRecord::SetLoadedSize(int width, int height) {
    fullWidth = width;
    fullHeight = height;
}

void EditRecord::Add(const EditStep& step) {
    steps.push_back(step);
    if (step.kind == EditStep::Kind::Crop || (step.keepsContent() && crop))
        moveCrop(step);
    if (step.kind == EditStep::Kind::Turn && step.quarterTurns % 2 == 1)
        std::swap(fullWidth, fullHeight);
    if (step.kind == EditStep::Kind::Crop)
        return; // counted by the area it leaves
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

// A crop of a crop keeps part of the first; a turn or mirror carries the area kept to where
// it lands in the whole picture turned or mirrored.
void EditRecord::moveCrop(const EditStep& step) {
    imaging::LosslessCrop area = crop.value_or(imaging::LosslessCrop{0, 0, fullWidth, fullHeight});
    const int right = fullWidth - area.x - area.width;
    const int bottom = fullHeight - area.y - area.height;
    if (step.kind == EditStep::Kind::Crop) {
        area = {area.x + step.x, area.y + step.y, step.width, step.height};
    } else if (step.kind == EditStep::Kind::Flip) {
        (step.horizontal ? area.x : area.y) = step.horizontal ? right : bottom;
    } else if (step.quarterTurns == 1) {
        area = {bottom, area.x, area.height, area.width};
    } else if (step.quarterTurns == 2) {
        area = {right, bottom, area.width, area.height};
    } else if (step.quarterTurns == 3) {
        area = {area.y, right, area.height, area.width};
    }
    crop = area;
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
