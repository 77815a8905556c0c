/*
 * These tests cover the undo history, the record of edit steps and the viewer's undo. The Edit
 * helper applies steps one by one and passes each before and after picture to Add. With a roomy
 * budget or a one-byte budget, Undo and Redo must give the same pixels whether a picture was kept
 * or replayed. The record's net turns, mirrors and crop must rebuild the final picture from the
 * loaded one. The KvImageEn tests check that undo restores the loaded picture and that a save or
 * reload clears the history.
 */
#include "image/EditHistory.h"

#include "ImageFixtures.h"
#include "TempFolder.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "widgets/ImageView.h"

#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vistorn;

namespace {

using Picture = EditHistory::Picture;

// The name becomes the test-name suffix, and the steps are applied in order.
struct Sequence {
    std::string name;
    std::vector<EditStep> steps;
};

std::vector<Sequence> Sequences() {
    return {
        {"OneTurn", {EditStep::Turn(1)}},
        {"TurnsAndFlips", {EditStep::Turn(1), EditStep::Flip(true), EditStep::Turn(3)}},
        {"CropThenTurn", {EditStep::Crop(3, 5, 20, 11), EditStep::Turn(1)}},
        {"TonesAndCrop",
         {EditStep::Gamma(1.2), EditStep::Equalize(), EditStep::Crop(0, 0, 9, 30),
          EditStep::Gamma(0.8)}},
        {"ResampleAndFreeRotate",
         {EditStep::Resample(20, 15, imaging::Filter::Linear), EditStep::FreeRotate(12.5),
          EditStep::Flip(false)}},
    };
}

// Applies the steps to the history one by one, as the viewer does, and returns each picture
// shown on the way (the first the loaded one).
std::vector<Picture> Edit(EditHistory& history, const std::vector<EditStep>& steps) {
    // The 40 × 32 quadrant picture stands for the loaded picture, and every later entry is built
    // from the one before it.
    std::vector<Picture> shown{
        std::make_shared<const imaging::Image>(test::QuadrantPicture(40, 32))};
    for (const EditStep& step : steps) {
        shown.push_back(std::make_shared<const imaging::Image>(ApplyEditStep(*shown.back(), step)));
        // shown[size - 2] is the picture before this step and shown.back() the one after it.
        history.Add(step, shown[shown.size() - 2], shown.back());
    }
    return shown;
}

// The lossless steps of a record as edits of the picture: a counter-clockwise rotation, then
// the mirrors.
std::vector<EditStep> LosslessStepsAsEdits(const EditRecord& record) {
    std::vector<EditStep> edits;
    // Each lossless transform from the record is mapped to the equivalent edit, so the test can
    // apply it with ApplyEditStep.
    for (const imaging::LosslessTransform step : LosslessSteps(record)) {
        switch (step) {
        case imaging::LosslessTransform::Rotate90:
            edits.push_back(EditStep::Turn(1));
            break;
        case imaging::LosslessTransform::Rotate180:
            edits.push_back(EditStep::Turn(2));
            break;
        case imaging::LosslessTransform::Rotate270:
            edits.push_back(EditStep::Turn(3));
            break;
        case imaging::LosslessTransform::MirrorHorizontally:
            edits.push_back(EditStep::Flip(true));
            break;
        case imaging::LosslessTransform::MirrorVertically:
            edits.push_back(EditStep::Flip(false));
            break;
        }
    }
    return edits;
}

// A roomy budget keeps every picture; a budget of one byte keeps only the loaded one and
// the one shown, so every other is replayed.
class EditHistorySequences : public ::testing::TestWithParam<std::tuple<Sequence, std::uint64_t>> {
};

TEST_P(EditHistorySequences, UndoAllGivesTheLoadedPictureAndRedoAllTheEdited) {
    const auto& [sequence, budget] = GetParam();
    EditHistory history(budget);
    const std::vector<Picture> shown = Edit(history, sequence.steps);
    EXPECT_TRUE(history.Record().Modified());

    // `i-- > 0` counts down from steps.size() - 1 to 0 without wrapping the unsigned index. After
    // undoing step i, the picture must equal shown[i] and the record must hold i steps.
    for (std::size_t i = sequence.steps.size(); i-- > 0;) {
        ASSERT_TRUE(history.CanUndo());
        const Picture back = history.Undo();
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->samePixels(*shown[i])) << "after undoing step " << i;
        EXPECT_EQ(history.Record().Steps().size(), i);
    }
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.Record().Modified()); // nothing left to save or ask about
    // With every step undone, ContentKept must hold.
    EXPECT_TRUE(history.Record().ContentKept());

    // Redo starts at shown[1], since shown[0] is the loaded picture that nothing redoes.
    for (std::size_t i = 1; i < shown.size(); ++i) {
        ASSERT_TRUE(history.CanRedo());
        const Picture forward = history.Redo();
        ASSERT_TRUE(forward);
        EXPECT_TRUE(forward->samePixels(*shown[i])) << "after redoing step " << i;
    }
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.Record().Steps().size(), sequence.steps.size());
}

