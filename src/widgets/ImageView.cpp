#include "widgets/ImageView.h"

#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace vistorn::widgets {

ImageView::ImageView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    updateScrollBars();
}

ImageView::~ImageView() = default;

void ImageView::setImage(const QImage& image) {
    image_ = image;
    updateScrollBars();
    viewport()->update();
}

QImage ImageView::image() const {
    return image_;
}

void ImageView::clear() {
    image_ = QImage();
    updateScrollBars();
    viewport()->update();
}

void ImageView::setBackgroundColor(const QColor& color) {
    background_ = color;
    viewport()->update();
}

QColor ImageView::backgroundColor() const {
    return background_;
}

void ImageView::setAutoFit(bool fit) {
    if (fit == autoFit_)
        return;
    autoFit_ = fit;
    updateScrollBars();
    viewport()->update();
}

bool ImageView::autoFit() const {
    return autoFit_;
}

void ImageView::setZoom(double percent) {
    if (!std::isfinite(percent))
        return;
    // Keep the point in the middle of the view where it is.
    const QSizeF before = shownSize();
    const QPointF middle(horizontalScrollBar()->value() + viewport()->width() / 2.0,
                         verticalScrollBar()->value() + viewport()->height() / 2.0);
    autoFit_ = false;
    zoom_ = std::clamp(percent, MinZoom, MaxZoom);
    updateScrollBars();
    const QSizeF after = shownSize();
    if (before.width() > 0 && before.height() > 0) {
        horizontalScrollBar()->setValue(int(
            std::lround(middle.x() * after.width() / before.width() - viewport()->width() / 2.0)));
        verticalScrollBar()->setValue(int(std::lround(
            middle.y() * after.height() / before.height() - viewport()->height() / 2.0)));
    }
    viewport()->update();
}

double ImageView::zoom() const {
    return scale() * 100.0;
}

double ImageView::pixelRatio() const {
    return std::max(1.0, viewport()->devicePixelRatioF());
}

double ImageView::scale() const {
    if (!autoFit_)
        return zoom_ / 100.0;
    if (image_.isNull())
        return 1.0;
    // Fit into the view's device pixels, so a high-DPI screen shows more of the picture.
    const double ratio = pixelRatio();
    const double width = viewport()->width() * ratio;
    const double height = viewport()->height() * ratio;
    return std::min({1.0, width / image_.width(), height / image_.height()});
}

QSizeF ImageView::shownSize() const {
    if (image_.isNull())
        return {};
    const double factor = scale() / pixelRatio();
    return {image_.width() * factor, image_.height() * factor};
}

QRectF ImageView::imageRect() const {
    const QSizeF size = shownSize();
    if (size.isEmpty())
        return {};
    const QSize view = viewport()->size();
    // Centred while it fits, scrolled otherwise; whole device pixels keep 100 % sharp.
    const double ratio = pixelRatio();
    auto origin = [ratio](double viewLength, double length, int scrolled) {
        if (length <= viewLength)
            return std::floor((viewLength - length) / 2.0 * ratio) / ratio;
        return -double(scrolled);
    };
    return {origin(view.width(), size.width(), horizontalScrollBar()->value()),
            origin(view.height(), size.height(), verticalScrollBar()->value()), size.width(),
            size.height()};
}

void ImageView::updateScrollBars() {
    const QSizeF size = shownSize();
    const QSize view = viewport()->size();
    const int width = int(std::ceil(size.width()));
    const int height = int(std::ceil(size.height()));
    horizontalScrollBar()->setRange(0, std::max(0, width - view.width()));
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    horizontalScrollBar()->setSingleStep(std::max(1, view.width() / 20));
    verticalScrollBar()->setRange(0, std::max(0, height - view.height()));
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
    verticalScrollBar()->setSingleStep(std::max(1, view.height() / 20));
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), background_);
    const QRectF target = imageRect();
    if (target.isEmpty())
        return;
    // Only the part in view goes through the scaler, however large the zoom.
    const QRectF visible = target.intersected(QRectF(viewport()->rect()));
    if (visible.isEmpty())
        return;
    const double toImage = image_.width() / target.width();
    const QRectF source((visible.x() - target.x()) * toImage, (visible.y() - target.y()) * toImage,
                        visible.width() * toImage, visible.height() * toImage);
    // Smooth when shrinking; above 100 % every image pixel stays a crisp square.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale() < 1.0);
    painter.drawImage(visible, image_, source);
}

void ImageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ImageView::scrollContentsBy(int, int) {
    viewport()->update();
}

} // namespace vistorn::widgets
