// The thumbnail strip on real files: layout, and selection by mouse and keyboard.
#include "ThumbStripFixture.h"

namespace vistorn::widgets {
namespace {

using namespace striptest;

// Writes one known pixel at (2, 1) into a 3 × 2 image for each channel count and checks that the
// converted QImage shows it. One channel becomes an opaque grey, two add alpha, three are RGB and
// four are RGBA.
TEST(ToQImage, CopiesEveryChannelLayout) {
    struct Case {
        int channels;
        std::vector<std::uint8_t> pixel;
        QColor expected;
    };
    const Case cases[] = {
        {1, {77}, QColor(77, 77, 77)},
        {2, {77, 128}, QColor(77, 77, 77, 128)},
        {3, {10, 20, 30}, QColor(10, 20, 30)},
        {4, {10, 20, 30, 40}, QColor(10, 20, 30, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        QImage copy;
        {
            imaging::Image image(3, 2, c.channels); // 3 px: rows need padding
            std::copy(c.pixel.begin(), c.pixel.end(), image.pixel(2, 1));
            copy = ToQImage(image);
        } // the copy outlives its source
        ASSERT_EQ(copy.size(), QSize(3, 2));
        EXPECT_EQ(copy.pixelColor(2, 1), c.expected);
        // Untouched pixels are expected to read as zero: transparent black when the layout carries
        // alpha (2 and 4 channels), opaque black otherwise.
        EXPECT_EQ(copy.pixelColor(0, 0), QColor(0, 0, 0, c.channels % 2 == 0 ? 0 : 255));
        EXPECT_EQ(copy.pixelColor(1, 1), QColor(0, 0, 0, c.channels % 2 == 0 ? 0 : 255));
    }
    // A default-constructed image has nothing to copy and converts to a null QImage.
    EXPECT_TRUE(ToQImage(imaging::Image()).isNull());
}
// The column count is the viewport width over the 88 px cell, never less than one. So 175 still
// gives 1 and 176 gives 2. Items fill the columns row by row from the top-left corner.
TEST(ThumbStrip, ColumnsFitTheViewportWidth) {
    struct Case {
        int viewWidth;
        int columns;
    };
    // Cells are 88 px wide for 80 px thumbnails.
    for (const Case c : {Case{40, 1}, Case{87, 1}, Case{88, 1}, Case{175, 1}, Case{176, 2},
                         Case{500, 5}, Case{880, 10}}) {
        SCOPED_TRACE(c.viewWidth);
        StripFixture f(c.viewWidth, 300);
        f.addItems(23);
        ASSERT_EQ(f.strip.columnCount(), c.columns);
        // 80 + 2 × kPad gives the 88 px named above, and the height is 60 + 8 + 16 = 84 px, the
        // row height used by the scroll test below.
        const int cellW = 80 + 2 * kPad;
        const int cellH = 60 + 2 * kPad + 16;
        for (int i = 0; i < f.strip.count(); ++i) {
            EXPECT_EQ(f.strip.itemRect(i),
                      QRect((i % c.columns) * cellW, (i / c.columns) * cellH, cellW, cellH))
                << i;
            EXPECT_EQ(f.strip.indexAt(f.strip.itemRect(i).center()), i);
        }
        // Past the last column and below the last item: nothing.
        if (c.columns * cellW < c.viewWidth) {
            EXPECT_EQ(f.strip.indexAt(QPoint(c.columns * cellW, 5)), -1);
        }
        // One row below the centre of the last item (22) there is never another item, whatever the
        // column count.
        EXPECT_EQ(f.strip.indexAt(f.strip.itemRect(22).center() + QPoint(0, cellH)), -1);
    }
}

TEST(ThumbStrip, ScrollBarCoversAllRowsAndScrollsRects) {
    StripFixture f(440, 200); // 5 columns
    f.addItems(100);          // 20 rows of 84 px
    // The range is content height minus viewport height: 20 rows × 84 px = 1680, less 200, so
    // 1480.
    EXPECT_EQ(f.strip.verticalScrollBar()->maximum(), 20 * 84 - 200);
    f.strip.verticalScrollBar()->setValue(84 * 3);
    // Item rects are in viewport coordinates: after scrolling three rows, item 15 (row 3, column 0
    // with 5 columns) sits at the top-left.
    EXPECT_EQ(f.strip.itemRect(15).topLeft(), QPoint(0, 0));
    EXPECT_EQ(f.strip.indexAt(QPoint(1, 1)), 15);
}

TEST(ThumbStrip, ClickSelectsEmitsAndMovesTheFrame) {
    StripFixture f(440, 300);
    f.addItems(18);
    QSignalSpy spy(&f.strip, &ThumbStrip::imageSelected);

    QTest::mouseClick(f.strip.viewport(), Qt::LeftButton, {}, f.strip.itemRect(7).center());
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the strip itself as its first argument and the index as its second.
    EXPECT_EQ(spy.at(0).at(0).value<QObject*>(), &f.strip);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 7);
    EXPECT_EQ(f.strip.selectedIndex(), 7);

    QImage image = shot(f.strip);
    const QRect seven = f.strip.itemRect(7);
    for (const QPoint at : {seven.topLeft() + QPoint(1, 1), seven.bottomRight() - QPoint(1, 1),
                            QPoint(seven.center().x(), seven.top() + 2)})
        EXPECT_TRUE(bluish(image.pixelColor(at))) << at.x() << "," << at.y();
    // The frame is drawn only in the padding: one pixel inside the cell edge is bluish, but the
    // thumbnail's corner at kPad inset is not.
    EXPECT_FALSE(bluish(image.pixelColor(seven.topLeft() + QPoint(kPad, kPad))));
    EXPECT_FALSE(bluish(image.pixelColor(f.strip.itemRect(0).topLeft() + QPoint(1, 1))));

    // The frame follows the next click; the old item loses it.
    QTest::mouseClick(f.strip.viewport(), Qt::LeftButton, {}, f.strip.itemRect(0).center());
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(1).toInt(), 0);
    image = shot(f.strip);
    EXPECT_TRUE(bluish(image.pixelColor(f.strip.itemRect(0).topLeft() + QPoint(1, 1))));
    EXPECT_FALSE(bluish(image.pixelColor(seven.topLeft() + QPoint(1, 1))));

    // Empty space below the last item chooses nothing.
    QTest::mouseClick(f.strip.viewport(), Qt::LeftButton, {}, QPoint(4 * 88 + 10, 3 * 84 + 10));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(f.strip.selectedIndex(), 0);
}

// Unlike a click, a selection set in code emits no imageSelected. It still scrolls so the whole
// cell is visible and draws the frame.
TEST(ThumbStrip, SetSelectedIndexIsSilentAndScrollsIntoView) {
    StripFixture f(440, 200);
    f.addItems(200);
    QSignalSpy spy(&f.strip, &ThumbStrip::imageSelected);
    f.strip.setSelectedIndex(150);
    EXPECT_EQ(f.strip.selectedIndex(), 150);
    EXPECT_TRUE(f.strip.viewport()->rect().contains(f.strip.itemRect(150)));
    EXPECT_TRUE(bluish(shot(f.strip).pixelColor(f.strip.itemRect(150).topLeft() + QPoint(1, 1))));
    f.strip.setSelectedIndex(3);
    EXPECT_TRUE(f.strip.viewport()->rect().contains(f.strip.itemRect(3)));
    EXPECT_EQ(spy.count(), 0);

    // Removing items before the selection keeps the same item selected.
    f.strip.removeItem(0);
    EXPECT_EQ(f.strip.selectedIndex(), 2);
    f.strip.removeItem(2);
    EXPECT_EQ(f.strip.selectedIndex(), -1);
    EXPECT_EQ(f.strip.count(), 198);
    EXPECT_EQ(spy.count(), 0);
}

TEST(ThumbStrip, KeyboardMovesTheSelection) {
    struct Case {
        int from;
        Qt::Key key;
        int to; // equal to `from`: no move, no signal
    };
    // 23 items in 5 columns; two whole rows fit, so a page is 10 items.
    const Case cases[] = {
        {0, Qt::Key_Right, 1},     {0, Qt::Key_Left, 0},       {4, Qt::Key_Right, 5},
        {0, Qt::Key_Down, 5},      {7, Qt::Key_Up, 2},         {2, Qt::Key_Up, 2},
        {19, Qt::Key_Down, 22},    {22, Qt::Key_Down, 22},     {22, Qt::Key_Right, 22},
        {-1, Qt::Key_Right, 0},    {10, Qt::Key_Home, 0},      {3, Qt::Key_End, 22},
        {1, Qt::Key_PageDown, 11}, {18, Qt::Key_PageDown, 22}, {13, Qt::Key_PageUp, 3},
        {3, Qt::Key_PageUp, 3},
    };
    StripFixture f(440, 200);
    f.addItems(23);
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(int(c.key)) + " from " + std::to_string(c.from));
        f.strip.setSelectedIndex(c.from);
        // The spy is made after setSelectedIndex, so it counts only what the key press emits.
        QSignalSpy spy(&f.strip, &ThumbStrip::imageSelected);
        QTest::keyClick(&f.strip, c.key);
        EXPECT_EQ(f.strip.selectedIndex(), c.to);
        if (c.to == c.from) {
            EXPECT_EQ(spy.count(), 0);
        } else {
            ASSERT_EQ(spy.count(), 1);
            EXPECT_EQ(spy.at(0).at(1).toInt(), c.to);
        }
        // After every key, moved or not, the resulting item must be fully in view.
        EXPECT_TRUE(f.strip.viewport()->rect().contains(f.strip.itemRect(c.to)));
    }
}

// Writes the fixtures the picture tests share.
} // namespace
} // namespace vistorn::widgets
