// Below 100 % the view draws a quick smooth draft at once and asks a worker for a Lanczos
// copy of the whole image at the current size. Only the newest request matters: older ones
// that have not started are skipped, and results for another image or zoom are dropped.
#include "widgets/ImageView.h"

#include "imaging/Geometry.h"
#include "widgets/QImageFrom.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <exception>

namespace vistorn::widgets {
namespace {

// Drags shorter than this are clicks.
constexpr int ClickSlop = 4;
// Keeps floor/ceil of mapped edges from tipping over on rounding noise.
constexpr double EdgeSlack = 1e-6;

// A magnifier with a "+", drawn here as no standard cursor says "zoom in".
QCursor zoomInCursor() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& [color, width] : {std::pair{QColor(Qt::white), 4.0}, {Qt::black, 2.0}}) {
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(12, 12), 8, 8);
        painter.drawLine(QPointF(18, 18), QPointF(28, 28));
        painter.drawLine(QPointF(8, 12), QPointF(16, 12));
        painter.drawLine(QPointF(12, 8), QPointF(12, 16));
    }
    painter.end();
    return QCursor(pixmap, 12, 12);
}

// A thin cross with an open centre, so the pixel under it stays visible.
QCursor selectCursor() {
    QPixmap pixmap(31, 31);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QLine arms[] = {{15, 0, 15, 11}, {15, 19, 15, 30}, {0, 15, 11, 15}, {19, 15, 30, 15}};
    painter.setPen(QPen(Qt::white, 3));
    painter.drawLines(arms, 4);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLines(arms, 4);
    painter.end();
    return QCursor(pixmap, 15, 15);
}

// Black dashes over white stay visible on any picture.
void drawMarquee(QPainter& painter, const QRect& rect) {
    if (rect.isEmpty())
        return;
    const QRect outline = rect.adjusted(0, 0, -1, -1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(outline);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(outline);
}

// The rectangle a drag from `a` to `b` covers, both ends included (QRect::normalized would
// move a reversed rectangle by a pixel).
QRect dragged(QPoint a, QPoint b) {
    return {QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
            QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()))};
}

} // namespace

ImageView::ImageView(QWidget* parent)
    : QAbstractScrollArea(parent), newestRequest_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // One worker: a newer request waits for at most one older resample.
    pool_.setMaxThreadCount(1);
    connect(&watcher_, &QFutureWatcher<ScaledCopy>::finished, this, &ImageView::copyArrived);
    reportedZoom_ = zoom();
    updateScrollBars();
    updateCursor();
}

ImageView::~ImageView() {
    // Queued requests see they are stale and return; the pool waits for a running one.
    ++*newestRequest_;
}

void ImageView::setImage(const QImage& image) {
    if (image.isNull()) {
        clear();
        return;
    }
    image_ = image;
    preview_ = QImage();
    size_ = image.size();
    if (copy_.key.image != image.cacheKey())
        copy_ = {};
    applySelection(selection_);
    updateScrollBars();
    viewport()->update();
    noteZoom();
}

QImage ImageView::image() const {
    return image_;
}

void ImageView::clear() {
    image_ = QImage();
    preview_ = QImage();
    size_ = QSize();
    copy_ = {};
    applySelection({});
    updateScrollBars();
    viewport()->update();
    noteZoom();
}

void ImageView::setPreview(const QImage& preview, const QSize& fullSize) {
    if (preview.isNull()) {
        clear();
        return;
    }
    image_ = QImage();
    preview_ = preview;
    size_ = fullSize.isEmpty() ? preview.size() : fullSize;
    copy_ = {};
    applySelection(selection_);
    updateScrollBars();
    viewport()->update();
    noteZoom();
}

QSize ImageView::imageSize() const {
    return size_;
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
    noteZoom();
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
    noteZoom();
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
    if (size_.isEmpty())
        return 1.0;
    // Fit into the view's device pixels, so a high-DPI screen shows more of the picture.
    const double ratio = pixelRatio();
    const double width = viewport()->width() * ratio;
    const double height = viewport()->height() * ratio;
    return std::min({1.0, width / size_.width(), height / size_.height()});
}

