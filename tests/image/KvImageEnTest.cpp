#include "image/KvImageEn.h"

#include "FixtureImages.h"
#include "ImageFixtures.h"
#include "TempFolder.h"
#include "imaging/Imaging.h"
#include "widgets/ImageView.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

using namespace vistorn;
namespace fixtures = vistorn::imaging::testing;

namespace {

// A form with a viewer, a zoom list and the edit buttons and menu items the binding wires.
struct ViewerForm {
    QWidget form;
    widgets::ImageView* view = new widgets::ImageView(&form);
    QComboBox* zoom = new QComboBox(&form);
    KvImageEn viewer{view};

    ViewerForm() {
        form.resize(400, 300);
        view->resize(400, 300);
        zoom->setObjectName("DZoom");
        zoom->setEditable(true);
        zoom->addItems({"Fit", "50", "100", "200"});
        for (const char* name : {"BRotateRight", "BFlipHoriz", "BFlipVert", "BCrop", "BEqualize"})
            (new QToolButton(&form))->setObjectName(name);
        for (const char* name : {"MRotateRight", "MFlipHoriz"})
            (new QAction(&form))->setObjectName(name);
        viewer.BindControls(&form, "", "B", "M");
    }
    void click(const char* name) {
        if (auto* tool = form.findChild<QToolButton*>(name))
            tool->click();
        else
            form.findChild<QAction*>(name)->trigger();
    }
};

class KvImageEnTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteQuadrantPicture(folder.file("photo.jpg"), 64, 48);
        form.viewer.Load(folder.file("photo.jpg"));
        ASSERT_FALSE(form.viewer.Picture().empty());
    }
    test::TempFolder folder;
    ViewerForm form;
};

TEST_F(KvImageEnTest, LoadStartsWithAKeptLosslessContentAndNoRecord) {
    EXPECT_TRUE(form.viewer.ContentKept());
    EXPECT_TRUE(form.viewer.LosslessJpeg());
    EXPECT_FALSE(form.viewer.Modified());
    EXPECT_EQ(form.viewer.Rotation(), 0);
    EXPECT_EQ(form.viewer.Picture().width(), 64);
}

TEST_F(KvImageEnTest, FourRightTurnsComeBackToTheStartButStayModified) {
    const imaging::Image before = form.viewer.Picture();
    for (int i = 0; i < 4; ++i)
        form.click("BRotateRight");
    EXPECT_EQ(form.viewer.Rotation(), 0);
    EXPECT_TRUE(form.viewer.Modified());
    EXPECT_TRUE(form.viewer.LosslessJpeg());
    EXPECT_TRUE(form.viewer.Picture().samePixels(before));
}

TEST_F(KvImageEnTest, TurnsAndFlipsAreRecordedByButtonsAndMenuItemsAlike) {
    form.click("BRotateRight");
    EXPECT_EQ(form.viewer.Rotation(), 270);
    EXPECT_EQ(form.viewer.Picture().width(), 48);
    form.click("MRotateRight");
    EXPECT_EQ(form.viewer.Rotation(), 180);
    form.click("BFlipHoriz");
    form.click("MFlipHoriz");
    EXPECT_FALSE(form.viewer.FlipHoriz());
    form.click("BFlipVert");
    EXPECT_TRUE(form.viewer.FlipVert());
    EXPECT_TRUE(form.viewer.ContentKept());
}

// Every order of turns and mirrors, up to three of them: the net turn and mirrors the record
// gives (what a lossless save writes) make the picture on screen from the one loaded.
TEST_F(KvImageEnTest, TheNetTurnAndMirrorsOfAnyOrderOfStepsMakeThePictureShown) {
    const char* edits[] = {"RotateRight", "RotateLeft", "FlipHoriz", "FlipVert"};
    const imaging::Image loaded = form.viewer.Picture();
    for (int count = 1; count <= 3; ++count) {
        for (int order = 0; order < (1 << (2 * count)); ++order) {
            form.viewer.Load(folder.file("photo.jpg"));
            QString trace;
            for (int i = 0; i < count; ++i) {
                const char* edit = edits[(order >> (2 * i)) & 3];
                form.viewer.Act(QString::fromLatin1(edit));
                trace += QLatin1String(edit) + QLatin1Char(' ');
            }
            SCOPED_TRACE(trace.toStdString());
            imaging::Image written = loaded;
            using T = imaging::LosslessTransform;
            for (const T step : LosslessSteps(form.viewer.Edits()))
                written = step == T::Rotate90             ? imaging::rotateClockwise(written, 1)
                          : step == T::Rotate180          ? imaging::rotateClockwise(written, 2)
                          : step == T::Rotate270          ? imaging::rotateClockwise(written, 3)
                          : step == T::MirrorHorizontally ? imaging::mirrorHorizontally(written)
                                                          : imaging::mirrorVertically(written);
            EXPECT_TRUE(written.samePixels(form.viewer.Picture()));
            EXPECT_TRUE(form.viewer.ContentKept());
        }
    }
}

