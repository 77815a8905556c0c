#pragma once
// Undo and redo of the edits not yet saved. The picture as loaded (or last saved) is always
// kept, so undoing every step gives it back without reading the file again, which may have
// changed meanwhile. The pictures the steps made are kept while they fit a budget; one that
// was let go is made again from the nearest kept picture before it.

#include "image/EditRecord.h"
#include "imaging/Image.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vistorn {

// Makes what `step` makes of `picture`: edits give the same pixels every time, so a step
// can be replayed instead of kept.
imaging::Image ApplyEditStep(const imaging::Image& picture, const EditStep& step);

class EditHistory {
public:
    using Picture = std::shared_ptr<const imaging::Image>;
    static constexpr std::uint64_t DefaultBudget = std::uint64_t(512) << 20;

    explicit EditHistory(std::uint64_t budgetBytes = DefaultBudget) : budget(budgetBytes) {}

    // Nothing to undo or redo: a load, a save or edits let go.
    void Clear();
    // `step` made `after` from `before`, the picture shown until now; whatever was undone
    // cannot be redone any more. Both are null for a picture shown without its pixels held
    // (from tiles), whose steps are only recorded.
    void Add(const EditStep& step, Picture before, Picture after);

    bool CanUndo() const { return at > 0; }
    bool CanRedo() const { return at < steps.size(); }
    // The picture one step back or forward, which becomes the one shown; null when the
    // steps have no pictures.
    Picture Undo();
    Picture Redo();

    // The steps from the loaded picture to the one shown.
    const EditRecord& Record() const { return record; }
    // What the pictures kept for undo and redo hold beside the one shown.
    std::uint64_t HeldBytes() const;

private:
    Picture pictureAt(std::size_t index);
    void rebuildRecord();
    void keepWithinBudget();

    std::uint64_t budget;
    std::vector<EditStep> steps;
    // pictures[i] is the picture after i steps; [0] the loaded one. Null when let go.
    std::vector<Picture> pictures;
    std::size_t at = 0; // steps applied to the picture shown
    std::pair<int, int> loadedSize;
    EditRecord record;
};

} // namespace vistorn