QSizeF ImageView::shownSize() const {
    if (size_.isEmpty())
        return {};
    const double factor = scale() / pixelRatio();
    return {size_.width() * factor, size_.height() * factor};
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

void ImageView::noteZoom() {
    const double now = zoom();
    if (std::abs(now - reportedZoom_) < 1e-9)
        return;
    reportedZoom_ = now;
    Q_EMIT zoomChanged(now);
}

void ImageView::setMouseMode(MouseMode mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    dragButton_ = Qt::NoButton;
    if (mode != MouseMode::Select)
        clearSelection();
    updateCursor();
    viewport()->update();
}

ImageView::MouseMode ImageView::mouseMode() const {
    return mode_;
}

void ImageView::updateCursor() {
    switch (mode_) {
    case MouseMode::None:
        viewport()->setCursor(Qt::CrossCursor);
        break;
    case MouseMode::Hand:
        viewport()->setCursor(dragButton_ == Qt::LeftButton ? Qt::ClosedHandCursor
                                                            : Qt::OpenHandCursor);
        break;
    case MouseMode::ZoomBox:
        viewport()->setCursor(zoomInCursor());
        break;
    case MouseMode::Select:
        viewport()->setCursor(selectCursor());
        break;
    }
}

QRect ImageView::selection() const {
    return selection_;
}

void ImageView::setSelection(const QRect& imageRect) {
    applySelection(imageRect);
}

void ImageView::clearSelection() {
    applySelection({});
}

void ImageView::applySelection(const QRect& imageRect) {
    QRect clipped = imageRect.normalized().intersected(QRect(QPoint(), size_));
    if (clipped.isEmpty())
        clipped = QRect();
    if (clipped == selection_)
        return;
    selection_ = clipped;
    viewport()->update();
    Q_EMIT selectionChanged(selection_);
}

QRect ImageView::viewportToImage(const QRect& viewportRect) const {
    const QRectF target = imageRect();
    const QRect rect = viewportRect.normalized();
    if (target.isEmpty() || rect.isEmpty())
        return {};
    const double toImage = size_.width() / target.width();
    // Every image pixel the rectangle touches, even partly.
    const int left = int(std::floor((rect.x() - target.x()) * toImage + EdgeSlack));
    const int top = int(std::floor((rect.y() - target.y()) * toImage + EdgeSlack));
    const int right = int(std::ceil((rect.x() + rect.width() - target.x()) * toImage - EdgeSlack));
    const int bottom =
        int(std::ceil((rect.y() + rect.height() - target.y()) * toImage - EdgeSlack));
    const QRect result =
        QRect(left, top, right - left, bottom - top).intersected(QRect(QPoint(), size_));
    return result.isEmpty() ? QRect() : result;
}

QRect ImageView::imageToViewport(const QRect& imageRect) const {
    const QRectF target = this->imageRect();
    const QRect rect = imageRect.normalized();
    if (target.isEmpty() || rect.isEmpty())
        return {};
    const double toView = target.width() / size_.width();
    const int left = int(std::floor(target.x() + rect.x() * toView + EdgeSlack));
    const int top = int(std::floor(target.y() + rect.y() * toView + EdgeSlack));
    const int right = int(std::ceil(target.x() + (rect.x() + rect.width()) * toView - EdgeSlack));
    const int bottom = int(std::ceil(target.y() + (rect.y() + rect.height()) * toView - EdgeSlack));
    return {left, top, std::max(1, right - left), std::max(1, bottom - top)};
}

void ImageView::zoomAbout(const QPointF& viewportPos, double percent) {
    const QRectF target = imageRect();
    if (target.isEmpty()) {
        setZoom(percent);
        return;
    }
    const QPointF at = (viewportPos - target.topLeft()) * (size_.width() / target.width());
    autoFit_ = false;
    zoom_ = std::clamp(percent, MinZoom, MaxZoom);
    updateScrollBars();
    const double toView = scale() / pixelRatio();
    horizontalScrollBar()->setValue(int(std::lround(at.x() * toView - viewportPos.x())));
    verticalScrollBar()->setValue(int(std::lround(at.y() * toView - viewportPos.y())));
    viewport()->update();
    noteZoom();
}

void ImageView::zoomToBox(const QRect& viewportBox) {
    const QRectF target = imageRect();
    const QRectF box = QRectF(viewportBox).intersected(target);
    if (box.width() < 1 || box.height() < 1)
        return;
    const double toImage = size_.width() / target.width();
    const QRectF inImage((box.x() - target.x()) * toImage, (box.y() - target.y()) * toImage,
                         box.width() * toImage, box.height() * toImage);
    const double ratio = pixelRatio();
    const double fill = std::min(viewport()->width() * ratio / inImage.width(),
                                 viewport()->height() * ratio / inImage.height());
    autoFit_ = false;
    zoom_ = std::clamp(fill * 100.0, MinZoom, MaxZoom);
    updateScrollBars();
    const double toView = scale() / ratio;
    horizontalScrollBar()->setValue(
        int(std::lround(inImage.center().x() * toView - viewport()->width() / 2.0)));
    verticalScrollBar()->setValue(
        int(std::lround(inImage.center().y() * toView - viewport()->height() / 2.0)));
    viewport()->update();
    noteZoom();
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || dragButton_ != Qt::NoButton ||
        mode_ == MouseMode::None)
        return;
    dragButton_ = Qt::LeftButton;
    pressPos_ = dragPos_ = event->position().toPoint();
    pressScroll_ = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
    updateCursor();
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (dragButton_ != Qt::LeftButton)
        return;
    dragPos_ = event->position().toPoint();
    const QPoint moved = dragPos_ - pressPos_;
    switch (mode_) {
    case MouseMode::Hand:
        horizontalScrollBar()->setValue(pressScroll_.x() - moved.x());
        verticalScrollBar()->setValue(pressScroll_.y() - moved.y());
        break;
    case MouseMode::ZoomBox:
        viewport()->update();
        break;
    case MouseMode::Select:
        if (moved.manhattanLength() >= ClickSlop)
            applySelection(viewportToImage(dragged(pressPos_, dragPos_)));
        break;
    case MouseMode::None:
        break;
    }
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const QPoint pos = event->position().toPoint();
    if (event->button() == dragButton_) {
        dragButton_ = Qt::NoButton;
        const QRect box = dragged(pressPos_, pos);
        switch (mode_) {
        case MouseMode::ZoomBox:
            if (box.width() >= ClickSlop && box.height() >= ClickSlop)
                zoomToBox(box);
            viewport()->update();
            break;
        case MouseMode::Select:
            if ((pos - pressPos_).manhattanLength() < ClickSlop)
                clearSelection();
            else
                applySelection(viewportToImage(box));
            break;
        case MouseMode::Hand:
        case MouseMode::None:
            break;
        }
        updateCursor();
    }
    Q_EMIT mouseReleased(event->button(), pos);
}

