// The mouse over the image view: the hand scrolls, a box zooms, a drag selects image pixels
// and every release is reported.
#include "ImageViewFixture.h"

namespace vistorn::widgets {
namespace {

using namespace viewtest;

// At 100 % the scroll bars move by the pointer's travel reversed, so dragging from (80, 80) to
// (50, 60) adds (30, 20) to (100, 100). The last case would reach (-15, -15) and stops at 0.
TEST(ImageView, HandDragMovesTheImageWithThePointer) {
    struct Case {
        QPoint from, to;
        QPoint scrolled; // scroll bar values after the drag, from (100, 100)
    };
    const Case cases[] = {
        {{80, 80}, {50, 60}, {130, 120}},
        {{20, 30}, {70, 90}, {50, 40}},
        {{10, 10}, {125, 125}, {0, 0}}, // stops at the image's edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to.x());
        ViewFixture f({150, 150});
        f.view.setImage(quarters(400, 400));
        f.view.setZoom(100);
        f.view.horizontalScrollBar()->setValue(100);
        f.view.verticalScrollBar()->setValue(100);
        f.view.setMouseMode(ImageView::MouseMode::Hand);
        EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::OpenHandCursor);

        QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, c.from);
        EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::ClosedHandCursor);
        // The image point under the pointer at the press should still lie under it after the move,
        // unless the scroll has stopped at an edge.
        const QPointF grabbed = imagePointAt(f.view, c.from);
        QTest::mouseMove(f.view.viewport(), c.to);
        if (c.scrolled != QPoint(0, 0)) {
            EXPECT_EQ(imagePointAt(f.view, c.to), grabbed);
        }
        QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, c.to);
        EXPECT_EQ(f.view.horizontalScrollBar()->value(), c.scrolled.x());
        EXPECT_EQ(f.view.verticalScrollBar()->value(), c.scrolled.y());
        EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::OpenHandCursor);
        EXPECT_DOUBLE_EQ(f.view.zoom(), 100.0);
    }
}

// The 400 × 400 quarters picture fits the 200 × 200 view at 50 %, so each quarter fills one 100 ×
// 100 corner, and a box inside one quarter zooms to its colour alone.
TEST(ImageView, ZoomBoxOverAQuarterFillsTheViewWithIt) {
    struct Case {
        QPoint from, to; // in the viewport of the fitted image
        QRgb colour;
    };
    const Case cases[] = {
        {{1, 1}, {100, 100}, qRgb(255, 0, 0)},
        {{199, 1}, {100, 100}, qRgb(0, 0, 255)}, // dragged leftwards
        {{100, 100}, {199, 199}, qRgb(0, 255, 255)},
        {{20, 120}, {80, 180}, qRgb(255, 255, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        ViewFixture f({200, 200});
        f.view.setImage(quarters(400, 400));
        f.view.setMouseMode(ImageView::MouseMode::ZoomBox);
        EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::BitmapCursor);
        ASSERT_DOUBLE_EQ(f.view.zoom(), 50.0);
        QSignalSpy zoomed(&f.view, &ImageView::zoomChanged);

        // The box is drawn while dragging.
        QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, c.from);
        QTest::mouseMove(f.view.viewport(), c.to);
        const QRect box = corners(c.from, c.to);
        QImage image = shot(f.view);
        // The middle of the box's top edge is drawn as marquee, while the box's centre still shows
        // the quarter beneath it.
        EXPECT_TRUE(isMarquee(image.pixel(box.center().x(), box.top())))
            << image.pixel(box.center().x(), box.top());
        EXPECT_EQ(image.pixel(box.center()), c.colour);
        QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, c.to);

        EXPECT_FALSE(f.view.autoFit());
        // The zoom must reach at least 90 % of the zoom that would make the box fill the 200-pixel
        // width. For the first box, 99 wide, 1.8 × 50 × 100 / 99 − 1 is about 89.9.
        EXPECT_GE(f.view.zoom(), 1.8 * 50.0 * 100 / box.width() - 1);
        ASSERT_GE(zoomed.count(), 1);
        EXPECT_DOUBLE_EQ(zoomed.last().at(0).toDouble(), f.view.zoom());
        // Nothing but the chosen quarter is in view, and no box is left behind. The outermost
        // pixels may blend with the next quarter, as the enlarged picture is resampled.
        QTRY_VERIFY(f.view.horizontalScrollBar()->isVisible());
        image = shot(f.view);
        for (int y = 4; y < image.height() - 4; y += 4)
            for (int x = 4; x < image.width() - 4; x += 4)
                ASSERT_EQ(image.pixel(x, y), c.colour) << x << "," << y;
    }
}

