// The strip's items put in another order (a folder sorted again): each item moves with its
// identity, caption and picture, nothing is loaded again, and the selected item stays
// selected and in view.
#include "ThumbStripFixture.h"

namespace vistorn::widgets {
namespace {

using namespace striptest;

QStringList captions(const ThumbStrip& strip) {
    QStringList list;
    for (int i = 0; i < strip.count(); ++i)
        list << strip.itemCaption(i);
    return list;
}

QColor middleOf(ThumbStrip& strip, int index) {
    return shot(strip).pixelColor(thumbRect(strip, index).center());
}

TEST(ThumbStrip, ReorderMovesItemsWithTheirPicturesAndKeepsTheSelectionInView) {
    TempFolder folder;
    const QString red = save(folder, "red.png", solid(80, 60, kRed));
    const QString blue = save(folder, "blue.png", solid(80, 60, kBlue));
    StripFixture f(88, 150); // one column, not two rows in view
    f.addItems(6);
    for (int i = 0; i < 6; ++i) {
        f.strip.setItemCaption(i, QString::number(i));
        f.strip.setItemSource(i, i % 2 == 0 ? red : blue);
    }
    // Every item's picture loaded once, scrolled through from the bottom up.
    for (int i = 5; i >= 0; --i) {
        f.strip.scrollToItem(i);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return f.strip.loadsInFlight() == 0 && near(middleOf(f.strip, i), i % 2 ? kBlue : kRed);
        }));
    }
    ASSERT_EQ(f.strip.cachedCount(), 6);
    f.strip.setSelectedIndex(1);
    std::vector<quint64> ids;
    for (int i = 0; i < 6; ++i)
        ids.push_back(f.strip.itemId(i));

    // The selected item from the top of the view to below it, and back.
    ASSERT_TRUE(f.strip.reorder({2, 3, 0, 4, 5, 1}));
    EXPECT_EQ(captions(f.strip), QStringList({"2", "3", "0", "4", "5", "1"}));
    EXPECT_EQ(f.strip.selectedIndex(), 5);
    EXPECT_TRUE(f.strip.viewport()->rect().contains(f.strip.itemRect(5)));
    ASSERT_TRUE(f.strip.reorder({5, 1, 3, 4, 0, 2}));
    EXPECT_EQ(captions(f.strip), QStringList({"1", "3", "4", "5", "2", "0"}));
    EXPECT_EQ(f.strip.selectedIndex(), 0);
    EXPECT_TRUE(f.strip.viewport()->rect().contains(f.strip.itemRect(0)));

    for (int i = 0; i < 6; ++i) {
        const int item = f.strip.itemCaption(i).toInt();
        EXPECT_EQ(f.strip.itemId(i), ids[std::size_t(item)]) << i;
        EXPECT_EQ(f.strip.indexOfItem(ids[std::size_t(item)]), i);
        EXPECT_EQ(f.strip.itemSource(i), item % 2 == 0 ? red : blue);
        // Drawn at its new place from the pictures held: nothing is decoded again.
        f.strip.scrollToItem(i);
        EXPECT_TRUE(near(middleOf(f.strip, i), item % 2 ? kBlue : kRed)) << i;
        EXPECT_EQ(f.strip.loadsInFlight(), 0);
    }
    EXPECT_EQ(f.strip.cachedCount(), 6);
}

TEST(ThumbStrip, ReorderFollowsTheItemShownInSingleImageMode) {
    StripFixture f(200, 150);
    f.addItems(4);
    f.strip.setDisplayMode(ThumbStrip::DisplayMode::SingleImage);
    f.strip.displayItem(3);
    ASSERT_TRUE(f.strip.reorder({3, 2, 1, 0}));
    EXPECT_EQ(f.strip.displayedIndex(), 0);
}

TEST(ThumbStrip, AReorderThatDoesNotNameEveryItemOnceMovesNothing) {
    StripFixture f(200, 150);
    f.addItems(4);
    for (int i = 0; i < 4; ++i)
        f.strip.setItemCaption(i, QString::number(i));
    f.strip.setSelectedIndex(2);
    for (const QList<int>& wrong :
         {QList<int>{0, 1, 2}, QList<int>{0, 1, 2, 3, 0}, QList<int>{0, 1, 1, 3},
          QList<int>{0, 1, 2, 4}, QList<int>{-1, 1, 2, 3}}) {
        EXPECT_FALSE(f.strip.reorder(wrong));
        EXPECT_EQ(captions(f.strip), QStringList({"0", "1", "2", "3"}));
        EXPECT_EQ(f.strip.selectedIndex(), 2);
    }
    ThumbStrip empty;
    EXPECT_TRUE(empty.reorder({}));
    EXPECT_EQ(empty.selectedIndex(), -1);
}

} // namespace
} // namespace vistorn::widgets