void ImageView::wheelEvent(QWheelEvent* event) {
    event->accept();
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        const double notches = (angle.y() != 0 ? angle.y() : angle.x()) / 120.0;
        if (notches != 0.0)
            zoomAbout(event->position(), zoom() * std::pow(ZoomStep, notches));
        return;
    }
    const int lines = QApplication::wheelScrollLines();
    auto scroll = [lines](QScrollBar* bar, int delta) {
        bar->setValue(bar->value() - delta * lines * bar->singleStep() / 120);
    };
    if (event->modifiers() & Qt::ShiftModifier) {
        // Some platforms already turn Shift+wheel into a horizontal delta.
        scroll(horizontalScrollBar(), angle.y() != 0 ? angle.y() : angle.x());
        return;
    }
    scroll(verticalScrollBar(), angle.y());
    scroll(horizontalScrollBar(), angle.x());
}

void ImageView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* across = horizontalScrollBar();
    QScrollBar* down = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Left:
        across->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        across->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Up:
        down->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        down->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        down->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        down->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        down->setValue(down->minimum());
        break;
    case Qt::Key_End:
        down->setValue(down->maximum());
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setZoom(zoom() * ZoomStep);
        break;
    case Qt::Key_Minus:
        setZoom(zoom() / ZoomStep);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