TEST(ImageView, ZoomBoxClickChangesNothing) {
    ViewFixture f({200, 200});
    f.view.setImage(quarters(400, 400));
    f.view.setMouseMode(ImageView::MouseMode::ZoomBox);
    QSignalSpy zoomed(&f.view, &ImageView::zoomChanged);
    // A still click, a 2-pixel drag and a drag 100 wide but 1 tall all leave the fitted 50 % in
    // place and emit no zoomChanged.
    for (const QPoint& end : {QPoint(50, 50), QPoint(52, 52), QPoint(150, 51)}) {
        drag(f.view.viewport(), {50, 50}, end);
        EXPECT_TRUE(f.view.autoFit());
        EXPECT_DOUBLE_EQ(f.view.zoom(), 50.0);
    }
    EXPECT_EQ(zoomed.count(), 0);
}

// At the fitted 50 % each viewport pixel covers two image pixels, so (10, 20)–(50, 40) gives (20,
// 40, 80, 40). At 200 % scrolled to (100, 60), the point (20, 20) is image ((20 + 100) / 2, (20 +
// 60) / 2) = (60, 40). The 100 × 100 picture sits at (50, 50), so (20, 30)–(80, 90) covers image
// (-30, -20)–(30, 40), which is clipped to (0, 0, 30, 40).
TEST(ImageView, DraggedRectangleSelectsImagePixels) {
    struct Case {
        const char* name;
        QSize image;
        double zoom; // 0 fits
        QPoint scrolled;
        QPoint from, to;
        QRect selected;
    };
    const Case cases[] = {
        {"fit", {400, 400}, 0, {}, {10, 20}, {50, 40}, {20, 40, 80, 40}},
        {"fit, dragged up and left", {400, 400}, 0, {}, {50, 40}, {10, 20}, {20, 40, 80, 40}},
        {"100 %: the far edges are not taken",
         {400, 400},
         100,
         {},
         {50, 50},
         {150, 100},
         {50, 50, 100, 50}},
        {"200 %", {400, 400}, 200, {}, {20, 20}, {60, 40}, {10, 10, 20, 10}},
        {"200 % scrolled", {400, 400}, 200, {100, 60}, {20, 20}, {60, 40}, {60, 40, 20, 10}},
        {"clipped to the image", {100, 100}, 100, {}, {20, 30}, {80, 90}, {0, 0, 30, 40}},
        {"outside the image", {100, 100}, 100, {}, {5, 5}, {40, 40}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f({200, 200});
        f.view.setImage(filled(c.image.width(), c.image.height(), Qt::red));
        if (c.zoom > 0)
            f.view.setZoom(c.zoom);
        f.view.horizontalScrollBar()->setValue(c.scrolled.x());
        f.view.verticalScrollBar()->setValue(c.scrolled.y());
        f.view.setMouseMode(ImageView::MouseMode::Select);
        EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::BitmapCursor);
        QSignalSpy changed(&f.view, &ImageView::selectionChanged);

        drag(f.view.viewport(), c.from, c.to);
        EXPECT_EQ(f.view.selection(), c.selected);
        // A drag wholly outside the picture leaves no selection and emits nothing, so the
        // remaining checks are skipped for it.
        if (c.selected.isNull()) {
            EXPECT_EQ(changed.count(), 0);
            continue;
        }
        ASSERT_GE(changed.count(), 1);
        EXPECT_EQ(changed.last().at(0).toRect(), c.selected);
        // Converting the dragged viewport rectangle must give the same image pixels the drag
        // selected.
        EXPECT_EQ(f.view.viewportToImage(corners(c.from, c.to)), c.selected);

        // The marquee sits on the selection's edge, over the picture.
        const QRect marked = f.view.imageToViewport(c.selected);
        const QImage image = shot(f.view);
        // There must be marquee pixels on both the top edge and the left edge, and the picture's
        // red in the middle.
        EXPECT_TRUE(isMarquee(image.pixel(marked.center().x(), marked.top())));
        EXPECT_TRUE(isMarquee(image.pixel(marked.left(), marked.center().y())));
        EXPECT_EQ(image.pixel(marked.center()), qRgb(255, 0, 0));

        // Kept in image pixels: zooming moves and grows the marquee, not the selection.
        const double before = f.view.zoom();
        // Doubling the zoom must double the marquee's size in the viewport, and converting it back
        // must return the unchanged selection.
        f.view.setZoom(before * 2);
        EXPECT_EQ(f.view.selection(), c.selected);
        EXPECT_EQ(f.view.imageToViewport(c.selected).size(), marked.size() * 2);
        EXPECT_EQ(f.view.viewportToImage(f.view.imageToViewport(c.selected)), c.selected);
    }
}

