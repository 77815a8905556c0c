/*
 * Maps between viewport, device and image pixels for one snapshot of the view held in the struct's
 * fields; nothing is cached, so each call reads the fields as they are then. scale() is the base:
 * shownSize() turns it into a logical size, imageRect() places that size, and scrollRange() and
 * the conversions derive from those two.
 */
#include "widgets/ZoomGeometry.h"

#include <algorithm>
#include <cmath>

namespace vistorn::widgets {

namespace {

// Keeps floor/ceil of mapped edges from tipping over on rounding noise.
constexpr double EdgeSlack = 1e-6;

} // namespace

double ZoomGeometry::scale() const {
    if (!fit)
        return zoom / 100.0;
    if (image.isEmpty())
        return 1.0;
    // Fit into the view's device pixels, so a high-DPI screen shows more of the picture.
    const double width = view.width() * pixelRatio;
    const double height = view.height() * pixelRatio;
    // A view of 800×600 at ratio 2 is 1600×1200 device pixels, so a 3200×1200 image gives min(1,
    // 0.5, 1) = 0.5.
    return std::min({1.0, width / image.width(), height / image.height()});
}

QSizeF ZoomGeometry::shownSize() const {
    if (image.isEmpty())
        return {};
    const double factor = scale() / pixelRatio;
    return {image.width() * factor, image.height() * factor};
}

QRectF ZoomGeometry::imageRect() const {
    const QSizeF size = shownSize();
    if (size.isEmpty())
        return {};
    // Centred while it fits, scrolled otherwise; whole device pixels keep 100 % sharp.
    const double ratio = pixelRatio;
    auto origin = [ratio](double viewLength, double length, int scrolled) {
        if (length <= viewLength)
            return std::floor((viewLength - length) / 2.0 * ratio) / ratio;
        return -double(scrolled);
    };
    return {origin(view.width(), size.width(), scroll.x()),
            origin(view.height(), size.height(), scroll.y()), size.width(), size.height()};
}

QSize ZoomGeometry::scrollRange() const {
    const QSizeF size = shownSize();
    const int width = int(std::ceil(size.width()));
    const int height = int(std::ceil(size.height()));
    // Ceil so that a fractional last column can still be scrolled to: 1000.4 shown in a view of
    // 800 gives 201.
    return {std::max(0, width - view.width()), std::max(0, height - view.height())};
}

QRect ZoomGeometry::viewportToImage(const QRect& viewportRect) const {
    const QRectF target = imageRect();
    const QRect rect = viewportRect.normalized();
    if (target.isEmpty() || rect.isEmpty())
        return {};
    const double toImage = image.width() / target.width();
    // Every image pixel the rectangle touches, even partly.
    const int left = int(std::floor((rect.x() - target.x()) * toImage + EdgeSlack));
    const int top = int(std::floor((rect.y() - target.y()) * toImage + EdgeSlack));
    const int right = int(std::ceil((rect.x() + rect.width() - target.x()) * toImage - EdgeSlack));
    const int bottom =
        int(std::ceil((rect.y() + rect.height() - target.y()) * toImage - EdgeSlack));
    const QRect result =
        QRect(left, top, right - left, bottom - top).intersected(QRect(QPoint(), image));
    return result.isEmpty() ? QRect() : result;
}

QRect ZoomGeometry::imageToViewport(const QRect& imageRect) const {
    const QRectF target = this->imageRect();
    const QRect rect = imageRect.normalized();
    if (target.isEmpty() || rect.isEmpty())
        return {};
    const double toView = target.width() / image.width();
    const int left = int(std::floor(target.x() + rect.x() * toView + EdgeSlack));
    const int top = int(std::floor(target.y() + rect.y() * toView + EdgeSlack));
    const int right = int(std::ceil(target.x() + (rect.x() + rect.width()) * toView - EdgeSlack));
    const int bottom = int(std::ceil(target.y() + (rect.y() + rect.height()) * toView - EdgeSlack));
    // At least one pixel each way, so an image pixel far smaller than a viewport pixel still gives
    // a visible rectangle.
    return {left, top, std::max(1, right - left), std::max(1, bottom - top)};
}

QPointF ZoomGeometry::imagePointAt(const QPointF& viewportPos) const {
    const QRectF target = imageRect();
    return (viewportPos - target.topLeft()) * (image.width() / target.width());
}

QPoint ZoomGeometry::scrollPutting(const QPointF& imagePoint, const QPointF& viewportPos) const {
    const double toView = scale() / pixelRatio;
    // The image's origin sits at minus scroll, so scroll is the point's logical offset minus
    // viewportPos: image point (400, 300) at scale 2 and ratio 1 under (200, 100) gives (600,
    // 500).
    return {int(std::lround(imagePoint.x() * toView - viewportPos.x())),
            int(std::lround(imagePoint.y() * toView - viewportPos.y()))};
}

std::optional<ZoomGeometry::BoxZoom> ZoomGeometry::zoomIntoBox(const QRect& viewportBox) const {
    const QRectF target = imageRect();
    const QRectF box = QRectF(viewportBox).intersected(target);
    if (box.width() < 1 || box.height() < 1)
        return std::nullopt;
    const double toImage = image.width() / target.width();
    const QRectF inImage((box.x() - target.x()) * toImage, (box.y() - target.y()) * toImage,
                         box.width() * toImage, box.height() * toImage);
    // The smaller axis decides, so the whole box fits: a 200×100 box in an 800×600 view at ratio 1
    // gives min(4, 6) = 4, which is 400 %.
    const double fill = std::min(view.width() * pixelRatio / inImage.width(),
                                 view.height() * pixelRatio / inImage.height());
    return BoxZoom{fill * 100.0, inImage.center()};
}

} // namespace vistorn::widgets