// Every sequence runs under both budgets, named with a _Kept or _Replayed suffix.
INSTANTIATE_TEST_SUITE_P(Budgets, EditHistorySequences,
                         ::testing::Combine(::testing::ValuesIn(Sequences()),
                                            ::testing::Values(EditHistory::DefaultBudget,
                                                              std::uint64_t(1))),
                         [](const auto& param) {
                             return std::get<0>(param.param).name +
                                    (std::get<1>(param.param) == 1 ? "_Replayed" : "_Kept");
                         });

TEST(EditHistory, ANewEditAfterAnUndoClearsTheRedo) {
    EditHistory history;
    const std::vector<Picture> shown =
        Edit(history, {EditStep::Turn(1), EditStep::Flip(true), EditStep::Equalize()});
    // Two undos leave only the turn applied, so shown[1] is the current picture.
    history.Undo();
    history.Undo();
    ASSERT_TRUE(history.CanRedo());
    const Picture gamma =
        std::make_shared<const imaging::Image>(ApplyEditStep(*shown[1], EditStep::Gamma(1.2)));
    // Adding an edit from shown[1] discards the two undone steps. The record then holds Turn and
    // Gamma, for which ContentKept is false.
    history.Add(EditStep::Gamma(1.2), shown[1], gamma);
    EXPECT_FALSE(history.CanRedo());
    ASSERT_EQ(history.Record().Steps().size(), 2U);
    EXPECT_EQ(history.Record().Steps()[1].kind, EditStep::Kind::Gamma);
    EXPECT_FALSE(history.Record().ContentKept());
    EXPECT_TRUE(history.Undo()->samePixels(*shown[1]));
    EXPECT_TRUE(history.Undo()->samePixels(*shown[0]));
}

TEST(EditHistory, PicturesBeyondTheBudgetAreLetGoButTheLoadedOneStays) {
    const std::uint64_t onePicture = test::QuadrantPicture(40, 32).byteCount();
    // A budget of two pictures, while six gamma steps make seven pictures in all.
    EditHistory history(2 * onePicture);
    std::vector<EditStep> steps(6, EditStep::Gamma(1.1));
    const std::vector<Picture> shown = Edit(history, steps);
    EXPECT_LE(history.HeldBytes(), 2 * onePicture);
    for (int i = 0; i < 6; ++i)
        history.Undo();
    EXPECT_LE(history.HeldBytes(), 2 * onePicture);
    // A seventh Undo, with no step left, must still return the loaded picture, which is never let
    // go.
    EXPECT_TRUE(history.Undo()->samePixels(*shown[0]));
}

TEST(EditHistory, StepsWithoutPicturesAreStillUndoneAndRedone) {
    EditHistory history;
    // Steps added with no pictures are still tracked by the record: Turn(1) shows up as a rotation
    // of 270.
    history.Add(EditStep::Turn(1), nullptr, nullptr);
    history.Add(EditStep::Flip(true), nullptr, nullptr);
    // With no pictures held, Undo returns null, but the flip is still taken out of the record.
    EXPECT_EQ(history.Undo(), nullptr);
    EXPECT_EQ(history.Record().Rotation(), 270);
    EXPECT_FALSE(history.Record().FlipHoriz());
    history.Redo();
    EXPECT_TRUE(history.Record().FlipHoriz());
}

// The record's net turn, mirrors and crop, applied to the whole loaded picture, make what the
// steps made one by one: that is what a lossless save writes.
class EditRecordNetCrop : public ::testing::TestWithParam<Sequence> {};