// With Shift held the selection's top left corner moves down onto the grid a lossless JPEG
// crop keeps to; its far edges stay under the pointer, clipped to the picture.
TEST(ImageView, ShiftSnapsTheSelectionCornerToTheGrid) {
    struct Shown {
        QSize image;
        double zoom;
        QPoint scrolled;
    };
    const Shown large{{400, 400}, 100, {}};
    const Shown scrolled{{400, 400}, 200, {100, 60}};
    const Shown centred{{100, 100}, 100, {}}; // at (50, 50) in the view
    const QSize cell(16, 8);
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier, none;
    struct Case {
        const char* name;
        Shown shown;
        QSize grid;
        Qt::KeyboardModifiers modifiers;
        QPoint from, to;
        QRect selected;
    };
    // With the 16 × 8 cell, (37, 29) snaps down to (32, 24) while the far edge (150, 101) stays,
    // giving 118 × 77. At 200 % scrolled by (100, 60), the press is image (60, 40), which snaps to
    // (48, 32), and the pointer at image (80, 50) gives 32 × 18. The centred picture puts (87, 79)
    // at image (37, 29) and (190, 190) at (140, 140), which is clipped to 100, so the size is 68 ×
    // 76.
    const Case cases[] = {
        {"no Shift", large, cell, none, {37, 29}, {150, 101}, {37, 29, 113, 72}},
        {"Shift", large, cell, shift, {37, 29}, {150, 101}, {32, 24, 118, 77}},
        {"Shift, dragged up and left", large, cell, shift, {150, 101}, {37, 29}, {32, 24, 118, 77}},
        {"Shift without a grid", large, {}, shift, {37, 29}, {150, 101}, {37, 29, 113, 72}},
        {"Shift, corner on the grid", large, cell, shift, {48, 16}, {150, 101}, {48, 16, 102, 85}},
        {"Shift, 200 % scrolled", scrolled, {16, 16}, shift, {20, 20}, {60, 40}, {48, 32, 32, 18}},
        {"Shift, far edges clipped", centred, cell, shift, {87, 79}, {190, 190}, {32, 24, 68, 76}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f({200, 200});
        f.view.setImage(filled(c.shown.image.width(), c.shown.image.height(), Qt::red));
        f.view.setZoom(c.shown.zoom);
        f.view.horizontalScrollBar()->setValue(c.shown.scrolled.x());
        f.view.verticalScrollBar()->setValue(c.shown.scrolled.y());
        f.view.setMouseMode(ImageView::MouseMode::Select);
        f.view.setSelectionGrid(c.grid);
        QSignalSpy changed(&f.view, &ImageView::selectionChanged);

        // QTest::mouseMove sends no modifiers: the move is sent by hand.
        QWidget* viewport = f.view.viewport();
        QTest::mousePress(viewport, Qt::LeftButton, c.modifiers, c.from);
        QMouseEvent move(QEvent::MouseMove, c.to, viewport->mapToGlobal(c.to), Qt::NoButton,
                         Qt::LeftButton, c.modifiers);
        QApplication::sendEvent(viewport, &move);
        // Checking during the drag shows that the snapped selection is set on each move, not only
        // on release.
        EXPECT_EQ(f.view.selection(), c.selected) << "while dragging";
        QTest::mouseRelease(viewport, Qt::LeftButton, c.modifiers, c.to);
        EXPECT_EQ(f.view.selection(), c.selected);
        ASSERT_GE(changed.count(), 1);
        EXPECT_EQ(changed.last().at(0).toRect(), c.selected);
    }
}

TEST(ImageView, ClickClearsTheSelectionAndOtherModesDropIt) {
    struct Case {
        ImageView::MouseMode mode;
        Qt::CursorShape cursor;
        bool kept;
    };
    // Only Select, as the new mode, keeps the selection; each other mode drops it and shows its
    // own cursor.
    const Case cases[] = {
        {ImageView::MouseMode::Select, Qt::BitmapCursor, true},
        {ImageView::MouseMode::None, Qt::CrossCursor, false},
        {ImageView::MouseMode::Hand, Qt::OpenHandCursor, false},
        {ImageView::MouseMode::ZoomBox, Qt::BitmapCursor, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        ViewFixture f({200, 200});
        f.view.setImage(filled(400, 400, Qt::red));
        f.view.setMouseMode(ImageView::MouseMode::Select);
        // Normalised and clipped to the image.
        f.view.setSelection(QRect(450, -10, -150, 60));
        // Normalised, the rectangle spans x 300 to 450 and y -10 to 50; clipping it to the 400 ×
        // 400 picture leaves (300, 0, 100, 50).
        EXPECT_EQ(f.view.selection(), QRect(300, 0, 100, 50));
        f.view.setMouseMode(c.mode);
        EXPECT_EQ(f.view.mouseMode(), c.mode);
        EXPECT_EQ(f.view.viewport()->cursor().shape(), c.cursor);
        EXPECT_EQ(f.view.selection().isNull(), !c.kept);
    }

    ViewFixture f({200, 200});
    f.view.setImage(filled(400, 400, Qt::red));
    f.view.setMouseMode(ImageView::MouseMode::Select);
    f.view.setSelection({10, 10, 100, 100});
    QSignalSpy changed(&f.view, &ImageView::selectionChanged);
    // A click at (30, 30), inside the selection, still clears it, with exactly one signal carrying
    // a null rectangle.
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, {30, 30});
    EXPECT_TRUE(f.view.selection().isNull());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.at(0).at(0).toRect().isNull());
    // Nothing of the marquee is left on screen.
    const QImage image = shot(f.view);
    // Fitted at 50 %, the selection (10, 10, 100, 100) was drawn from (5, 5), so (25, 5) lay on
    // its top edge and must now show red.
    EXPECT_EQ(image.pixel(25, 5), qRgb(255, 0, 0));
}

