/*
 * Lays out the strip from a snapshot of thumbnail size, caption gap, viewport, scroll and item
 * count: cells fill rows left to right in as many columns as fit, and viewport rectangles are
 * content rectangles shifted up by the scroll value. visibleRange and indexAt invert that mapping,
 * and keyTarget turns a navigation key into a target index that callers check against the item
 * range.
 */
#include "widgets/StripGeometry.h"

#include <QtCore/qnamespace.h>
#include <algorithm>

namespace vistorn::widgets {

int StripGeometry::columns() const {
    // At least one column even when the viewport is narrower than a cell, so the divisions by
    // columns() below never divide by zero.
    return std::max(1, view.width() / cellWidth());
}

int StripGeometry::rows() const {
    const int cols = columns();
    // Rounds up: 10 items in 3 columns take 4 rows.
    return (count + cols - 1) / cols;
}

int StripGeometry::pageRows() const {
    return std::max(1, view.height() / cellHeight());
}

QRect StripGeometry::contentCellRect(int index) const {
    const int cols = columns();
    return QRect((index % cols) * cellWidth(), (index / cols) * cellHeight(), cellWidth(),
                 cellHeight());
}

QRect StripGeometry::cellRect(int index) const {
    return contentCellRect(index).translated(0, -scroll);
}

QRect StripGeometry::thumbRect(const QRect& cell) const {
    return QRect(cell.x() + Padding, cell.y() + Padding, thumb.width(), thumb.height());
}

QRect StripGeometry::captionRect(const QRect& cell) const {
    const QRect thumbArea = thumbRect(cell);
    return QRect(thumbArea.x(), thumbArea.bottom() + 1, thumb.width(), bottomGap);
}

std::pair<int, int> StripGeometry::visibleRange() const {
    if (count <= 0)
        return {0, -1};
    // E.g. cell height 100, scroll 250, view height 300, 3 columns: rows 2 to (250+300-1)/100 = 5,
    // so items 6 to min(count-1, 17); max(1, ...) keeps a zero-height view from giving a last row
    // above the first.
    const int firstRow = scroll / cellHeight();
    const int lastRow = (scroll + std::max(1, view.height()) - 1) / cellHeight();
    const int cols = columns();
    const int first = std::min(count, firstRow * cols);
    const int last = std::min(count - 1, (lastRow + 1) * cols - 1);
    return {first, last};
}

int StripGeometry::indexAt(const QPoint& position) const {
    // Points right of the last whole column hit no cell, and neither do points above the content.
    if (position.x() < 0 || position.x() >= columns() * cellWidth())
        return -1;
    const int y = position.y() + scroll;
    if (y < 0)
        return -1;
    const int index = (y / cellHeight()) * columns() + position.x() / cellWidth();
    // The index is checked against count because the last row may be short.
    return index >= 0 && index < count ? index : -1;
}

std::optional<int> StripGeometry::keyTarget(int key, int current, int items) const {
    const int cols = columns();
    // With no selection, Page Up and Page Down count from item 0.
    const int from = std::max(current, 0);
    switch (key) {
    // Left, Right and Up may give -1, -2 or count; e.g. Up from item 1 with 3 columns gives -2,
    // which the caller rejects.
    case Qt::Key_Left:
        return current < 0 ? 0 : current - 1;
    case Qt::Key_Right:
        return current < 0 ? 0 : current + 1;
    case Qt::Key_Up:
        return current < 0 ? 0 : current - cols;
    case Qt::Key_Down:
        if (current < 0)
            return 0;
        // E.g. 8 items in 3 columns: Down from 4 gives 7; from 5, 8 is past the end but row 1 is
        // above the last row 2, so 7; from 6, already in the last row, -1.
        if (current + cols < items)
            return current + cols;
        if (current / cols < (items - 1) / cols)
            return items - 1; // the row below is short: its last item
        return -1;
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return items - 1;
    case Qt::Key_PageUp:
        // Page Up keeps the column, stopping at that column's cell in the top row: from 10 with 3
        // columns and 2 page rows gives 4; from 4 gives 1.
        return std::max(from % cols, from - pageRows() * cols);
    case Qt::Key_PageDown:
        // Page Down stops at the last item, which may lie in another column.
        return std::min(items - 1, from + pageRows() * cols);
    default:
        return std::nullopt;
    }
}

} // namespace vistorn::widgets
