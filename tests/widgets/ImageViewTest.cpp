// The image view as a user sees it: fitted pictures keep their proportions through window
// resizes, zoomed ones scroll, shrinking blends and enlarging keeps pixels square; the wheel
// and keys scroll and zoom; previews stand in for full images.
#include "ImageViewFixture.h"

namespace vistorn::widgets {
namespace {

using namespace viewtest;

// Fitting scales by the tighter of the two ratios and never above 100 %. A 400 × 200 picture in
// 200 × 200 shows at 200 × 100, then in 100 × 300 the width limits it to 100 × 50. The 50 × 40
// picture stays at 50 × 40 and shrinks to 40 × 32 in a 40-wide view.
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
        // The reported zoom is the shown width over the image width: 100 / 400 is 25 %.
        EXPECT_NEAR(f.view.zoom(), 100.0 * c.shownAfter.width() / c.image.width(), 0.01);
        // What is drawn matches: picture inside the rectangle, background around it.
        const QImage image = shot(f.view);
        const QRectF shown = f.view.imageRect();
        EXPECT_EQ(image.pixelColor(shown.center().toPoint()), QColor(Qt::red));
        // The background is checked beside the picture only when at least one pixel of room is
        // left on that side.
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

// A 100 × 100 picture at 200 % is 200 pixels wide, so each scroll range is 200 less the viewport's
// size, measured once the bars are shown.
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
    // The 100-pixel picture fits the 150-pixel view without shrinking, and fitting never enlarges,
    // so the zoom returns to 100 %.
    EXPECT_DOUBLE_EQ(f.view.zoom(), 100.0);
}

TEST(ImageView, ShrinkingAndEnlargingBothBlendNeighbouringPixels) {
    ViewFixture f({300, 300});
    // Enlarged 4 x, the 2 x 2 pixels are resampled: a pixel on the border of red and blue
    // mixes both, where nearest-neighbour drawing would show a block of one of them.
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
    // Pixel 3 of the top row lies where red pixel 0 meets blue pixel 1 in the 8 × 8 result, so its
    // red and blue channels should both fall between their extremes.
    const QRgb border = image.pixel(origin + QPoint(3, 0));
    EXPECT_TRUE(qRed(border) > 40 && qRed(border) < 230) << std::hex << border;
    EXPECT_TRUE(qBlue(border) > 25 && qBlue(border) < 215) << std::hex << border;
    const QRgb corner = image.pixel(origin);
    EXPECT_GT(qRed(corner), 200) << std::hex << corner; // the corner keeps its own colour

    // Halved one-pixel checkers turn grey rather than to one of their colours.
    f.view.setImage(checker(200, 200, 1));
    // Halved, each shown pixel covers black and white pixels alike, so blending makes it grey
    // rather than either colour.
    f.view.setZoom(50);
    image = shot(f.view);
    const int grey = qGray(image.pixel(f.view.imageRect().center().toPoint()));
    EXPECT_TRUE(grey > 60 && grey < 195) << grey;
}

TEST(ImageView, ClearBlanksToTheBackground) {
    ViewFixture f({120, 90});
    f.view.setImage(filled(100, 80, Qt::red));
    EXPECT_EQ(shot(f.view).pixelColor(60, 45), QColor(Qt::red));
    // After clear there is no image and no picture rectangle, and every third pixel of the view
    // must show the background.
    f.view.clear();
    EXPECT_TRUE(f.view.image().isNull());
    EXPECT_TRUE(f.view.imageRect().isEmpty());
    const QImage image = shot(f.view);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            ASSERT_EQ(image.pixelColor(x, y), QColor(0, 128, 0)) << x << "," << y;
    // A new background colour is drawn even when no image is loaded.
    f.view.setBackgroundColor(QColor(10, 20, 30));
    EXPECT_EQ(shot(f.view).pixelColor(5, 5), QColor(10, 20, 30));
}

// Four flat quarters: red, blue / yellow, cyan.
TEST(ImageView, CtrlWheelZoomsAboutThePointer) {
    // Each 120 of angle is one step of 1.25. An angle of 120 gives 125 % and -120 gives 100 / 1.25
    // = 80 %. An angle of 240 gives 1.25² × 100 = 156.25 % in a single event, which still emits
    // one zoomChanged.
    struct Case {
        QPoint pos;
        int angle;
        double zoom;
    };
    const Case cases[] = {
        {{50, 60}, 120, 125.0},
        {{120, 30}, -120, 80.0},
        {{10, 150}, 240, 156.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        ViewFixture f({200, 200});
        f.view.setImage(quarters(400, 400));
        f.view.setZoom(100);
        f.view.horizontalScrollBar()->setValue(100);
        f.view.verticalScrollBar()->setValue(100);
        QSignalSpy zoomed(&f.view, &ImageView::zoomChanged);
        // The image point under the pointer must match before and after the wheel to within a
        // pixel, which shows the zoom is centred on the pointer.
        const QPointF under = imagePointAt(f.view, c.pos);
        wheel(f.view, c.pos, {0, c.angle}, Qt::ControlModifier);
        EXPECT_NEAR(f.view.zoom(), c.zoom, 1e-9);
        const QPointF after = imagePointAt(f.view, c.pos);
        EXPECT_NEAR(after.x(), under.x(), 1.0);
        EXPECT_NEAR(after.y(), under.y(), 1.0);
        ASSERT_EQ(zoomed.count(), 1);
        EXPECT_NEAR(zoomed.at(0).at(0).toDouble(), c.zoom, 1e-9);
    }
}

TEST(ImageView, WheelAndKeysScroll) {
    // Scroll bars start at (100, 100); `to` is where they end, given the page height.
    struct Case {
        const char* name;
        std::function<void(ImageView&)> act;
        std::function<bool(int across, int down, int page, int bottom)> arrived;
    };
    // Negative wheel angles scroll down, Shift turns the wheel horizontal, Page Down moves by one
    // viewport height, and End reaches 400 less that height.
    const Case cases[] = {
        {"wheel down",
         [](ImageView& v) {
             wheel(v, {50, 50}, {0, -120}, {});
         },
         [](int a, int d, int, int) { return a == 100 && d > 100; }},
        {"wheel up",
         [](ImageView& v) {
             wheel(v, {50, 50}, {0, 120}, {});
         },
         [](int a, int d, int, int) { return a == 100 && d < 100; }},
        {"shift wheel",
         [](ImageView& v) {
             wheel(v, {50, 50}, {0, -120}, Qt::ShiftModifier);
         },
         [](int a, int d, int, int) { return a > 100 && d == 100; }},
        {"right", [](ImageView& v) { QTest::keyClick(&v, Qt::Key_Right); },
         [](int a, int d, int, int) { return a > 100 && d == 100; }},
        {"left", [](ImageView& v) { QTest::keyClick(&v, Qt::Key_Left); },
         [](int a, int d, int, int) { return a < 100 && d == 100; }},
        {"down", [](ImageView& v) { QTest::keyClick(&v, Qt::Key_Down); },
         [](int a, int d, int, int) { return a == 100 && d > 100; }},
        {"up", [](ImageView& v) { QTest::keyClick(&v, Qt::Key_Up); },
         [](int a, int d, int, int) { return a == 100 && d < 100; }},
        {"page down", [](ImageView& v) { QTest::keyClick(&v, Qt::Key_PageDown); },
         [](int a, int d, int page, int) { return a == 100 && d == 100 + page; }},
        {"home", [](ImageView& v) { QTest::keyClick(&v, Qt::Key_Home); },
         [](int a, int d, int, int) { return a == 100 && d == 0; }},
        {"end", [](ImageView& v) { QTest::keyClick(&v, Qt::Key_End); },
         [](int a, int d, int, int bottom) { return a == 100 && d == bottom; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f({150, 150});
        f.view.setImage(quarters(400, 400));
        f.view.setZoom(100);
        QTRY_VERIFY(f.view.verticalScrollBar()->isVisible());
        f.view.horizontalScrollBar()->setValue(100);
        f.view.verticalScrollBar()->setValue(100);
        c.act(f.view);
        const int across = f.view.horizontalScrollBar()->value();
        const int down = f.view.verticalScrollBar()->value();
        EXPECT_TRUE(
            c.arrived(across, down, f.view.viewport()->height(), 400 - f.view.viewport()->height()))
            << across << "," << down;
        EXPECT_DOUBLE_EQ(f.view.zoom(), 100.0);
    }
}

// Plus multiplies the zoom by 1.25 and Minus divides it, so the zoom goes 100 → 125 → 100 → 80,
// with one signal per key.
TEST(ImageView, PlusAndMinusZoom) {
    ViewFixture f({150, 150});
    f.view.setImage(quarters(400, 400));
    f.view.setZoom(100);
    QSignalSpy zoomed(&f.view, &ImageView::zoomChanged);
    QTest::keyClick(&f.view, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(f.view.zoom(), 125.0);
    QTest::keyClick(&f.view, Qt::Key_Minus);
    QTest::keyClick(&f.view, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(f.view.zoom(), 80.0);
    EXPECT_EQ(zoomed.count(), 3);
}

// A 400 × 100 picture fits 200 × 200 at 50 %, and narrowed to 100 wide it falls to 25 %. A 40 × 40
// picture fits at 100 %, and a second one at that zoom emits nothing, which leaves three signals.
TEST(ImageView, FittingReportsZoomChanges) {
    ViewFixture f({200, 200});
    QSignalSpy zoomed(&f.view, &ImageView::zoomChanged);
    f.view.setImage(filled(400, 100, Qt::red));
    ASSERT_EQ(zoomed.count(), 1);
    EXPECT_DOUBLE_EQ(zoomed.last().at(0).toDouble(), 50.0);
    f.view.resize(100, 200);
    ASSERT_EQ(zoomed.count(), 2);
    EXPECT_DOUBLE_EQ(zoomed.last().at(0).toDouble(), 25.0);
    f.view.setImage(filled(40, 40, Qt::red)); // 100 %
    EXPECT_DOUBLE_EQ(zoomed.last().at(0).toDouble(), 100.0);
    f.view.setImage(filled(40, 40, Qt::blue)); // same zoom: no signal
    EXPECT_EQ(zoomed.count(), 3);
}

// The 100 × 50 preview is laid out as the 400 × 200 image it stands for: 50 % fits it as 200 ×
// 100, centred from y 50.
TEST(ImageView, PreviewStandsInForTheFullImage) {
    ViewFixture f({200, 200});
    QSignalSpy zoomed(&f.view, &ImageView::zoomChanged);
    f.view.setPreview(filled(100, 50, Qt::red), QSize(400, 200));
    EXPECT_EQ(f.view.imageSize(), QSize(400, 200));
    EXPECT_TRUE(f.view.image().isNull());
    EXPECT_DOUBLE_EQ(f.view.zoom(), 50.0);
    EXPECT_EQ(f.view.imageRect(), QRectF(0, 50, 200, 100));
    EXPECT_EQ(shot(f.view).pixel(100, 100), qRgb(255, 0, 0));
    ASSERT_EQ(zoomed.count(), 1);

    // Selections are in the full image's pixels.
    f.view.setMouseMode(ImageView::MouseMode::Select);
    // At 50 % with the picture at (0, 50), the drag from (10, 60) to (50, 70) maps to image (20,
    // 20) with size 80 × 20.
    drag(f.view.viewport(), {10, 60}, {50, 70});
    EXPECT_EQ(f.view.selection(), QRect(20, 20, 80, 20));

    // The full image takes the preview's place without moving anything.
    f.view.setImage(filled(400, 200, Qt::blue));
    EXPECT_EQ(f.view.imageSize(), QSize(400, 200));
    EXPECT_DOUBLE_EQ(f.view.zoom(), 50.0);
    // The swap keeps the zoom, so no zoomChanged follows the first one.
    EXPECT_EQ(zoomed.count(), 1);
    EXPECT_EQ(f.view.selection(), QRect(20, 20, 80, 20));
    EXPECT_EQ(shot(f.view).pixel(100, 100), qRgb(0, 0, 255));

    // Zoomed, the scroll range is the full image's and survives the swap.
    f.view.setPreview(filled(100, 50, Qt::red), QSize(400, 200));
    f.view.setZoom(100);
    EXPECT_EQ(f.view.horizontalScrollBar()->maximum(), 400 - f.view.viewport()->width());
    f.view.horizontalScrollBar()->setValue(150);
    f.view.setImage(filled(400, 200, Qt::blue));
    EXPECT_EQ(f.view.horizontalScrollBar()->value(), 150);
    EXPECT_DOUBLE_EQ(f.view.zoom(), 100.0);
    EXPECT_EQ(f.view.imageRect().left(), -150);
}

// Below 100 % the drawn picture must equal, pixel for pixel, a Lanczos3 resample to the rounded
// size. For example, 301 × 173 at 37 % is 111.37 × 64.01, which rounds to 111 × 64.
TEST(ImageView, LanczosCopyReplacesTheDraftBelowFullSize) {
    struct Case {
        QImage image;
        double zoom;
    };
    const Case cases[] = {
        {noise(200, 200), 50.0},
        {noise(301, 173), 37.0},
        {checker(240, 160, 1), 50.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        ViewFixture f({300, 300});
        f.view.setImage(c.image);
        f.view.setZoom(c.zoom);
        // The copy comes after setZoom returns, so the test waits for it before comparing.
        QTRY_VERIFY(f.view.hasScaledCopy());
        const QSize size(int(std::lround(c.image.width() * c.zoom / 100)),
                         int(std::lround(c.image.height() * c.zoom / 100)));
        const QImage expected =
            ToQImage(imaging::resample(FromQImage(c.image), size.width(), size.height(),
                                       imaging::Filter::Lanczos3))
                .convertToFormat(QImage::Format_RGB32);
        const QImage image = shot(f.view);
        const QPoint origin = f.view.imageRect().topLeft().toPoint();
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(image.pixel(origin + QPoint(x, y)), expected.pixel(x, y))
                    << x << "," << y;
    }
}

TEST(ImageView, AFittedCopyBecomesTheReducedCopyOfTheFullImage) {
    struct Case {
        QSize copy; // of the fitted copy handed over before the full image
        bool kept;  // it is the size the view shows the image at
    };
    // A 200 × 200 view shows a 400 × 200 image at 50 %: 200 × 100 device pixels.
    for (const Case& c : {Case{{200, 100}, true}, Case{{100, 50}, false}}) {
        SCOPED_TRACE(c.copy.width());
        ViewFixture f({200, 200});
        f.view.setFittedCopy(filled(c.copy.width(), c.copy.height(), Qt::red), QSize(400, 200));
        // A copy of exactly 200 × 100 is kept as the scaled copy, while a 100 × 50 one is not,
        // though either is drawn until the full image arrives.
        EXPECT_EQ(f.view.hasScaledCopy(), c.kept);
        EXPECT_EQ(shot(f.view).pixel(100, 100), qRgb(255, 0, 0));
        f.view.setImage(filled(400, 200, Qt::blue));
        if (c.kept) {
            // Not reduced again: the fitted copy is drawn in its place at once.
            EXPECT_TRUE(f.view.hasScaledCopy());
            EXPECT_EQ(shot(f.view).pixel(100, 100), qRgb(255, 0, 0));
        } else {
            QTRY_VERIFY(f.view.hasScaledCopy());
            EXPECT_EQ(shot(f.view).pixel(100, 100), qRgb(0, 0, 255));
        }
        // Another zoom wants another copy, made from the full image.
        f.view.setZoom(25);
        QTRY_VERIFY(f.view.hasScaledCopy());
        EXPECT_EQ(shot(f.view).pixel(100, 100), qRgb(0, 0, 255));
    }
}

// Each repaint asks for a reduction: the checkers at 50 %, then at 25 %, then the noise picture at
// 25 %. Only the last may be drawn: 240 at 25 % gives 60 × 60, compared against the noise
// picture's own resample.
TEST(ImageView, OnlyTheNewestReductionIsShown) {
    ViewFixture f({300, 300});
    const QImage first = checker(240, 240, 1);
    const QImage second = noise(240, 240);
    f.view.setImage(first);
    f.view.setZoom(50);
    f.view.viewport()->repaint();
    f.view.setZoom(25);
    f.view.viewport()->repaint();
    f.view.setImage(second);
    f.view.viewport()->repaint();
    QTRY_VERIFY(f.view.hasScaledCopy());
    const QImage expected =
        ToQImage(imaging::resample(FromQImage(second), 60, 60, imaging::Filter::Lanczos3))
            .convertToFormat(QImage::Format_RGB32);
    const QImage image = shot(f.view);
    const QPoint origin = f.view.imageRect().topLeft().toPoint();
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(image.pixel(origin + QPoint(x, y)), expected.pixel(x, y)) << x << "," << y;

    // Lanczos turns one-pixel checkers mid-grey; above 100 % no copy is made.
    f.view.setImage(first);
    QTRY_VERIFY(f.view.hasScaledCopy());
    const int grey = qGray(shot(f.view).pixel(f.view.imageRect().center().toPoint()));
    EXPECT_TRUE(grey > 100 && grey < 155) << grey;
    f.view.setZoom(200);
    EXPECT_FALSE(f.view.hasScaledCopy());
}

// The engine image has three channels for RGB32 and RGB888, four for ARGB32 and one for the grey
// formats. Converting it back must reproduce every source pixel.
TEST(ImageView, QImagesConvertToEngineImagesAndBack) {
    struct Case {
        QImage::Format format;
        int channels;
    };
    const Case cases[] = {
        {QImage::Format_RGB32, 3},      {QImage::Format_ARGB32, 4},   {QImage::Format_RGB888, 3},
        {QImage::Format_Grayscale8, 1}, {QImage::Format_Indexed8, 1}, // grey palette
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        QImage source(7, 5, QImage::Format_ARGB32);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                // The value v is at most 30 × 6 + 7 × 4 = 208, so every channel, including alpha
                // at 40 + v, stays within 0 to 255.
                const int v = 30 * x + 7 * y;
                source.setPixel(x, y,
                                c.channels == 1 ? qRgb(v, v, v) : qRgba(v, 255 - v, 3 * y, 40 + v));
            }
        if (c.format == QImage::Format_Indexed8) {
            // A palette of all 256 greys gives each grey an exact entry, so the indexed picture
            // can round-trip unchanged.
            QList<QRgb> greys;
            for (int i = 0; i < 256; ++i)
                greys.append(qRgb(i, i, i));
            source = source.convertToFormat(QImage::Format_RGB32)
                         .convertToFormat(QImage::Format_Indexed8, greys);
        } else {
            source = source.convertToFormat(c.format);
        }
        const imaging::Image engine = FromQImage(source);
        EXPECT_EQ(engine.width(), 7);
        EXPECT_EQ(engine.height(), 5);
        EXPECT_EQ(engine.channels(), c.channels);
        const QImage back = ToQImage(engine).convertToFormat(QImage::Format_ARGB32);
        const QImage want = source.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(back.pixel(x, y), want.pixel(x, y)) << x << "," << y;
    }
    // A null QImage must become an empty engine image.
    EXPECT_TRUE(FromQImage(QImage()).empty());
}

} // namespace
} // namespace vistorn::widgets
