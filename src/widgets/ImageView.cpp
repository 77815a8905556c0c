// The view is the face: it holds the picture, the zoom and the selection, and hands the parts
// their jobs. ZoomGeometry says where the picture lies, MouseModes carries out drags, and
// ScaledCopier brings the Lanczos copy that replaces the quick smooth draft: of the whole
// picture below 100 %, of the part in view above it.
#include "widgets/ImageView.h"

#include "widgets/MouseModes.h"
#include "widgets/ScaledCopier.h"
#include "widgets/TileLayer.h"
#include "widgets/ZoomGeometry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace vistorn::widgets {

// MouseModes gets a callback for zooming into a dragged box. The copier asks wantedCopy what to
// make and repaints the viewport once a copy is ready.
ImageView::ImageView(QWidget* parent)
    : QAbstractScrollArea(parent),
      mouse_(std::make_unique<MouseModes>(*this, [this](const QRect& box) { zoomToBox(box); })),
      copier_(std::make_unique<ScaledCopier>([this] { return wantedCopy(); },
                                             [this] { viewport()->update(); })) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole viewport itself, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The reported zoom starts at the current value, so noteZoom emits only on a real change.
    reportedZoom_ = zoom();
    updateScrollBars();
    mouse_->updateCursor();
}

ImageView::~ImageView() {
    // Clears the tile source's arrived callback, which captures this view, before the view goes
    // away.
    setTiles(nullptr);
}

void ImageView::setImage(const QImage& image) {
    if (image.isNull()) {
        clear();
        return;
    }
    // A fitted copy made for this image at this zoom stays as its reduced copy.
    const bool keepCopy = previewIsCopy() && size_ == image.size();
    // The fitted preview is taken before preview_ is cleared below, so adopt can give it to the
    // copier as the copy for the new image's key.
    const QImage fitted = preview_;
    image_ = image;
    preview_ = QImage();
    previewIsFitted_ = false;
    setTiles(nullptr);
    size_ = image.size();
    // A copy of this same image, matched by its cacheKey, is kept; copies of any other image are
    // dropped.
    copier_->dropUnlessOf(image.cacheKey());
    if (keepCopy)
        copier_->adopt(wantedCopy(), fitted);
    // The selection is applied again so it is clipped to the new size; selectionChanged fires only
    // if that changes it.
    applySelection(selection_);
    updateScrollBars();
    viewport()->update();
    // Under auto-fit the zoom depends on the image size, so it may have changed here.
    noteZoom();
}

QImage ImageView::image() const {
    return image_;
}

void ImageView::clear() {
    image_ = QImage();
    preview_ = QImage();
    previewIsFitted_ = false;
    setTiles(nullptr);
    size_ = QSize();
    copier_->drop();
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
    previewIsFitted_ = false;
    setTiles(nullptr);
    // Geometry uses the full size. A 1000-pixel-wide preview of a 4000-pixel-wide picture is
    // therefore drawn at the full picture's zoom, and the scroll range matches the full picture.
    size_ = fullSize.isEmpty() ? preview.size() : fullSize;
    // With no full image there is nothing to resample, so no Lanczos copy can apply.
    copier_->drop();
    applySelection(selection_);
    updateScrollBars();
    viewport()->update();
    noteZoom();
}

void ImageView::setFittedCopy(const QImage& copy, const QSize& fullSize) {
    setPreview(copy, fullSize);
    // This is set after setPreview, which resets it, and marks the preview as a resampled copy
    // that previewIsCopy may accept at the matching zoom.
    previewIsFitted_ = !copy.isNull();
    viewport()->update();
}

