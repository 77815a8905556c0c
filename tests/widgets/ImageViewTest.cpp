// The image view as a user sees it: fitted pictures keep their proportions through window
// resizes, zoomed ones scroll, shrinking blends and enlarging keeps pixels square.
#include "widgets/ImageView.h"

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace vistorn::widgets {
namespace {

QImage filled(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QImage checker(int width, int height, int square) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           ((x / square + y / square) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

QImage shot(ImageView& view) {
    QImage image = view.viewport()->grab().toImage();
    image.setDevicePixelRatio(1.0);
    return image.scaled(view.viewport()->size());
}

// The offscreen screen has a device pixel ratio of 1; sizes below are in pixels.
struct ViewFixture {
    ImageView view;
    explicit ViewFixture(QSize size) {
        view.setBackgroundColor(QColor(0, 128, 0));
        view.resize(size);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
};

TEST(ImageView, FitKeepsProportionsNeverEnlargesAndFollowsResizes) {
    struct Case {
        QSize image;
        QSize view;
        QSizeF shown;
        QSize resized;
        QSizeF shownAfter;
    };
    const Case cases[] = {
        {{400, 200}, {200, 200}, {200, 100}, {100, 300}, {100, 50}},
        {{100, 400}, {200, 200}, {50, 200}, {400, 100}, {25, 100}},
        {{50, 40}, {200, 200}, {50, 40}, {40, 400}, {40, 32}}, // 100 % at most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.image.width()) + "x" + std::to_string(c.image.height()));
        ViewFixture f(c.view);
        f.view.setAutoFit(true);
        f.view.setImage(filled(c.image.width(), c.image.height(), Qt::red));
        ASSERT_EQ(f.view.viewport()->size(), c.view);
        EXPECT_EQ(f.view.imageRect().size(), c.shown);
        EXPECT_EQ(f.view.imageRect().center().toPoint(),
                  QRect(QPoint(), c.view).center() + QPoint(1, 1));
        EXPECT_EQ(f.view.horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(f.view.verticalScrollBar()->maximum(), 0);

        f.view.resize(c.resized);
        EXPECT_EQ(f.view.imageRect().size(), c.shownAfter);
        EXPECT_NEAR(f.view.zoom(), 100.0 * c.shownAfter.width() / c.image.width(), 0.01);
        // What is drawn matches: picture inside the rectangle, background around it.
        const QImage image = shot(f.view);
        const QRectF shown = f.view.imageRect();
        EXPECT_EQ(image.pixelColor(shown.center().toPoint()), QColor(Qt::red));
        if (shown.left() >= 1) {
            EXPECT_EQ(image.pixelColor(int(shown.left()) - 1, int(shown.center().y())),
                      QColor(0, 128, 0));
        }
        if (shown.top() >= 1) {
            EXPECT_EQ(image.pixelColor(int(shown.center().x()), int(shown.top()) - 1),
                      QColor(0, 128, 0));
        }
    }
}

TEST(ImageView, ZoomBeyondTheViewShowsScrollBars) {
    ViewFixture f({150, 150});
    f.view.setImage(filled(100, 100, Qt::red));
    EXPECT_FALSE(f.view.horizontalScrollBar()->isVisible());
    f.view.setZoom(200);
    EXPECT_FALSE(f.view.autoFit());
    EXPECT_DOUBLE_EQ(f.view.zoom(), 200.0);
    QTRY_VERIFY(f.view.horizontalScrollBar()->isVisible());
    QTRY_VERIFY(f.view.verticalScrollBar()->isVisible());
    EXPECT_EQ(f.view.horizontalScrollBar()->maximum(), 200 - f.view.viewport()->width());
    EXPECT_EQ(f.view.verticalScrollBar()->maximum(), 200 - f.view.viewport()->height());
    // Scrolling moves the picture.
    f.view.horizontalScrollBar()->setValue(30);
    EXPECT_EQ(f.view.imageRect().left(), -30);

    // Back to fitting: the bars go.
    f.view.setAutoFit(true);
    QTRY_VERIFY(!f.view.horizontalScrollBar()->isVisible());
    EXPECT_DOUBLE_EQ(f.view.zoom(), 100.0);
}

TEST(ImageView, ShrinkingBlendsAndEnlargingKeepsPixelsSquare) {
    ViewFixture f({300, 300});
    // Enlarged 4 ×, each of the 2 × 2 pixels is a 4 × 4 block of its exact colour.
    QImage quad(2, 2, QImage::Format_RGB32);
    quad.setPixel(0, 0, qRgb(255, 0, 0));
    quad.setPixel(1, 0, qRgb(0, 0, 255));
    quad.setPixel(0, 1, qRgb(0, 0, 255));
    quad.setPixel(1, 1, qRgb(255, 255, 0));
    f.view.setImage(quad);
    f.view.setZoom(400);
    QImage image = shot(f.view);
    const QPoint origin = f.view.imageRect().topLeft().toPoint();
    ASSERT_EQ(f.view.imageRect().size(), QSizeF(8, 8));
    EXPECT_EQ(image.pixel(origin + QPoint(3, 3)), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(origin + QPoint(4, 3)), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(origin + QPoint(4, 4)), qRgb(255, 255, 0));

    // Halved one-pixel checkers turn grey rather than to one of their colours.
    f.view.setImage(checker(200, 200, 1));
    f.view.setZoom(50);
    image = shot(f.view);
    const int grey = qGray(image.pixel(f.view.imageRect().center().toPoint()));
    EXPECT_TRUE(grey > 60 && grey < 195) << grey;
}

TEST(ImageView, ClearBlanksToTheBackground) {
    ViewFixture f({120, 90});
    f.view.setImage(filled(100, 80, Qt::red));
    EXPECT_EQ(shot(f.view).pixelColor(60, 45), QColor(Qt::red));
    f.view.clear();
    EXPECT_TRUE(f.view.image().isNull());
    EXPECT_TRUE(f.view.imageRect().isEmpty());
    const QImage image = shot(f.view);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            ASSERT_EQ(image.pixelColor(x, y), QColor(0, 128, 0)) << x << "," << y;
    f.view.setBackgroundColor(QColor(10, 20, 30));
    EXPECT_EQ(shot(f.view).pixelColor(5, 5), QColor(10, 20, 30));
}

} // namespace
} // namespace vistorn::widgets