// Candidate names that are missing are skipped; a control of the wrong kind is a fault.
TEST(KvImageEnBindingDeathTest, AControlThatCannotBeClickedStopsADebugBuild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            QWidget form;
            (new QLabel(&form))->setObjectName("BCrop");
            KvImageEn viewer{new widgets::ImageView(&form)};
            viewer.BindControls(&form, "", "B", "M");
        },
        R"(nothing named "BCrop" answers "OnClick")");
}

TEST_F(KvImageEnTest, ALeftTurnIsUndoneByARightTurn) {
    const imaging::Image before = form.viewer.Picture();
    form.viewer.Act("RotateLeft");
    EXPECT_EQ(form.viewer.Rotation(), 90);
    EXPECT_EQ(form.viewer.Picture().width(), 48);
    EXPECT_FALSE(form.viewer.Picture().samePixels(imaging::rotateClockwise(before, 1)));
    form.viewer.Act("RotateRight");
    EXPECT_EQ(form.viewer.Rotation(), 0);
    EXPECT_TRUE(form.viewer.Picture().samePixels(before));
}

// Every edit answers to a second name ending in "P" as well, with the same picture and record.
TEST_F(KvImageEnTest, EachEditAndItsNameEndingInPDoTheSame) {
    const QString file = folder.file("photo.jpg");
    for (const char* edit : {"RotateRight", "RotateLeft", "FlipHoriz", "FlipVert", "Equalize"}) {
        SCOPED_TRACE(edit);
        form.viewer.Load(file);
        const imaging::Image original = form.viewer.Picture();
        form.viewer.Act(QString::fromLatin1(edit));
        const imaging::Image plain = form.viewer.Picture();
        EXPECT_FALSE(plain.samePixels(original));
        const int rotation = form.viewer.Rotation();
        const bool flips[] = {form.viewer.FlipHoriz(), form.viewer.FlipVert()};
        const bool lossless = form.viewer.LosslessJpeg();
        form.viewer.Load(file);
        form.viewer.Act(QString::fromLatin1(edit) + QLatin1Char('P'));
        EXPECT_TRUE(form.viewer.Picture().samePixels(plain));
        EXPECT_EQ(form.viewer.Rotation(), rotation);
        EXPECT_EQ(form.viewer.FlipHoriz(), flips[0]);
        EXPECT_EQ(form.viewer.FlipVert(), flips[1]);
        EXPECT_EQ(form.viewer.LosslessJpeg(), lossless);
        EXPECT_TRUE(form.viewer.Modified());
    }
}

// A crop changes what the file holds, but a JPEG may still take it losslessly.
TEST_F(KvImageEnTest, CropKeepsTheTurnsAndRecordsTheAreaKept) {
    form.click("BRotateRight");
    form.view->setSelection(QRect(4, 8, 20, 10));
    form.click("BCrop");
    EXPECT_EQ(form.viewer.Picture().width(), 20);
    EXPECT_EQ(form.viewer.Picture().height(), 10);
    EXPECT_EQ(form.viewer.Rotation(), 270);
    EXPECT_TRUE(form.viewer.LosslessJpeg());
    EXPECT_FALSE(form.viewer.ContentKept());
    EXPECT_EQ(form.viewer.Edits().Crop(), (imaging::LosslessCrop{4, 8, 20, 10}));
}

TEST_F(KvImageEnTest, CropWithoutASelectionChangesNothing) {
    form.click("BCrop");
    EXPECT_EQ(form.viewer.Picture().width(), 64);
    EXPECT_TRUE(form.viewer.LosslessJpeg());
}

TEST_F(KvImageEnTest, EqualizeIsALossyEdit) {
    form.click("BEqualize");
    EXPECT_TRUE(form.viewer.Modified());
    EXPECT_FALSE(form.viewer.LosslessJpeg());
    EXPECT_FALSE(form.viewer.ContentKept());
}

// Whether a turn can be written losslessly is judged on the net turn when it is saved:
// another turn may still bring an odd-sized JPEG back to where it was.
TEST(KvImageEnOddSize, ATurnOfAnOddSizeStaysAnOrientationChange) {
    test::TempFolder folder;
    test::WriteQuadrantPicture(folder.file("odd.jpg"), 61, 47);
    ViewerForm form;
    form.viewer.Load(folder.file("odd.jpg"));
    form.click("BRotateRight");
    EXPECT_TRUE(form.viewer.LosslessJpeg());
    EXPECT_TRUE(form.viewer.ContentKept());
    EXPECT_EQ(form.viewer.Rotation(), 270);
}

struct ZoomCase {
    const char* text;
    bool fitted;
    int percent; // when not fitted
};

