#pragma once
// Pictures too large to hold whole are drawn from square tiles, made on demand at full
// resolution or reduced by a power of two, over the fitted picture scaled up: a tile not
// yet made leaves the scaled-up picture in its place, never a blank.

#include <QImage>
#include <QRectF>
#include <QSize>
#include <functional>

class QPainter;

namespace vistorn::widgets {

class TileSource {
public:
    // Pixels a tile has along each side, at its own reduction.
    static constexpr int Side = 512;
    // The largest reduction drawn from tiles; beyond it the fitted picture is scaled up.
    static constexpr int MaxShrink = 8;

    virtual ~TileSource() = default;

    // A paint starts: the tiles asked for before and not yet begun are no longer wanted.
    virtual void beginRequests() = 0;
    // The tile at (column, row) of the picture reduced by `shrink`, ready to draw, when it
    // is made; otherwise null, and it is asked for.
    virtual QImage tile(int shrink, int column, int row) = 0;

    // Told on the UI thread when a tile asked for is in.
    std::function<void()> arrived;
};

// The reduction whose tiles are drawn when the picture of `fullSize` is shown `deviceWidth`
// device pixels wide: the largest power of two that still gives at least one tile pixel per
// device pixel. 0 when `shownPictureWidth`, the picture already at hand, is as detailed, or
// when that would take more than MaxShrink.
int TileShrinkFor(const QSize& fullSize, double deviceWidth, int shownPictureWidth);

// Draws the tiles of `source` that meet `visible` (viewport coordinates) for a picture of
// `fullSize` drawn at `target`; `pixelRatio` is the viewport's device pixel ratio.
void DrawTiles(QPainter& painter, TileSource& source, const QSize& fullSize, const QRectF& target,
               const QRectF& visible, double pixelRatio, int shownPictureWidth);

} // namespace vistorn::widgets