void ImageView::setTiles(std::shared_ptr<TileSource> tiles) {
    if (tiles_)
        tiles_->arrived = nullptr; // its owner may keep it beyond this view
    tiles_ = std::move(tiles);
    if (tiles_)
        tiles_->arrived = [this] { viewport()->update(); };
    viewport()->update();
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
    // A NaN would pass through std::clamp unchanged, so any non-finite value is ignored.
    if (!std::isfinite(percent))
        return;
    // Keep the point in the middle of the view where it is.
    const QSizeF before = zoomGeometry().shownSize();
    const QPointF middle(horizontalScrollBar()->value() + viewport()->width() / 2.0,
                         verticalScrollBar()->value() + viewport()->height() / 2.0);
    // Any explicit zoom ends auto-fit.
    autoFit_ = false;
    zoom_ = std::clamp(percent, MinZoom, MaxZoom);
    updateScrollBars();
    const QSizeF after = zoomGeometry().shownSize();
    // Scaling the middle by the size ratio keeps it in place. For example, a middle at x 600 at
    // 100 % becomes 1200 at 200 %, and subtracting half the view width gives the new scroll value.
    // With no image shown, there is nothing to keep.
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
    // Reads the geometry's scale, so under auto-fit this is the fitted zoom, not zoom_.
    return zoomGeometry().scale() * 100.0;
}

double ImageView::pixelRatio() const {
    // A ratio below 1 counts as 1.
    return std::max(1.0, viewport()->devicePixelRatioF());
}

ZoomGeometry ImageView::zoomGeometry() const {
    return {.image = size_,
            .view = viewport()->size(),
            .pixelRatio = pixelRatio(),
            .fit = autoFit_,
            .zoom = zoom_,
            .scroll = {horizontalScrollBar()->value(), verticalScrollBar()->value()}};
}

QRectF ImageView::imageRect() const {
    return zoomGeometry().imageRect();
}

void ImageView::updateScrollBars() {
    const QSize range = zoomGeometry().scrollRange();
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, range.width());
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    // A single step is a twentieth of the view and at least 1 pixel, so a 400-pixel-wide view
    // moves 20 pixels per arrow step.
    horizontalScrollBar()->setSingleStep(std::max(1, view.width() / 20));
    verticalScrollBar()->setRange(0, range.height());
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
    verticalScrollBar()->setSingleStep(std::max(1, view.height() / 20));
}

void ImageView::noteZoom() {
    const double now = zoom();
    // Emits only when the effective zoom really differs, so calls after changes that leave the
    // zoom alone stay silent.
    if (std::abs(now - reportedZoom_) < 1e-9)
        return;
    reportedZoom_ = now;
    Q_EMIT zoomChanged(now);
}

void ImageView::setMouseMode(MouseMode mode) {
    if (mode == mouse_->mode())
        return;
    mouse_->setMode(mode);
    // Leaving select mode drops the selection.
    if (mode != MouseMode::Select)
        clearSelection();
    mouse_->updateCursor();
    viewport()->update();
}