class ZoomListTest : public KvImageEnTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomListTest, TypedOrChosenZoomsApply) {
    const ZoomCase& c = GetParam();
    form.zoom->setCurrentText("200");
    form.zoom->setCurrentText(c.text);
    EXPECT_EQ(form.view->autoFit(), c.fitted);
    if (!c.fitted) {
        EXPECT_EQ(form.viewer.GetZoom(), c.percent);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZoomListTest,
                         ::testing::Values(ZoomCase{"Fit", true, 0}, ZoomCase{"250", false, 250},
                                           ZoomCase{"12.5", false, 100},
                                           ZoomCase{"big", false, 100}, ZoomCase{"50", false, 50}));

TEST(LosslessSteps, RotationFirstThenTheMirrors) {
    using T = imaging::LosslessTransform;
    EXPECT_EQ(LosslessSteps(270, true, false),
              (std::vector<T>{T::Rotate90, T::MirrorHorizontally}));
    EXPECT_EQ(LosslessSteps(180, false, false), (std::vector<T>{T::Rotate180}));
    EXPECT_TRUE(LosslessSteps(0, false, false).empty());
    // Both mirrors are a half turn, so they add up with the rotation.
    EXPECT_EQ(LosslessSteps(90, true, true), (std::vector<T>{T::Rotate90}));
    EXPECT_EQ(LosslessSteps(0, true, true), (std::vector<T>{T::Rotate180}));
    EXPECT_TRUE(LosslessSteps(180, true, true).empty());
}

// A raw file shows the camera's preview at Fit, also once the development has arrived,
// and the developed picture once the user zooms past the preview.
TEST(RawFile, ShowsTheCamerasPreviewUntilZoomedPastIt) {
    test::TempFolder folder;
    imaging::Image preview(480, 360, 3);
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x)
            std::memcpy(preview.pixel(x, y), "\x14\x28\xe6", 3); // a blue no sensor gives
    const QString path = folder.file(QStringLiteral("photo.nef"));
    imaging::testing::writeBytes(path.toStdString(),
                                 imaging::testing::dngWithPreview(640, 480, preview));
    widgets::ImageView view;
    view.resize(400, 300);
    view.setAutoFit(true);
    view.show();
    QCoreApplication::processEvents();
    KvImageEn viewer(&view);
    viewer.Load(path);
    ASSERT_EQ(viewer.Picture().width(), 640); // developed
    const auto isPreviewBlue = [&view] {
        const QImage shot = view.viewport()->grab().toImage();
        const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        return std::abs(middle.red() - 0x14) + std::abs(middle.blue() - 0xe6) < 24;
    };
    EXPECT_TRUE(isPreviewBlue());
    view.setAutoFit(false);
    view.setZoom(100);
    EXPECT_FALSE(isPreviewBlue());
}

// Neighbours asked for while the picture is on its way start only once it is in, so they
// take neither its cores nor memory beside it; a neighbour no longer wanted is dropped.
TEST(KvImageEnPrefetch, NeighboursWaitForThePictureOnItsWay) {
    test::TempFolder folder;
    for (const char* name : {"a.png", "b.png", "c.png"})
        imaging::saveImage(fixtures::gradient(1600, 1200), folder.file(name).toStdString());
    ViewerForm form;
    form.viewer.Load(folder.file("a.png"));
    form.viewer.Prefetch({folder.file("b.png")});
    EXPECT_TRUE(form.viewer.Prefetched().isEmpty()) << "a.png is still decoding";
    QTRY_COMPARE(form.viewer.Prefetched(), QStringList({folder.file("b.png")}));

    // On to b, whose decode is kept; c is asked for at once, as b is in already.
    form.viewer.Load(folder.file("b.png"));
    form.viewer.Prefetch({folder.file("c.png")});
    QTRY_COMPARE(form.viewer.Prefetched(), QStringList({folder.file("c.png")}));
    ASSERT_FALSE(form.viewer.Picture().empty());
}

} // namespace

// The selection snaps to the block grid a lossless crop needs, while one is still possible.
TEST_F(KvImageEnTest, TheSelectionGridIsTheJpegsBlockGridWhileACropCanBeLossless) {
    EXPECT_EQ(form.view->selectionGrid(), QSize(16, 16)); // the fixture is 4:2:0
    form.click("BRotateRight");
    EXPECT_EQ(form.view->selectionGrid(), QSize(16, 16));
    form.view->setSelection(QRect(16, 0, 32, 32));
    form.click("BCrop");
    EXPECT_EQ(form.view->selectionGrid(), QSize(16, 16));
    form.view->setSelection(QRect(3, 5, 20, 20));
    form.click("BCrop");
    EXPECT_TRUE(form.view->selectionGrid().isEmpty()); // off the grid: nothing to snap to
    form.viewer.Undo();
    EXPECT_EQ(form.view->selectionGrid(), QSize(16, 16));
    form.click("BEqualize");
    EXPECT_TRUE(form.view->selectionGrid().isEmpty());

    test::WriteQuadrantPicture(folder.file("photo.png"), 64, 48);
    form.viewer.Load(folder.file("photo.png"));
    form.viewer.Picture();
    EXPECT_TRUE(form.view->selectionGrid().isEmpty());
}