ImageView::CopyKey ImageView::wantedCopy() const {
    const double factor = scale();
    if (image_.isNull() || factor >= 1.0)
        return {};
    return {image_.cacheKey(), QSize(std::max(1, int(std::lround(image_.width() * factor))),
                                     std::max(1, int(std::lround(image_.height() * factor))))};
}

bool ImageView::hasScaledCopy() const {
    const CopyKey wanted = wantedCopy();
    return !wanted.size.isEmpty() && copy_.key == wanted && !copy_.image.isNull();
}

void ImageView::requestCopy(const CopyKey& key) {
    pendingKey_ = key;
    const std::uint64_t request = ++*newestRequest_;
    auto newest = newestRequest_;
    const QImage source = image_;
    watcher_.setFuture(QtConcurrent::run(&pool_, [source, key, request, newest]() {
        if (newest->load() != request)
            return ScaledCopy{};
        try {
            const QImage scaled =
                ToQImage(imaging::resample(FromQImage(source), key.size.width(), key.size.height(),
                                           imaging::Filter::Lanczos3));
            // Painted 1:1 many times, so pay for the fastest format once here.
            return ScaledCopy{key, scaled.convertToFormat(scaled.hasAlphaChannel()
                                                              ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32)};
        } catch (const std::exception&) {
            // Out of memory or over the pixel limit: the draft stays.
            return ScaledCopy{key, {}};
        }
    }));
}

void ImageView::copyArrived() {
    if (watcher_.future().resultCount() == 0)
        return;
    ScaledCopy result = watcher_.result();
    if (!(result.key == pendingKey_))
        return;
    pendingKey_ = {};
    if (!(result.key == wantedCopy()))
        return;
    copy_ = std::move(result);
    viewport()->update();
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), background_);
    const QRectF target = imageRect();
    const QImage& picture = image_.isNull() ? preview_ : image_;
    if (target.isEmpty() || picture.isNull())
        return;
    // Only the part in view goes through the scaler, however large the zoom.
    const QRectF visible = target.intersected(QRectF(viewport()->rect()));
    if (!visible.isEmpty()) {
        const CopyKey wanted = wantedCopy();
        if (!(copy_.key == wanted)) {
            copy_ = {}; // made for another image or zoom; at most one copy is kept
            if (!wanted.size.isEmpty() && !(pendingKey_ == wanted))
                requestCopy(wanted);
        }
        const bool useCopy = !wanted.size.isEmpty() && !copy_.image.isNull();
        const QImage& drawn = useCopy ? copy_.image : picture;
        const double toX = drawn.width() / target.width();
        const double toY = drawn.height() / target.height();
        const QRectF source((visible.x() - target.x()) * toX, (visible.y() - target.y()) * toY,
                            visible.width() * toX, visible.height() * toY);
        // Smooth when shrinking; above 100 % every image pixel stays a crisp square. The
        // Lanczos copy is already at device size; a preview is blurred rather than blocky.
        painter.setRenderHint(QPainter::SmoothPixmapTransform,
                              !useCopy && (scale() < 1.0 || image_.isNull()));
        painter.drawImage(visible, drawn, source);
    }
    drawMarquee(painter, imageToViewport(selection_));
    if (dragButton_ == Qt::LeftButton && mode_ == MouseMode::ZoomBox)
        drawMarquee(painter, dragged(pressPos_, dragPos_));
}

void ImageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    noteZoom();
}

void ImageView::scrollContentsBy(int, int) {
    viewport()->update();
}

} // namespace vistorn::widgets