TEST_P(EditRecordNetCrop, TheNetEditsMakeThePictureTheStepsMade) {
    EditHistory history;
    const std::vector<Picture> shown = Edit(history, GetParam().steps);
    const EditRecord& record = history.Record();
    // These sequences hold only turns, flips and crops, so the record must allow a lossless JPEG
    // save.
    ASSERT_TRUE(record.LosslessJpeg());
    imaging::Image net = *shown.front();
    // The net transforms are applied to the whole loaded picture, then the single net crop last.
    for (const EditStep& step : LosslessStepsAsEdits(record))
        net = ApplyEditStep(net, step);
    // Crop() is empty when no crop step is in the record.
    if (const auto area = record.Crop())
        net = imaging::crop(net, area->x, area->y, area->width, area->height);
    EXPECT_TRUE(net.samePixels(*shown.back()));
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, EditRecordNetCrop,
    ::testing::Values(
        Sequence{"CropOnly", {EditStep::Crop(8, 16, 16, 8)}},
        Sequence{"CropOfACrop", {EditStep::Crop(8, 8, 24, 16), EditStep::Crop(2, 3, 10, 9)}},
        Sequence{"TurnThenCrop", {EditStep::Turn(1), EditStep::Crop(5, 7, 11, 13)}},
        Sequence{"CropThenEachTurn",
                 {EditStep::Crop(3, 5, 20, 11), EditStep::Turn(1), EditStep::Turn(2),
                  EditStep::Turn(3)}},
        Sequence{"CropThenFlips",
                 {EditStep::Crop(3, 5, 20, 11), EditStep::Flip(true), EditStep::Flip(false)}},
        Sequence{"Mixed",
                 {EditStep::Flip(true), EditStep::Crop(1, 2, 30, 25), EditStep::Turn(3),
                  EditStep::Crop(4, 0, 12, 20), EditStep::Flip(false), EditStep::Turn(1)}}),
    [](const auto& param) { return param.param.name; });

class ViewerUndo : public ::testing::Test {
protected:
    // The 64 × 48 picture is loaded and copied before connect(), so any HistoryChanged from the
    // load is not counted.
    void SetUp() override {
        view->resize(200, 150);
        test::WriteQuadrantPicture(folder.file("photo.png"), 64, 48);
        viewer.Load(folder.file("photo.png"));
        loaded = viewer.Picture();
        ASSERT_FALSE(loaded.empty());
        connect();
    }
    void connect() {
        QObject::connect(&viewer, &KvImageEn::HistoryChanged, [this] { ++historyChanges; });
    }
    test::TempFolder folder;
    QWidget form;
    // The view is parented to the form, which frees it. The form is declared before it, so it
    // exists when the view is made.
    widgets::ImageView* view = new widgets::ImageView(&form);
    KvImageEn viewer{view};
    imaging::Image loaded;
    int historyChanges = 0;
};

TEST_F(ViewerUndo, UndoingEveryEditShowsThePictureAsLoadedWithNothingToSave) {
    viewer.Act("RotateRight");
    viewer.ApplyGamma(1.2);
    view->setSelection(QRect(4, 4, 20, 10));
    // The 20 × 10 selection becomes the crop area, so the picture width becomes 20.
    viewer.Act("Crop");
    EXPECT_EQ(viewer.Picture().width(), 20);
    EXPECT_TRUE(viewer.CanUndo());
    EXPECT_FALSE(viewer.CanRedo());

    for (int i = 0; i < 3; ++i)
        viewer.Undo();
    EXPECT_FALSE(viewer.CanUndo());
    EXPECT_TRUE(viewer.CanRedo());
    EXPECT_FALSE(viewer.Modified());
    EXPECT_TRUE(viewer.Picture().samePixels(loaded));
    // The widget's own image must also be the 64-pixel-wide loaded one again.
    EXPECT_EQ(view->image().width(), 64); // the screen shows it too

    viewer.Redo();
    EXPECT_TRUE(viewer.Modified());
    EXPECT_EQ(viewer.Rotation(), 270);
    // Redoing RotateRight turns 64 × 48 into a picture 48 wide, recorded as 270.
    EXPECT_EQ(viewer.Picture().width(), 48);
    EXPECT_GE(historyChanges, 5);
}

TEST_F(ViewerUndo, ASaveOrANewLoadEndsTheHistory) {
    viewer.Act("FlipHoriz");
    // Saving over the loaded file ends the history and clears Modified.
    viewer.Save(folder.file("photo.png"));
    EXPECT_FALSE(viewer.CanUndo());
    EXPECT_FALSE(viewer.Modified());

    viewer.Act("FlipVert");
    viewer.Undo();
    ASSERT_TRUE(viewer.CanRedo());
    // Loading again drops the redo step as well.
    viewer.Load(folder.file("photo.png"));
    EXPECT_FALSE(viewer.CanUndo());
    EXPECT_FALSE(viewer.CanRedo());
}

TEST_F(ViewerUndo, UndoWithNothingToUndoChangesNothing) {
    const qint64 shown = viewer.BitmapHandle();
    viewer.Undo();
    viewer.Redo();
    // An unchanged bitmap handle means neither call replaced the shown picture, and no
    // HistoryChanged was sent.
    EXPECT_EQ(viewer.BitmapHandle(), shown);
    EXPECT_FALSE(viewer.Modified());
    EXPECT_EQ(historyChanges, 0);
}

} // namespace
