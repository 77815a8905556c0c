#include "widgets/TileLayer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vistorn::widgets {

int TileShrinkFor(const QSize& fullSize, double deviceWidth, int shownPictureWidth) {
    if (fullSize.isEmpty() || deviceWidth <= 0 || shownPictureWidth >= deviceWidth)
        return 0;
    const double perDevicePixel = fullSize.width() / deviceWidth;
    int shrink = 1;
    while (shrink * 2 <= perDevicePixel)
        shrink *= 2;
    // Further out, a screenful of tiles would read a good part of the whole picture.
    if (shrink > TileSource::MaxShrink)
        return 0;
    // The picture at hand already has the detail of this reduction.
    const int reducedWidth = (fullSize.width() + shrink - 1) / shrink;
    return reducedWidth <= shownPictureWidth ? 0 : shrink;
}

void DrawTiles(QPainter& painter, TileSource& source, const QSize& fullSize, const QRectF& target,
               const QRectF& visible, double pixelRatio, int shownPictureWidth) {
    const int shrink = TileShrinkFor(fullSize, target.width() * pixelRatio, shownPictureWidth);
    if (shrink == 0 || visible.isEmpty())
        return;
    // Viewport units per pixel of the reduced picture.
    const double perX = target.width() * shrink / fullSize.width();
    const double perY = target.height() * shrink / fullSize.height();
    const int span = TileSource::Side;
    const int columns = (fullSize.width() + shrink * span - 1) / (shrink * span);
    const int rows = (fullSize.height() + shrink * span - 1) / (shrink * span);
    const int firstColumn =
        std::max(0, int(std::floor((visible.left() - target.x()) / perX / span)));
    const int lastColumn =
        std::min(columns - 1, int(std::floor((visible.right() - target.x()) / perX / span)));
    const int firstRow = std::max(0, int(std::floor((visible.top() - target.y()) / perY / span)));
    const int lastRow =
        std::min(rows - 1, int(std::floor((visible.bottom() - target.y()) / perY / span)));
    source.beginRequests();
    painter.save();
    // One image pixel at 100 % stays one device pixel; any other scale blends.
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          std::abs(perX * pixelRatio - 1.0) > 1e-9);
    // Rows nearest the middle first, so what the eye is on is asked for first.
    const double middleRow = (firstRow + lastRow) / 2.0;
    const double middleColumn = (firstColumn + lastColumn) / 2.0;
    struct Cell {
        int column, row;
        double distance;
    };
    std::vector<Cell> cells;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column)
            cells.push_back({column, row, std::hypot(column - middleColumn, row - middleRow)});
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Cell& a, const Cell& b) { return a.distance < b.distance; });
    for (const Cell& cell : cells) {
        const QImage tile = source.tile(shrink, cell.column, cell.row);
        if (tile.isNull())
            continue;
        // Edges on whole device pixels, shared by neighbours, so no seam shows between tiles.
        const auto edge = [pixelRatio](double at) {
            return std::round(at * pixelRatio) / pixelRatio;
        };
        const double left = target.x() + cell.column * span * perX;
        const double top = target.y() + cell.row * span * perY;
        painter.drawImage(
            QRectF(QPointF(edge(left), edge(top)),
                   QPointF(edge(left + tile.width() * perX), edge(top + tile.height() * perY))),
            tile);
    }
    painter.restore();
}

} // namespace vistorn::widgets