// Moves and releases that no press in the view began, with the left button up or held
// since a press elsewhere, change nothing: no selection, scroll or zoom follows them.
TEST(ImageView, MovesAndReleasesWithoutAPressChangeNothing) {
    // Builds a mouse event with the given button and held buttons and sends it straight to the
    // widget, with no press in the view before it.
    const auto send = [](QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                         Qt::MouseButtons held) {
        QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    for (const auto mode : {ImageView::MouseMode::Select, ImageView::MouseMode::Hand,
                            ImageView::MouseMode::ZoomBox}) {
        for (const Qt::MouseButtons held : {Qt::MouseButtons(), Qt::MouseButtons(Qt::LeftButton)}) {
            SCOPED_TRACE(testing::Message() << int(mode) << " held " << int(held));
            ViewFixture f({200, 200});
            f.view.setImage(filled(400, 400, Qt::red));
            f.view.setZoom(200);
            f.view.setMouseMode(mode);
            f.view.horizontalScrollBar()->setValue(100);
            f.view.verticalScrollBar()->setValue(60);
            const QRect selected =
                mode == ImageView::MouseMode::Select ? QRect(60, 40, 20, 10) : QRect();
            if (!selected.isNull())
                f.view.setSelection(selected);
            QSignalSpy changed(&f.view, &ImageView::selectionChanged);
            QSignalSpy zoomed(&f.view, &ImageView::zoomChanged);

            for (const QPoint pos : {QPoint(20, 20), QPoint(150, 120), QPoint(60, 180)})
                send(f.view.viewport(), QEvent::MouseMove, pos, Qt::NoButton, held);
            // With the left button held, the moves end in its release, as a drag begun elsewhere
            // would end over the view.
            if (held)
                send(f.view.viewport(), QEvent::MouseButtonRelease, {60, 180}, Qt::LeftButton, {});

            EXPECT_EQ(f.view.selection(), selected);
            EXPECT_EQ(changed.count(), 0);
            EXPECT_EQ(zoomed.count(), 0);
            EXPECT_EQ(f.view.zoom(), 200.0);
            EXPECT_EQ(f.view.horizontalScrollBar()->value(), 100);
            EXPECT_EQ(f.view.verticalScrollBar()->value(), 60);
        }
    }
}

// In every mode, including None and with buttons other than the left, each drag emits
// mouseReleased exactly once, carrying the button and the viewport point of the release.
TEST(ImageView, EveryReleaseIsReportedWithItsButton) {
    struct Case {
        ImageView::MouseMode mode;
        Qt::MouseButton button;
    };
    const Case cases[] = {
        {ImageView::MouseMode::None, Qt::LeftButton},
        {ImageView::MouseMode::None, Qt::RightButton},
        {ImageView::MouseMode::Hand, Qt::LeftButton},
        {ImageView::MouseMode::ZoomBox, Qt::MiddleButton},
        {ImageView::MouseMode::Select, Qt::RightButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        ViewFixture f({200, 200});
        f.view.setImage(filled(100, 100, Qt::red));
        f.view.setMouseMode(c.mode);
        QSignalSpy released(&f.view, &ImageView::mouseReleased);
        drag(f.view.viewport(), {60, 70}, {90, 75}, c.button);
        ASSERT_EQ(released.count(), 1);
        EXPECT_EQ(released.at(0).at(0).value<Qt::MouseButton>(), c.button);
        EXPECT_EQ(released.at(0).at(1).toPoint(), QPoint(90, 75));
    }
}

} // namespace
} // namespace vistorn::widgets
