/*
 * Builds the pictures a test loads, a shown ImageView on a fixed green background, and the input
 * helpers that drive its viewport. A test makes a ViewFixture and loads one of the pictures. It
 * then presses, drags or wheels through the helpers or QTest, and reads back what was drawn with
 * shot, checking pixels against known colours or isMarquee. imagePointAt and corners turn viewport
 * points and drags into the image pixels and rectangles the view is expected to report.
 */
#pragma once
// Pictures, a shown view and input helpers shared by the image view tests.

#include "imaging/Geometry.h"
#include "widgets/ImageView.h"
#include "widgets/QImageFrom.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace vistorn::widgets::viewtest {

inline QImage filled(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A pixel is white when the sum of its column and row square indices is odd: with square 1, (0, 0)
// is black and (1, 0) is white.
inline QImage checker(int width, int height, int square) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           ((x / square + y / square) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

inline QImage shot(ImageView& view) {
    QImage image = view.viewport()->grab().toImage();
    // Resetting the device pixel ratio and scaling to the viewport's size makes each pixel of the
    // shot line up with the viewport point of the same coordinates.
    image.setDevicePixelRatio(1.0);
    return image.scaled(view.viewport()->size());
}

// The offscreen screen has a device pixel ratio of 1; sizes below are in pixels.
struct ViewFixture {
    ImageView view;
    explicit ViewFixture(QSize size) {
        // The green background is the colour tests look for around the picture or in its place.
        // Waiting for exposure lets the layout, the scroll bars and grabs reflect a shown widget.
        view.setBackgroundColor(QColor(0, 128, 0));
        view.resize(size);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
};

inline QImage quarters(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The halves split at width / 2, so in a 400-pixel picture column 200 is the first of
            // the right half. The quarters are red, blue, yellow and cyan from the top left.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            image.setPixel(x, y,
                           bottom ? (right ? qRgb(0, 255, 255) : qRgb(255, 255, 0))
                                  : (right ? qRgb(0, 0, 255) : qRgb(255, 0, 0)));
        }
    return image;
}

inline QImage noise(int width, int height) {
    // The fixed seed gives the same picture on every call, and OR-ing 0xff000000 keeps each pixel
    // opaque.
    QRandomGenerator random(7);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

inline void drag(QWidget* widget, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(widget, button, {}, from);
    // The midway move gives the view a move with the button held before the one that reaches the
    // end point.
    QTest::mouseMove(widget, (from + to) / 2);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, button, {}, to);
}

// The rectangle a drag from `a` to `b` covers: the pixels from the first point up to, not
// including, the second.
inline QRect corners(QPoint a, QPoint b) {
    // A drag from (50, 40) to (10, 20) gives QRect(10, 20, 40, 20).
    return {QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
            QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y()))};
}

inline void wheel(ImageView& view, QPoint pos, QPoint angle, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(pos, view.viewport()->mapToGlobal(pos), QPoint(), angle, Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}

// The image pixel under a viewport point.
inline QPointF imagePointAt(const ImageView& view, QPointF pos) {
    const QRectF shown = view.imageRect();
    // The width ratio serves both axes: in a 400-pixel image shown 200 wide, a viewport point 10
    // right of the picture's left edge is image x 20.
    return (pos - shown.topLeft()) * (view.imageSize().width() / shown.width());
}

inline bool isMarquee(QRgb pixel) {
    return pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255);
}

} // namespace vistorn::widgets::viewtest
