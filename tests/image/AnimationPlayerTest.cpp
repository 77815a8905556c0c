// The player on real files decoded on the real pool, in a real (offscreen) widget. Timing is
// never measured: the order of the frames and the interval each frame's timer was given are.
#include "widgets/AnimationPlayer.h"

#include "AnimationTestFiles.h"
#include "TempFolder.h"
#include "imaging/Animation.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vistorn;
using vistorn::widgets::AnimationPlayer;

namespace {

struct Shown {
    int index = 0;
    int intervalMs = 0;
    int ring = 0;
    bool operator==(const Shown&) const = default;
};

class AnimationPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        widget.resize(120, 90);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        QObject::connect(&player, &AnimationPlayer::frameShown, &player, [this](int index) {
            shown.push_back({index, player.shownIntervalMs(), player.ringSize()});
            maxRing = std::max(maxRing, player.ringSize());
        });
        QObject::connect(&player, &AnimationPlayer::damaged, &player,
                         [this](const QString& note) { damage = note; });
    }
    QString gif(const std::vector<int>& delaysCs, int loop, int width = 8, int height = 6) {
        const QString path = folder.file(QStringLiteral("a%1.gif").arg(++files));
        test::WriteBytes(path, test::ColourGif(width, height, delaysCs, loop));
        return path;
    }
    std::vector<int> indices() const {
        std::vector<int> out;
        for (const Shown& s : shown)
            out.push_back(s.index);
        return out;
    }
    // Every event and pool result already due has been handled and the timer is off, so
    // nothing more can happen without the user.
    void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    test::TempFolder folder;
    QWidget widget;
    AnimationPlayer player{&widget};
    std::vector<Shown> shown;
    int maxRing = 0;
    QString damage;
    int files = 0;
};

TEST_F(AnimationPlayerTest, FramesComeInOrderEachTimedByItsShownDelay) {
    // 1 and 0 hundredths count as 100 ms; 2 hundredths is the least kept as it is.
    player.play(gif({10, 5, 1, 0, 2}, -1));
    QTRY_COMPARE_WITH_TIMEOUT(int(shown.size()), 5, 10000);
    QTRY_VERIFY(!player.timerRunning());
    settle();
    const std::vector<Shown> expected{{0, 100, shown[0].ring},
                                      {1, 50, shown[1].ring},
                                      {2, 100, shown[2].ring},
                                      {3, 100, shown[3].ring},
                                      {4, 20, shown[4].ring}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(player.frameCount(), 5);
    EXPECT_EQ(player.frameNumber(), 5) << "stays on the last frame";
    EXPECT_TRUE(player.animated());
    EXPECT_TRUE(damage.isEmpty());
}

TEST_F(AnimationPlayerTest, LoopCountIsHonouredThenTheLastFrameStays) {
    player.play(gif({2, 2, 2}, 1)); // one repeat after the first play
    QTRY_COMPARE_WITH_TIMEOUT(int(shown.size()), 6, 10000);
    QTRY_VERIFY(!player.timerRunning());
    settle();
    EXPECT_EQ(indices(), (std::vector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(player.loopCount(), 2);
    EXPECT_EQ(player.frameNumber(), 3);
}

TEST_F(AnimationPlayerTest, ForeverLoopsWrapToTheFirstFrame) {
    player.play(gif({2, 2, 2}, 0));
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 8, 10000);
    player.stop();
    const std::vector<int> seen = indices();
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 8),
              (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1}));
}

TEST_F(AnimationPlayerTest, TheRingHoldsAtMostThreeFramesNeverAllOfThem) {
    player.play(gif(std::vector<int>(12, 2), 0));
    QTRY_VERIFY(!shown.empty());
    player.setPaused(true);
    // Paused, the ring fills to its capacity and no further.
    QTRY_COMPARE(player.ringSize(), 3);
    settle();
    EXPECT_EQ(player.ringSize(), 3);
    EXPECT_EQ(player.ringCapacity(), AnimationPlayer::RingFrames);
    player.setPaused(false);
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 15, 10000);
    EXPECT_LE(maxRing, 3);
}

TEST_F(AnimationPlayerTest, LargeFramesShrinkTheRingToOneFrame) {
    // 2900 × 2900 RGBA, shown from the decoded pixels: 34 MB a frame, so one fits in 64 MB.
    player.play(gif({2, 2, 2}, 0, 2900, 2900));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.empty(), 20000);
    EXPECT_EQ(player.ringCapacity(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 4, 20000);
    EXPECT_LE(maxRing, 1);
}