ImageView::MouseMode ImageView::mouseMode() const {
    return mouse_->mode();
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

void ImageView::setSelectionGrid(QSize cell) {
    selectionGrid_ = cell;
}

QSize ImageView::selectionGrid() const {
    return selectionGrid_;
}

void ImageView::applySelection(const QRect& imageRect) {
    // The rect is normalized and clipped to the image. Any empty result becomes a null rect, so
    // all empty selections compare equal and emit no signal.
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
    return zoomGeometry().viewportToImage(viewportRect);
}

QRect ImageView::imageToViewport(const QRect& imageRect) const {
    return zoomGeometry().imageToViewport(imageRect);
}

void ImageView::scrollTo(const QPoint& values) {
    horizontalScrollBar()->setValue(values.x());
    verticalScrollBar()->setValue(values.y());
}

void ImageView::zoomAbout(const QPointF& viewportPos, double percent) {
    const ZoomGeometry before = zoomGeometry();
    // Without an image there is no point to hold under the cursor, so setZoom keeps the middle
    // instead.
    if (before.imageRect().isEmpty()) {
        setZoom(percent);
        return;
    }
    // The image point under the cursor is found before the zoom changes; the new scroll then puts
    // that point back under the cursor.
    const QPointF at = before.imagePointAt(viewportPos);
    autoFit_ = false;
    zoom_ = std::clamp(percent, MinZoom, MaxZoom);
    updateScrollBars();
    scrollTo(zoomGeometry().scrollPutting(at, viewportPos));
    viewport()->update();
    noteZoom();
}

void ImageView::zoomToBox(const QRect& viewportBox) {
    // With no result, the zoom and scroll stay as they are.
    const std::optional<ZoomGeometry::BoxZoom> box = zoomGeometry().zoomIntoBox(viewportBox);
    if (!box)
        return;
    autoFit_ = false;
    zoom_ = std::clamp(box->percent, MinZoom, MaxZoom);
    updateScrollBars();
    const QPointF middle(viewport()->width() / 2.0, viewport()->height() / 2.0);
    scrollTo(zoomGeometry().scrollPutting(box->centre, middle));
    viewport()->update();
    noteZoom();
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    mouse_->press(*event);
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    mouse_->move(*event);
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    mouse_->release(*event);
    // Emitted after MouseModes has handled the release.
    Q_EMIT mouseReleased(event->button(), event->position().toPoint());
}

void ImageView::wheelEvent(QWheelEvent* event) {
    event->accept();
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch is 120 units, and a touchpad sends fractions of that. ZoomStep is raised to a
        // fractional power, so two notches zoom by ZoomStep squared and half a notch by its square
        // root.
        const double notches = (angle.y() != 0 ? angle.y() : angle.x()) / 120.0;
        if (notches != 0.0)
            zoomAbout(event->position(), zoom() * std::pow(ZoomStep, notches));
        return;
    }
    const int lines = QApplication::wheelScrollLines();
    auto scroll = [lines](QScrollBar* bar, int delta) {
        // Each notch moves lines times singleStep. With 3 lines and a 20-pixel step, 120 units
        // move 60 pixels. Dividing last means a 40-unit touchpad delta still moves 20 pixels.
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
    // Home and End move vertically only. Keys not listed go to the base class and are not accepted
    // here.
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

QSize ImageView::wantedCopySize() const {
    const double factor = zoomGeometry().scale();
    // A copy size exists only below 100 %; at 100 % or above, an empty size is returned. For
    // example, 4000×3000 at 25 % gives 1000×750, and each side is at least 1.
    if (size_.isEmpty() || factor >= 1.0)
        return {};
    return {std::max(1, int(std::lround(size_.width() * factor))),
            std::max(1, int(std::lround(size_.height() * factor)))};
}

// Enlarged, only the pixels in view are resampled, with the three beyond each edge that the
// Lanczos filter reads, so the copy is never much larger than the view at any zoom.
CopyKey ImageView::wantedCopy() const {
    // With no full image there is nothing to resample, so the key is empty.
    if (image_.isNull())
        return {};
    const ZoomGeometry geometry = zoomGeometry();
    const double factor = geometry.scale();
    // At or below 100 % the key names the whole picture, with an empty part, at wantedCopySize;
    // that size is empty at exactly 100 %.
    if (factor <= 1.0)
        return {image_.cacheKey(), wantedCopySize(), {}};
    constexpr int LanczosReach = 3;
    // At 400 %, a 1200×800 viewport covers about 300×200 image pixels. With the reach this becomes
    // 306×206, clipped to the image, which gives a 1224×824 copy.
    const QRect part = geometry.viewportToImage(viewport()->rect())
                           .adjusted(-LanczosReach, -LanczosReach, LanczosReach, LanczosReach)
                           .intersected(QRect(QPoint(), size_));
    if (part.isEmpty())
        return {};
    return {image_.cacheKey(),
            {int(std::lround(part.width() * factor)), int(std::lround(part.height() * factor))},
            part};
}

bool ImageView::previewIsCopy() const {
    // A fitted preview counts as the reduced copy only while no full image is loaded and its size
    // equals the size the current zoom wants.
    return previewIsFitted_ && image_.isNull() && !preview_.isNull() &&
           preview_.size() == wantedCopySize();
}

bool ImageView::hasScaledCopy() const {
    return copier_->has(wantedCopy()) || previewIsCopy();
}

// A quick smooth draft is drawn at once, until the Lanczos copy is in.
void ImageView::setMessage(const QString& text) {
    // Unchanged text causes no repaint.
    if (text == message_)
        return;
    message_ = text;
    viewport()->update();
}

QString ImageView::message() const {
    return message_;
}

namespace {

// The message in a contrasting box: centred in the view, or at its foot over an image.
void drawMessage(QPainter& painter, const QRect& view, const QString& text, bool overImage,
                 const QColor& background) {
    const int margin = 12;
    const QRect room = view.adjusted(margin, margin, -margin, -margin);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    // The text is measured as wrapped within the view less the margins, then padded by 8 pixels
    // across and 6 down.
    QRect box = painter.fontMetrics().boundingRect(room, flags, text).adjusted(-8, -6, 8, 6);
    if (overImage)
        box.moveBottom(view.bottom() - margin);
    else
        box.moveCenter(view.center());
    // A background with lightness below 128 gets a dark box with white text; a lighter one gets a
    // light box with black text.
    const bool dark = background.lightness() < 128;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor(0, 0, 0, 190) : QColor(255, 255, 255, 210));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(dark ? Qt::white : Qt::black);
    painter.drawText(box, flags, text);
}

} // namespace

void ImageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), background_);
    const QRectF target = imageRect();
    // Draws the full image when there is one, otherwise the preview.
    const QImage& picture = image_.isNull() ? preview_ : image_;
    if (target.isEmpty() || picture.isNull()) {
        if (!message_.isEmpty())
            drawMessage(painter, viewport()->rect(), message_, false, background_);
        return;
    }
    // Only the part in view goes through the scaler, however large the zoom.
    const QRectF visible = target.intersected(QRectF(viewport()->rect()));
    const CopyKey wanted = wantedCopy();
    // A fitted preview of matching size serves as the copy. Otherwise copyFor gives the copier's
    // copy for this key, or null, in which case the draft is drawn.
    const QImage* copy = previewIsCopy() ? &preview_ : copier_->copyFor(wanted, image_);
    // A non-null part means the copy holds only that enlarged part. It is placed where the part
    // lies on screen, where perX and perY are screen pixels per image pixel.
    if (copy != nullptr && !wanted.part.isNull()) {
        // The enlarged part lies where its pixels are; it is already at device size.
        const double perX = target.width() / size_.width();
        const double perY = target.height() / size_.height();
        const QRect& part = wanted.part;
        painter.drawImage(QRectF(target.x() + part.x() * perX, target.y() + part.y() * perY,
                                 part.width() * perX, part.height() * perY),
                          *copy);
    } else if (!visible.isEmpty()) {
        // The visible screen rect is mapped into the drawn image's own pixels. A reduced copy, the
        // full image and a preview are then all cut by the same ratio, whatever their size.
        const QImage& drawn = copy != nullptr ? *copy : picture;
        const double toX = drawn.width() / target.width();
        const double toY = drawn.height() / target.height();
        const QRectF source((visible.x() - target.x()) * toX, (visible.y() - target.y()) * toY,
                            visible.width() * toX, visible.height() * toY);
        // The draft is resampled at every zoom but 100 %: above it the pixels blend instead of
        // showing as blocks. The Lanczos copy is already at device size; a preview is blurred.
        painter.setRenderHint(QPainter::SmoothPixmapTransform,
                              copy == nullptr &&
                                  (zoomGeometry().scale() != 1.0 || image_.isNull()));
        painter.drawImage(visible, drawn, source);
    }
    // Tiles are drawn only while no full image is loaded, over the preview.
    if (tiles_ && image_.isNull())
        DrawTiles(painter, *tiles_, size_, target, visible, pixelRatio(), preview_.width());
    // The selection and the mouse mode's marks go above the picture, and the message goes last so
    // nothing covers it.
    drawMarquee(painter, imageToViewport(selection_));
    mouse_->paint(painter);
    if (!message_.isEmpty())
        drawMessage(painter, viewport()->rect(), message_, true, background_);
}

void ImageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    // Under auto-fit the zoom changes with the viewport size.
    noteZoom();
}

// Painting reads the scroll values directly, so a full repaint is enough and the viewport's pixels
// are never moved.
void ImageView::scrollContentsBy(int, int) {
    viewport()->update();
}

} // namespace vistorn::widgets
