#pragma once
// What a left drag does in the image view: with the hand the image follows the pointer, the
// zoom box zooms into the dragged rectangle, selecting marks a rectangle of image pixels. Also
// the cursor that says which mode is on, and the marquee drawn around boxes and selections.

#include "widgets/ImageView.h"

#include <QPoint>
#include <QRect>
#include <functional>

class QMouseEvent;
class QPainter;

namespace vistorn::widgets {

// Black dashes over white, visible on any picture.
void drawMarquee(QPainter& painter, const QRect& rect);

class MouseModes {
public:
    using Mode = ImageView::MouseMode;

    // `zoomToBox` zooms the view into a viewport rectangle.
    MouseModes(ImageView& view, std::function<void(const QRect&)> zoomToBox)
        : view_(view), zoomToBox_(std::move(zoomToBox)) {}

    Mode mode() const { return mode_; }
    // Sets the mode and ends any drag; the caller then updates the cursor.
    void setMode(Mode mode);
    void updateCursor();

    void press(const QMouseEvent& event);
    void move(const QMouseEvent& event);
    void release(const QMouseEvent& event);
    // The zoom box while it is dragged.
    void paint(QPainter& painter) const;

private:
    // The image pixels a selection dragged to `to` takes.
    QRect selected(QPoint to, Qt::KeyboardModifiers modifiers) const;

    ImageView& view_;
    std::function<void(const QRect&)> zoomToBox_;
    Mode mode_ = Mode::None;
    Qt::MouseButton dragButton_ = Qt::NoButton;
    QPoint pressPos_;
    QPoint dragPos_;
    QPoint pressScroll_;
};

} // namespace vistorn::widgets
