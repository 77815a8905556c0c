/*
 * Base behaviour for a shown image: a mouse drag keeps a selection rectangle and shows it after
 * each press, move and release, while size and details report zeros.
 */
#include "image/KvImage.h"

#include <QWidget>

namespace vistorn {

void KvImage::MouseDown(int x, int y) {
    SelRect = {x, y, x, y};
    Dragging = true;
    ShowSelection(SelRect);
}

void KvImage::MouseMove(int x, int y) {
    // Moves and releases with no press before them are ignored.
    if (!Dragging)
        return;
    SelRect.x1 = x;
    SelRect.y1 = y;
    ShowSelection(SelRect);
}

void KvImage::MouseUp(int x, int y) {
    if (!Dragging)
        return;
    SelRect.x1 = x;
    SelRect.y1 = y;
    Dragging = false;
    ShowSelection(SelRect);
}

void KvImage::GetDetails(int& width, int& height, int& colorDepth, qint64& fileSize) {
    width = height = colorDepth = 0;
    fileSize = 0;
}

void KvImage::GetSize(int& width, int& height) {
    width = height = 0;
}

void KvImage::SetVisible(bool visible) {
    if (Control)
        Control->setVisible(visible);
}

} // namespace vistorn
