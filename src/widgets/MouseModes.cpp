/*
 * Turns left-button drags on the image view into scrolling, zoom boxes or selections, and draws
 * the cursors and the marquee that go with them. A press records where the drag began and where
 * both scroll bars stood; each move then works from those saved values, and the release settles
 * the result and restores the resting cursor. The drag lives in dragButton_: press sets it only
 * when none is running, and setMode or a release clears it. Selections and zoom boxes go back to
 * the view through setSelection, clearSelection and the zoomToBox callback.
 */
#include "widgets/MouseModes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace vistorn::widgets {

namespace {

// Drags shorter than this are clicks.
constexpr int ClickSlop = 4;

// A magnifier with a "+", drawn here as no standard cursor says "zoom in".
QCursor zoomInCursor() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The wide white stroke goes first and the narrow black one over it, so a white rim keeps the
    // black magnifier visible on dark pictures.
    for (const auto& [color, width] : {std::pair{QColor(Qt::white), 4.0}, {Qt::black, 2.0}}) {
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(12, 12), 8, 8);
        painter.drawLine(QPointF(18, 18), QPointF(28, 28));
        painter.drawLine(QPointF(8, 12), QPointF(16, 12));
        painter.drawLine(QPointF(12, 8), QPointF(12, 16));
    }
    painter.end();
    // The hot spot is the lens centre, not the handle's tip.
    return QCursor(pixmap, 12, 12);
}

// A thin cross with an open centre, so the pixel under it stays visible.
QCursor selectCursor() {
    QPixmap pixmap(31, 31);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The arms stop four pixels short of the centre pixel on every side, which leaves the open
    // middle.
    const QLine arms[] = {{15, 0, 15, 11}, {15, 19, 15, 30}, {0, 15, 11, 15}, {19, 15, 30, 15}};
    painter.setPen(QPen(Qt::white, 3));
    painter.drawLines(arms, 4);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLines(arms, 4);
    painter.end();
    return QCursor(pixmap, 15, 15);
}

// The rectangle between two mouse positions; its right and bottom edges are exclusive, so a
// drag of 100 pixels selects 100 pixels and a click selects nothing.
QRect dragged(QPoint a, QPoint b) {
    // For example, a press at (10, 10) and a release at (110, 50) give a 100 × 40 rectangle at
    // (10, 10); a drag made up and to the left gives the same rectangle.
    return {QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
            QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y()))};
}

} // namespace

void drawMarquee(QPainter& painter, const QRect& rect) {
    if (rect.isEmpty())
        return;
    // A one-pixel pen outlines a QRect one pixel wider and taller than the rectangle; shrinking it
    // first keeps the marquee on the rectangle's own pixels.
    const QRect outline = rect.adjusted(0, 0, -1, -1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(outline);
    // The dashes go over a solid white line, so the gaps between them show white and not the
    // picture.
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(outline);
}

void MouseModes::setMode(Mode mode) {
    mode_ = mode;
    dragButton_ = Qt::NoButton;
}

void MouseModes::updateCursor() {
    QWidget* viewport = view_.viewport();
    switch (mode_) {
    case Mode::None:
        viewport->setCursor(Qt::CrossCursor);
        break;
    case Mode::Hand:
        viewport->setCursor(dragButton_ == Qt::LeftButton ? Qt::ClosedHandCursor
                                                          : Qt::OpenHandCursor);
        break;
    case Mode::ZoomBox:
        viewport->setCursor(zoomInCursor());
        break;
    case Mode::Select:
        viewport->setCursor(selectCursor());
        break;
    }
}

void MouseModes::press(const QMouseEvent& event) {
    // Right and middle presses, a second press during a drag, and every press in None start
    // nothing.
    if (event.button() != Qt::LeftButton || dragButton_ != Qt::NoButton || mode_ == Mode::None)
        return;
    dragButton_ = Qt::LeftButton;
    pressPos_ = dragPos_ = event.position().toPoint();
    // Hand moves are measured from these values and not added up step by step, so a scroll bar
    // stopping at its end never makes the image drift from the pointer.
    pressScroll_ = {view_.horizontalScrollBar()->value(), view_.verticalScrollBar()->value()};
    // Only Hand's cursor depends on the drag: it closes here and opens again on release.
    updateCursor();
}

void MouseModes::move(const QMouseEvent& event) {
    if (dragButton_ != Qt::LeftButton)
        return;
    dragPos_ = event.position().toPoint();
    const QPoint moved = dragPos_ - pressPos_;
    switch (mode_) {
    case Mode::Hand:
        // A drag 30 pixels to the right lowers the scroll value by 30, so the image moves with the
        // pointer.
        view_.horizontalScrollBar()->setValue(pressScroll_.x() - moved.x());
        view_.verticalScrollBar()->setValue(pressScroll_.y() - moved.y());
        break;
    case Mode::ZoomBox:
        view_.viewport()->update();
        break;
    case Mode::Select:
        // Small jitter just after the press leaves the current selection alone until the pointer
        // has moved four pixels.
        if (moved.manhattanLength() >= ClickSlop)
            view_.setSelection(selected(dragPos_, event.modifiers()));
        break;
    case Mode::None:
        break;
    }
}

void MouseModes::release(const QMouseEvent& event) {
    if (event.button() != dragButton_)
        return;
    const QPoint pos = event.position().toPoint();
    dragButton_ = Qt::NoButton;
    const QRect box = dragged(pressPos_, pos);
    switch (mode_) {
    case Mode::ZoomBox:
        // A zoom box thinner than four pixels on either side counts as a click and does not zoom;
        // the repaint after it erases the marquee either way.
        if (box.width() >= ClickSlop && box.height() >= ClickSlop)
            zoomToBox_(box);
        view_.viewport()->update();
        break;
    case Mode::Select:
        // A click in Select mode clears the selection.
        if ((pos - pressPos_).manhattanLength() < ClickSlop)
            view_.clearSelection();
        else
            view_.setSelection(selected(pos, event.modifiers()));
        break;
    case Mode::Hand:
    case Mode::None:
        break;
    }
    updateCursor();
}

QRect MouseModes::selected(QPoint to, Qt::KeyboardModifiers modifiers) const {
    QRect rect = view_.viewportToImage(dragged(pressPos_, to));
    const QSize cell = view_.selectionGrid();
    if (rect.isNull() || cell.isEmpty() || !modifiers.testFlag(Qt::ShiftModifier))
        return rect;
    // Only the corner moves, onto the grid; the far edges stay under the pointer. Clipped
    // to the image, the corner is never negative, so dividing rounds down.
    rect.setLeft(rect.left() / cell.width() * cell.width());
    rect.setTop(rect.top() / cell.height() * cell.height());
    return rect;
}

void MouseModes::paint(QPainter& painter) const {
    if (dragButton_ == Qt::LeftButton && mode_ == Mode::ZoomBox)
        drawMarquee(painter, dragged(pressPos_, dragPos_));
}

} // namespace vistorn::widgets
