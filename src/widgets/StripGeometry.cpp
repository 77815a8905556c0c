#include "widgets/StripGeometry.h"

#include <algorithm>

namespace vistorn::widgets {

int StripGeometry::columns() const {
    return std::max(1, view.width() / cellWidth());
}

int StripGeometry::rows() const {
    const int cols = columns();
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
    const int firstRow = scroll / cellHeight();
    const int lastRow = (scroll + std::max(1, view.height()) - 1) / cellHeight();
    const int cols = columns();
    const int first = std::min(count, firstRow * cols);
    const int last = std::min(count - 1, (lastRow + 1) * cols - 1);
    return {first, last};
}

int StripGeometry::indexAt(const QPoint& position) const {
    if (position.x() < 0 || position.x() >= columns() * cellWidth())
        return -1;
    const int y = position.y() + scroll;
    if (y < 0)
        return -1;
    const int index = (y / cellHeight()) * columns() + position.x() / cellWidth();
    return index >= 0 && index < count ? index : -1;
}

} // namespace vistorn::widgets
