// The drag, mouse modes, view size and bitmap key of the image binding, over a real view.

#include "ImageFixtures.h"
#include "TempFolder.h"
#include "image/KvImageEn.h"
#include "widgets/ImageView.h"

#include <QTest>
#include <gtest/gtest.h>
#include <vector>

using namespace vistorn;

namespace {

using Mode = widgets::ImageView::MouseMode;

// A 64 x 48 picture at 100 % in the middle of a 400 x 300 view: from (168, 126) to (232, 174).
class KvImageTest : public ::testing::Test {
protected:
    // The view is shown and exposed before the load so that its viewport already has the 400 x 300
    // size that every test's coordinates assume. The wait of up to 5000 ms lets the load finish
    // before any test reads the view's image.
    void SetUp() override {
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        test::WriteQuadrantPicture(folder.file("photo.png"), 64, 48);
        viewer.Load(folder.file("photo.png"));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !view.image().isNull(); }, 5000));
    }
    // Maps a selection given in viewport corners to image coordinates, the way the view reports
    // its own selection. normalized() makes an up-and-left drag such as {220, 160, 170, 128} give
    // the same rectangle, (170, 128) to (220, 160), as a drag down and right.
    QRect shown(const SelectionRect& rect) const {
        return view.viewportToImage(
            QRect(QPoint(rect.x0, rect.y0), QPoint(rect.x1, rect.y1)).normalized());
    }

    test::TempFolder folder;
    widgets::ImageView view;
    // Declared after `view`, so the view exists when the binding receives its pointer and is
    // destroyed after it.
    KvImageEn viewer{&view};
};

TEST_F(KvImageTest, OnlyADragStartedByAPressMovesTheRectangle) {
    enum class Call { Down, Move, Up };
    struct Step {
        Call call;
        int x, y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        SelectionRect rect; // what SelRect holds after the steps
        bool shown;         // whether the view selects it
    };
    // Lies inside the picture, which runs from (168, 126) to (232, 174), so each case starts from
    // a selection over real pixels.
    const SelectionRect before{180, 130, 200, 150};
    const Case cases[] = {
        {"a move before any press", {{Call::Move, 220, 160}}, before, false},
        {"a release before any press", {{Call::Up, 220, 160}}, before, false},
        {"press, move, release",
         {{Call::Down, 170, 128}, {Call::Move, 190, 140}, {Call::Up, 220, 160}},
         {170, 128, 220, 160},
         true},
        {"a move after the release",
         {{Call::Down, 170, 128}, {Call::Up, 220, 160}, {Call::Move, 230, 170}},
         {170, 128, 220, 160},
         true},
        {"dragged up and left",
         {{Call::Down, 220, 160}, {Call::Up, 170, 128}},
         {220, 160, 170, 128},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same rectangle with no drag under way, so no case depends on
        // the state left by the one before it.
        viewer.SelRect = before;
        viewer.Dragging = false;
        // The view keeps this non-empty rectangle only if no step shows a selection, so finding it
        // afterwards proves that nothing was shown.
        const QRect mark(1, 1, 3, 3); // stands until something is shown
        view.setSelection(mark);
        for (const Step& step : c.steps) {
            if (step.call == Call::Down)
                viewer.MouseDown(step.x, step.y);
            else if (step.call == Call::Move)
                viewer.MouseMove(step.x, step.y);
            else
                viewer.MouseUp(step.x, step.y);
        }
        EXPECT_EQ(viewer.SelRect, c.rect);
        // No sequence leaves a drag open: a move or release without a press starts none, and each
        // press here is followed by a release.
        EXPECT_FALSE(viewer.Dragging);
        EXPECT_EQ(view.selection(), c.shown ? shown(c.rect) : mark);
        // Holds in both outcomes: the mark is not empty, and neither is any rectangle a completed
        // drag shows.
        EXPECT_FALSE(view.selection().isEmpty());
    }
}

TEST_F(KvImageTest, SetMouseModeKeepsTheNameAndSetsTheViewsMode) {
    const std::pair<const char*, Mode> cases[] = {
        {"Hand", Mode::Hand},   {"Zoom", Mode::ZoomBox}, {"Rect", Mode::Select},
        {"rect", Mode::Select}, {"", Mode::None},        {"Polygon", Mode::None},
    };
    for (const auto& [name, mode] : cases) {
        SCOPED_TRACE(name);
        // The view is first put in a mode other than the expected one: Select for the Hand case,
        // Hand for all others. The check below can then pass only if SetMouseMode set the mode.
        view.setMouseMode(mode == Mode::Hand ? Mode::Select : Mode::Hand);
        viewer.SetMouseMode(QString::fromLatin1(name));
        // The name is kept exactly as given, so "rect" stays lowercase and "" stays empty, even
        // though the view's mode comes from it.
        EXPECT_EQ(viewer.MouseMode, QString::fromLatin1(name));
        EXPECT_EQ(view.mouseMode(), mode);
    }
}

TEST_F(KvImageTest, SetViewSizeTakesTheLastTwoAndTheBaseChangesNothing) {
    // Only the last two arguments reach the view; 7, 8 and 9 change nothing visible.
    viewer.SetViewSize(7, 8, 9, 250, 120);
    EXPECT_EQ(view.size(), QSize(250, 120));
    // The qualified call skips the override and runs the base version, which leaves the view at
    // 250 x 120.
    viewer.KvImage::SetViewSize(7, 8, 9, 30, 20);
    EXPECT_EQ(view.size(), QSize(250, 120));
}

TEST_F(KvImageTest, TheBitmapHandleNamesThePictureOnScreenAndIsZeroWithoutOne) {
    const qint64 loaded = viewer.BitmapHandle();
    EXPECT_NE(loaded, 0);
    // Reading the handle twice with no change in between gives the same value.
    EXPECT_EQ(viewer.BitmapHandle(), loaded);
    // A right turn makes the 64 x 48 picture 48 wide, so the width check confirms that the turn
    // happened before the new handle is compared with the old one.
    viewer.Act(QStringLiteral("RotateRight"));
    ASSERT_EQ(view.image().width(), 48);
    EXPECT_NE(viewer.BitmapHandle(), 0);
    EXPECT_NE(viewer.BitmapHandle(), loaded);
    // With no picture, the override and the base version both report 0.
    viewer.Blank();
    EXPECT_EQ(viewer.BitmapHandle(), 0);
    EXPECT_EQ(viewer.KvImage::BitmapHandle(), 0);
}

} // namespace
