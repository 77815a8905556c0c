/*
 * Replays edit steps and keeps undo and redo state: steps[i] turns pictures[i] into pictures[i+1],
 * `at` indexes the shown picture, and `record` mirrors steps[0..at). Add drops any undone tail.
 * Undo and Redo move `at` and bring the record in line. Each of them ends with keepWithinBudget,
 * which frees intermediate pictures. pictureAt later rebuilds a freed picture by replaying steps
 * from the nearest earlier kept one.
 */
#include "image/EditHistory.h"

#include "imaging/Geometry.h"
#include "imaging/PixelAdjustments.h"

namespace vistorn {

imaging::Image ApplyEditStep(const imaging::Image& picture, const EditStep& step) {
    using Kind = EditStep::Kind;
    switch (step.kind) {
    case Kind::Turn:
        return imaging::rotateClockwise(picture, step.quarterTurns);
    case Kind::Flip:
        return step.horizontal ? imaging::mirrorHorizontally(picture)
                               : imaging::mirrorVertically(picture);
    case Kind::Crop:
        return imaging::crop(picture, step.x, step.y, step.width, step.height);
    case Kind::Gamma:
        return imaging::applyGamma(picture, step.amount);
    case Kind::Equalize:
        return imaging::equalizeHistogram(picture);
    case Kind::Resample:
        return imaging::resample(picture, step.width, step.height, step.filter);
    case Kind::FreeRotate:
        return imaging::rotateBy(picture, step.amount);
    }
    // Reached only for a kind value outside the listed cases; the picture comes back unchanged.
    return picture;
}

void EditHistory::Clear() {
    steps.clear();
    pictures.clear();
    at = 0;
    loadedSize = {};
    record.Clear();
}

void EditHistory::Add(const EditStep& step, Picture before, Picture after) {
    // The first step seeds pictures[0] and the loaded size. With a null `before`, the size keeps
    // its previous value, {0,0} after Clear.
    if (steps.empty()) {
        if (before)
            loadedSize = {before->width(), before->height()};
        record.SetLoadedSize(loadedSize.first, loadedSize.second);
        pictures = {std::move(before)};
    }
    // Cuts off the undone steps, keeping pictures 0..at. For example, with at=2 and 4 steps: 2
    // steps and 3 pictures stay, then the pushes give 3 steps, 4 pictures and at=3.
    steps.resize(at);
    pictures.resize(at + 1);
    steps.push_back(step);
    pictures.push_back(std::move(after));
    ++at;
    record.Add(step);
    keepWithinBudget();
}

EditHistory::Picture EditHistory::Undo() {
    if (!CanUndo())
        return pictureAt(at);
    --at;
    // The record can only be cleared or appended to, so one step back means replaying the first
    // `at` steps into it.
    rebuildRecord();
    Picture shown = pictureAt(at);
    keepWithinBudget();
    return shown;
}

EditHistory::Picture EditHistory::Redo() {
    if (!CanRedo())
        return pictureAt(at);
    ++at;
    record.Add(steps[at - 1]);
    Picture shown = pictureAt(at);
    keepWithinBudget();
    return shown;
}

// Replays the steps from the nearest kept picture before `index`, and keeps what it made.
EditHistory::Picture EditHistory::pictureAt(std::size_t index) {
    if (index >= pictures.size())
        return {};
    if (pictures[index])
        return pictures[index];
    std::size_t from = index;
    // pictures[0] is never freed by keepWithinBudget, so this walk stops on a kept picture unless
    // the steps were recorded without pixels.
    while (from > 0 && !pictures[from])
        --from;
    Picture made = pictures[from];
    if (!made)
        return {}; // only the steps are recorded
    for (std::size_t i = from; i < index; ++i)
        made = std::make_shared<const imaging::Image>(ApplyEditStep(*made, steps[i]));
    // Caches the replayed picture; Undo and Redo trim to the budget right after.
    pictures[index] = made;
    return made;
}

void EditHistory::rebuildRecord() {
    record.Clear();
    record.SetLoadedSize(loadedSize.first, loadedSize.second);
    for (std::size_t i = 0; i < at; ++i)
        record.Add(steps[i]);
}

std::uint64_t EditHistory::HeldBytes() const {
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i)
        if (pictures[i] && i != at)
            bytes += pictures[i]->byteCount();
    return bytes;
}

// The loaded picture and the one shown stay; the others go oldest first, as the ones an
// undo is least likely to reach.
void EditHistory::keepWithinBudget() {
    // HeldBytes is recounted on every pass, so freeing stops as soon as the total fits. For
    // example, with a 512 MB budget, four 200 MB pictures and at=3, the total is 600 MB; freeing
    // [1] leaves 400 MB, and the loop ends.
    for (std::size_t i = 1; i < pictures.size() && HeldBytes() > budget; ++i)
        if (i != at)
            pictures[i].reset();
}

} // namespace vistorn