TEST_F(AnimationPlayerTest, NothingPlaysWhileHiddenOrMinimisedAndPlayResumesAfter) {
    const std::vector<std::function<void(bool)>> ways{
        [this](bool hide) { widget.setVisible(!hide); },
        [this](bool hide) {
            widget.setWindowState(hide ? Qt::WindowMinimized : Qt::WindowNoState);
        }};
    player.play(gif({2, 2, 2, 2}, 0));
    for (const auto& hideBy : ways) {
        QTRY_VERIFY(shown.size() >= 2);
        hideBy(true);
        ASSERT_FALSE(player.timerRunning());
        settle(); // a decode on its way may still land in the ring, but shows nothing
        const std::size_t before = shown.size();
        const int ring = player.ringSize();
        settle();
        EXPECT_EQ(shown.size(), before);
        EXPECT_EQ(player.ringSize(), ring) << "no decoding while hidden";
        EXPECT_FALSE(player.timerRunning());
        hideBy(false);
        if (!widget.isVisible()) {
            widget.show();
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        QTRY_VERIFY(shown.size() >= before + 2);
    }
}

TEST_F(AnimationPlayerTest, StepsForwardAndBackWhilePaused) {
    player.play(gif({2, 2, 2, 2, 2}, 0));
    QTRY_VERIFY(!shown.empty());
    player.stepForward(); // playing: pauses first
    EXPECT_TRUE(player.paused());
    EXPECT_FALSE(player.timerRunning());
    QTRY_VERIFY(player.frameNumber() >= 1);
    // From a known frame: forward and back by one.
    while (player.frameNumber() != 3) {
        player.stepForward();
        QTRY_VERIFY(shown.back().index + 1 == player.frameNumber());
        ASSERT_LE(shown.size(), 20u);
    }
    player.stepForward();
    QTRY_COMPARE(player.frameNumber(), 4);
    player.stepBack(); // the frame before is kept: instant
    EXPECT_EQ(player.frameNumber(), 3);
    player.stepBack(); // decoded again from the start
    QTRY_COMPARE(player.frameNumber(), 2);
    player.stepBack();
    QTRY_COMPARE(player.frameNumber(), 1);
    player.stepBack(); // wraps to the last frame
    QTRY_COMPARE(player.frameNumber(), 5);
    player.stepForward(); // and forward from the last to the first
    QTRY_COMPARE(player.frameNumber(), 1);
    settle();
    EXPECT_EQ(player.frameNumber(), 1) << "paused: stays";
    EXPECT_FALSE(player.timerRunning());
    player.setPaused(false);
    QTRY_VERIFY(player.frameNumber() == 2);
}

TEST_F(AnimationPlayerTest, ADamagedFrameEndsTheAnimationOnTheLastGoodOne) {
    std::vector<std::uint8_t> bytes = test::ColourGif(40, 30, {2, 2, 2}, 0);
    bytes.resize(bytes.size() - 20); // inside the third frame, as the engine's tests cut it
    const QString path = folder.file("torn.gif");
    test::WriteBytes(path, bytes);
    player.play(path);
    QTRY_VERIFY_WITH_TIMEOUT(!damage.isEmpty(), 10000);
    QTRY_VERIFY(!player.timerRunning());
    settle();
    EXPECT_EQ(indices(), (std::vector<int>{0, 1})) << "forever, but not past the tear";
    EXPECT_EQ(player.frameNumber(), 2);
    EXPECT_TRUE(damage.startsWith("Frame 3 is missing")) << damage.toStdString();
    EXPECT_TRUE(player.animated());
}

TEST_F(AnimationPlayerTest, StillsAndMissingFilesPlayNothing) {
    const QString still = folder.file("still.gif");
    test::WriteBytes(still, test::ColourGif(8, 6, {2}, 0));
    for (const QString& path : {still, folder.file("missing.gif")}) {
        bool stateChanged = false;
        const auto connection = QObject::connect(&player, &AnimationPlayer::stateChanged, &player,
                                                 [&] { stateChanged = true; });
        player.play(path);
        QTRY_VERIFY(stateChanged);
        QObject::disconnect(connection);
        EXPECT_FALSE(player.animated());
        EXPECT_TRUE(shown.empty());
    }
}

TEST_F(AnimationPlayerTest, StopDropsFramesOnTheirWayAndPlayingAnotherFileStartsOver) {
    player.play(gif({2, 2, 2}, 0));
    player.stop(); // before anything came back
    settle();
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(player.animated());
    player.play(gif({2, 2, 2}, 0));
    QTRY_VERIFY(shown.size() >= 2);
    player.play(gif({3, 3}, 0));
    shown.clear();
    QTRY_VERIFY(shown.size() >= 3);
    EXPECT_EQ(shown[0].index, 0);
    EXPECT_EQ(shown[0].intervalMs, 30);
    EXPECT_EQ(player.frameCount(), 2);
}

TEST_F(AnimationPlayerTest, DestroyedWithDecodesOnTheirWay) {
    for (int i = 0; i < 5; ++i) {
        auto other = std::make_unique<AnimationPlayer>(&widget);
        other->play(gif({2, 2, 2}, 0, 600, 400));
        if (i % 2)
            QTRY_VERIFY(other->frameNumber() > 0);
        other.reset(); // waits for its own jobs only, then nothing lands
    }
    settle();
}

} // namespace
