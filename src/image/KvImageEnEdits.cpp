// The edits of the picture shown: each named edit made, shown and recorded as one step,
// undo and redo through the steps not yet saved, and the block grid a JPEG crop snaps to.

#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "platform/NativeNames.h"
#include "widgets/AnimationPlayer.h"
#include "widgets/ImageView.h"

#include <optional>

namespace vistorn {

void KvImageEn::Act(const QString& name) {
    // Each edit has a second name ending in "P" ("RotateLeftP") that does the same.
    const QString action = name.endsWith(QLatin1Char('P')) ? name.chopped(1) : name;
    if (TooLargeForMemory()) {
        if (!action.isEmpty() && !turnTiled(action))
            RefuseWhenTooLarge(QStringLiteral("Vistorn"));
        return;
    }
    // The picture on its way is taken in first, so the selection is one of its own.
    if (Picture().empty())
        return; // nothing shown: there is nothing to edit or to save later
    if (action == QLatin1String("Crop")) {
        const QRect area = View->selection();
        if (area.isEmpty())
            return; // nothing selected: nothing to crop, nothing recorded
        applyEdit(EditStep::Crop(area.x(), area.y(), area.width(), area.height()));
    } else if (action == QLatin1String("Equalize")) {
        applyEdit(EditStep::Equalize());
    } else if (action == QLatin1String("FlipHoriz")) {
        applyEdit(EditStep::Flip(true));
    } else if (action == QLatin1String("FlipVert")) {
        applyEdit(EditStep::Flip(false));
    } else if (action == QLatin1String("RotateRight")) {
        applyEdit(EditStep::Turn(1));
    } else if (action == QLatin1String("RotateLeft")) {
        applyEdit(EditStep::Turn(3));
    }
}

void KvImageEn::ApplyGamma(double gamma) {
    if (RefuseWhenTooLarge(QStringLiteral("Vistorn")))
        return;
    applyEdit(EditStep::Gamma(gamma));
}

// An animation stops on the frame shown, which the edit was made from (each frame shown
// becomes the picture). Nothing shown: there is nothing to edit or to save later.
void KvImageEn::applyEdit(const EditStep& step) {
    const imaging::Image& current = Picture();
    if (current.empty())
        return;
    std::shared_ptr<const imaging::Image> before = picture;
    SetPicture(ApplyEditStep(current, step));
    history.Add(step, std::move(before), picture);
    editsChanged();
}

void KvImageEn::Undo() {
    if (!history.CanUndo())
        return;
    showStep(history.Undo());
}

void KvImageEn::Redo() {
    if (!history.CanRedo())
        return;
    showStep(history.Redo());
}

// Back at the picture as loaded, an animation plays again as it did.
void KvImageEn::showStep(std::shared_ptr<const imaging::Image> shown) {
    if (tiled) {
        turnTilesAsRecorded();
    } else if (shown) {
        animation->stop();
        picture = std::move(shown);
        View->clearSelection();
        showPicture();
        if (!Modified())
            animation->play(FileName);
    }
    editsChanged();
}

void KvImageEn::editsChanged() {
    showCropGrid();
    Q_EMIT HistoryChanged();
    NotifyChanged();
}

// A JPEG takes a crop losslessly when its corner falls on the file's block grid, turned as
// the edits turned it; Shift snaps the selection to that grid. An earlier crop off the grid
// leaves no grid to snap to.
void KvImageEn::showCropGrid() {
    QSize cell;
    const std::optional<imaging::LosslessCrop> cropped = Edits().Crop();
    if (!FileName.isEmpty() && !tiled && Edits().LosslessJpeg() &&
        imaging::isJpegFile(platform::nativePath(FileName))) {
        try {
            const imaging::GridCell grid =
                imaging::losslessCropGrid(platform::nativePath(FileName), LosslessSteps(Edits()));
            if (!cropped || (cropped->x % grid.width == 0 && cropped->y % grid.height == 0))
                cell = QSize(grid.width, grid.height);
        } catch (const imaging::ImagingError&) {
            // not readable as a JPEG after all: nothing to snap to
        }
    }
    View->setSelectionGrid(cell);
}

void KvImageEn::ClearEdits() {
    const bool hadHistory = history.CanUndo() || history.CanRedo();
    history.Clear();
    if (hadHistory) {
        showCropGrid(); // a save may have written another grid
        Q_EMIT HistoryChanged();
    }
}

void KvImageEn::Resample(int width, int height, bool keepAspect, const QString& filter) {
    const imaging::Image& current = Picture();
    if (current.empty() || width <= 0 || height <= 0)
        return;
    if (keepAspect) {
        const imaging::Size fitted =
            imaging::fitInto(current.width(), current.height(), width, height, true);
        width = fitted.width;
        height = fitted.height;
    }
    const QChar kind = filter.isEmpty() ? QLatin1Char('N') : filter.at(0).toUpper();
    const imaging::Filter chosen = kind == QLatin1Char('L') ? imaging::Filter::Lanczos3
                                   : kind == QLatin1Char('B') || kind == QLatin1Char('T')
                                       ? imaging::Filter::Linear
                                       : imaging::Filter::None;
    applyEdit(EditStep::Resample(width, height, chosen));
}

void KvImageEn::RotateBy(int tenthsOfDegree) {
    applyEdit(EditStep::FreeRotate(tenthsOfDegree / 10.0));
}

} // namespace vistorn
