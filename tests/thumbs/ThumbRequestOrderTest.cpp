// Which thumbnails are asked for first: those in view, then those below, then above.
#include "thumbs/ThumbRequestOrder.h"

#include "TempFolder.h"
#include "imaging/Imaging.h"
#include "thumbs/KvImageCache.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace vistorn;

namespace {

// Collects the indices Next hands out until it returns a negative number, which marks that nothing
// is left; items asked inside a case's steps are therefore absent from the result.
std::vector<int> drain(ThumbRequestOrder& order) {
    std::vector<int> asked;
    for (int index = order.Next(); index >= 0; index = order.Next())
        asked.push_back(index);
    return asked;
}

struct OrderCase {
    const char* what;
    // Runs on six fresh items and may call Next itself; any expectations inside it are checked as
    // part of the same test.
    std::function<void(ThumbRequestOrder&)> steps; // after Reset(6)
    std::vector<int> expected;
};

class ThumbRequestOrderTest : public ::testing::TestWithParam<OrderCase> {};

// After the steps, the drained order must match expected, and the order must then report Done and
// keep returning -1.
TEST_P(ThumbRequestOrderTest, AsksEveryItemOnceInViewFirst) {
    ThumbRequestOrder order;
    order.Reset(6);
    GetParam().steps(order);
    EXPECT_EQ(drain(order), GetParam().expected);
    EXPECT_TRUE(order.Done());
    EXPECT_EQ(order.Next(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbRequestOrderTest,
    ::testing::Values(OrderCase{"Top", [](ThumbRequestOrder&) {}, {0, 1, 2, 3, 4, 5}},
                      OrderCase{"ViewInTheMiddle",
                                [](ThumbRequestOrder& o) { o.LookFrom(3); },
                                {3, 4, 5, 0, 1, 2}},
                      OrderCase{"ViewMovedBackAfterSomeWereAsked",
                                [](ThumbRequestOrder& o) {
                                    o.LookFrom(4);
                                    // Item 4 is asked first; with the view moved to 1, the order
                                    // gives 1, 2, 3, skips the asked 4, takes 5, and only then
                                    // goes above to 0.
                                    EXPECT_EQ(o.Next(), 4);
                                    o.LookFrom(1);
                                },
                                {1, 2, 3, 5, 0}},
                      OrderCase{"RemovedWhileAsking",
                                [](ThumbRequestOrder& o) {
                                    EXPECT_EQ(o.Next(), 0);
                                    EXPECT_EQ(o.Next(), 1);
                                    // Removing item 0 shifts every later index down by one, so the
                                    // asked old 1 becomes 0 and five items remain, 0 to 4;
                                    // dropping 4 leaves 1, 2, 3 still to ask.
                                    o.Remove(0); // the old 2 is now 1
                                    o.Remove(4); // the old 5, never asked
                                },
                                {1, 2, 3}},
                      OrderCase{"AppendedOnesFollow",
                                [](ThumbRequestOrder& o) {
                                    EXPECT_EQ(o.Next(), 0);
                                    o.LookFrom(5);
                                    EXPECT_EQ(o.Next(), 5);
                                    // The two appended items get indices 6 and 7 and count as
                                    // below the view at 5, so they come before 1 to 4 above it; 0
                                    // was asked long before.
                                    o.Append(2);
                                },
                                {6, 7, 1, 2, 3, 4}},
                      OrderCase{"ReorderedAfterSomeWereAsked",
                                [](ThumbRequestOrder& o) {
                                    EXPECT_EQ(o.Next(), 0);
                                    EXPECT_EQ(o.Next(), 1);
                                    // Each position takes the item whose old index is written
                                    // there: old 0 lands at 3 and old 1 stays at 1, so 0, 2, 4 and
                                    // 5 remain, top down.
                                    o.Reorder({5, 1, 4, 0, 3, 2}); // the asked ones now 1 and 3
                                },
                                {0, 2, 4, 5}},
                      OrderCase{"InViewByTheOrderGivenFirst",
                                [](ThumbRequestOrder& o) {
                                    const auto later = [](int a, int b) { return a > b; };
                                    // A comparator preferring higher indices yields 4 then 3 from
                                    // the range 2 to 4; an end of 9 past the six items still
                                    // yields 5, leaving 0, 1, 2 for the view at 2.
                                    EXPECT_EQ(o.NextAmong(2, 4, later), 4);
                                    EXPECT_EQ(o.NextAmong(2, 4, later), 3);
                                    EXPECT_EQ(o.NextAmong(2, 9, later), 5);
                                    o.LookFrom(2);
                                },
                                {2, 0, 1}}),
    [](const ::testing::TestParamInfo<OrderCase>& param) { return std::string(param.param.what); });

TEST(ThumbRequestOrder, TellsWhatWasAskedFor) {
    ThumbRequestOrder order;
    order.Reset(3);
    order.LookFrom(1);
    order.Next();
    EXPECT_FALSE(order.Asked(0));
    EXPECT_TRUE(order.Asked(1));
    // An index past the end or below zero gives false rather than failing.
    EXPECT_FALSE(order.Asked(3));
    EXPECT_FALSE(order.Asked(-1));
}

// A user who opens a big folder and drags the strip to its middle at once sees the
// thumbnails there made before any other, and the rest of the folder still fills.
TEST(ThumbsInView, AreMadeFirstWhenTheStripIsScrolledAtOnce) {
    test::TempFolder pictures;
    test::TempFolder cacheHome;
    // Names are padded to three digits, p000 to p239, so their order follows the number.
    constexpr int Count = 240;
    imaging::Image grey(8, 6, 3);
    std::fill(grey.data(), grey.data() + grey.byteCount(), std::uint8_t(128));
    for (int i = 0; i < Count; ++i)
        imaging::saveImage(
            grey,
            pictures.file(QStringLiteral("p%1.png").arg(i, 3, 10, QLatin1Char('0'))).toStdString());
    widgets::ImageView view;
    widgets::ThumbStrip strip;
    strip.resize(360, 260);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    auto* group = new KvImageGroup(cacheHome.path() + "cache/");
    group->Attach(&view, &strip);
    QSignalSpy made(group->Cache(), &KvImageCache::thumbnailMade);

    group->OpenFolder(pictures.path());
    // The strip lays out its scroll bar before a user could drag it; no timer runs here.
    QCoreApplication::sendPostedEvents();
    QScrollBar* bar = strip.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const auto [first, last] = strip.visibleRange();
    // The first visible item must lie beyond a quarter of the folder, so items in view are not the
    // ones a top-down order would ask for first.
    ASSERT_GT(first, Count / 4);
    const int inView = last - first + 1;
    ASSERT_GT(inView, 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return made.count() >= inView; }, 60000));
    // The first inView thumbnailMade signals, whose first argument is the item index, must all
    // name items in view.
    for (int i = 0; i < inView; ++i) {
        const int index = made.at(i).at(0).toInt();
        EXPECT_TRUE(index >= first && index <= last) << "thumbnail " << i << " was item " << index;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !group->Filling(); }, 120000));
    EXPECT_EQ(made.count(), Count);

    group->Release();
    // Runs pending deferred deletions before the widgets and folders on the stack are destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
