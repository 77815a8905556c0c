#pragma once
// Where a picture lies in the image view: fitted into the view or at a chosen zoom, centred
// while it is smaller than the view and scrolled otherwise. 100 % is one image pixel per
// device pixel. A snapshot of the view at one moment; positions are in viewport (logical)
// pixels, sizes of the image in its own pixels.

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <optional>

namespace vistorn::widgets {

struct ZoomGeometry {
    QSize image;             // the full image's size; empty without an image
    QSize view;              // the viewport
    double pixelRatio = 1.0; // device pixels per logical pixel, at least 1
    bool fit = true;         // shrink to the view, never beyond 100 %
    double zoom = 100.0;     // percent, while not fitting
    QPoint scroll;           // the scroll bars' values

    // Image pixels to device pixels.
    double scale() const;
    // The image's size on screen, in logical pixels.
    QSizeF shownSize() const;
    // Where the image is drawn (empty without an image).
    QRectF imageRect() const;
    // The scroll bars' maxima.
    QSize scrollRange() const;

    // The image pixels a viewport rectangle touches, clipped to the image (null outside it).
    QRect viewportToImage(const QRect& viewportRect) const;
    // The viewport pixels an image rectangle covers; not clipped to the viewport.
    QRect imageToViewport(const QRect& imageRect) const;
    // The image point under a viewport point, unclipped; needs an image.
    QPointF imagePointAt(const QPointF& viewportPos) const;
    // The scroll bar values that put an image point under a viewport point.
    QPoint scrollPutting(const QPointF& imagePoint, const QPointF& viewportPos) const;

    struct BoxZoom {
        double percent; // the zoom at which the box fills the view, unclamped
        QPointF centre; // the box's centre, in image pixels
    };
    // Zooming into the part of the image under a viewport box; none when the box holds less
    // than a pixel of the image.
    std::optional<BoxZoom> zoomIntoBox(const QRect& viewportBox) const;
};

} // namespace vistorn::widgets
