/*
 * Tests ChangeSaving::SettleChanges, which decides whether to ask about a viewer's pending edit
 * and how to write it back to the current file. A parameterised decision table crosses six
 * file-and-edit rows with four policy-and-Ask columns and each answer the prompter may give.
 * asks() predicts whether a prompt appears, and Outcome predicts the bytes on disk: a lossless
 * JPEG transform, a re-encode, or no change. The fixed tests then cover the order of a flip and a
 * turn, edits after a saved one, full circles, vanished, mislabelled and read-only files, the
 * stored JPEG level, and crops.
 */
#include "shell/ChangeSaving.h"

#include "ImageFixtures.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "ViewerWithGroup.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

// A failed open is recorded as a test failure and yields an empty vector.
std::vector<std::uint8_t> fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    return {data.begin(), data.end()};
}

// RotateAfterLossySave: an equalize saved first, so the turn is all the record holds.
enum class Edit { Rotate, Equalize, RotateAfterLossySave };
enum class Outcome { Lossless, Reencoded, Unchanged };

// One row of the decision table: a file and the edit made on it.
struct Row {
    const char* name;
    const char* file;
    int width, height;
    Edit edit;
    bool asksOnLossyPolicy; // policy 1 asks for this row
    Outcome saved;          // what a save does
};

// One column: the policy and the caller's Ask flag.
struct Column {
    int policy;
    bool ask;
};

// The 61×47 JPEG turn is flagged as lossy and re-encoded. Every turn of a PNG is re-encoded, but
// it does not ask under policy 1.
const Row rows[] = {
    {"JpegTurned", "turned.jpg", 64, 48, Edit::Rotate, false, Outcome::Lossless},
    {"PngTurned", "turned.png", 64, 48, Edit::Rotate, false, Outcome::Reencoded},
    {"JpegEqualized", "tone.jpg", 64, 48, Edit::Equalize, true, Outcome::Reencoded},
    {"PngEqualized", "tone.png", 64, 48, Edit::Equalize, true, Outcome::Reencoded},
    {"JpegTurnedOddSize", "odd.JPG", 61, 47, Edit::Rotate, true, Outcome::Reencoded},
    {"PngTurnedAfterLossySave", "kept.png", 64, 48, Edit::RotateAfterLossySave, false,
     Outcome::Reencoded},
};

// The columns are policy 0 with Ask on and with Ask off, policy 1 with Ask on, and policy 2 with
// Ask on.
const Column columns[] = {{0, true}, {0, false}, {1, true}, {2, true}};

// Policy 0 follows the caller's Ask flag, policy 1 asks only for rows flagged lossy, and policy 2
// never asks. For example, JpegEqualized under {1, true} asks, and under {2, true} does not.
bool asks(const Row& row, const Column& column) {
    if (column.policy == 0)
        return column.ask;
    return column.policy == 1 && row.asksOnLossyPolicy;
}

struct Case {
    Row row;
    Column column;
    QMessageBox::StandardButton answer;
};

// No and Cancel are generated only where a prompt appears, since otherwise the answer is never
// read. JpegTurned, for example, gives 3 + 1 + 1 + 1 = 6 cases.
std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const Row& row : rows)
        for (const Column& column : columns)
            for (auto answer : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
                if (asks(row, column) || answer == QMessageBox::Yes)
                    cases.push_back({row, column, answer});
    return cases;
}

class SettleChangesTest : public ::testing::TestWithParam<Case>, public test::ViewerWithGroup {
protected:
    // Set before any prompt, so the one prompt a case may raise gets this case's answer.
    void SetUp() override { prompter.answer.button = GetParam().answer; }

    test::RecordingPrompter prompter;
};

TEST_P(SettleChangesTest, AsksAndSavesAsThePolicySays) {
    const Case& c = GetParam();
    const QString path = folder.file(c.row.file);
    test::WriteQuadrantPicture(path, c.row.width, c.row.height);
    group->OpenFolder(folder.path());
    group->SelectImage(&strip, 0);
    ASSERT_EQ(group->CurrentFile, path);
    if (c.row.edit == Edit::RotateAfterLossySave) {
        viewer.Act("Equalize");
        // The equalize is saved first under policy 2, which never asks, so the record holds only
        // the turn that follows.
        ASSERT_TRUE((ChangeSaving{&viewer, group, 2, 3, nullptr}.SettleChanges(false, true)));
    }
    const std::vector<std::uint8_t> original = fileBytes(path);
    viewer.Act(c.row.edit == Edit::Equalize ? "Equalize" : "RotateRight");

    ChangeSaving saving{&viewer, group, c.column.policy, 3, nullptr};
    const bool goesOn = saving.SettleChanges(c.column.ask, true);

    const bool asked = asks(c.row, c.column);
    EXPECT_EQ(prompter.prompts().size(), asked ? 1 : 0);
    if (asked) {
        EXPECT_TRUE(!prompter.prompts().isEmpty() &&
                    prompter.prompts().last().buttons.testFlag(QMessageBox::Cancel));
    }
    // No and Cancel both leave the file as it was; only Yes writes the row's outcome.
    Outcome expected = c.answer == QMessageBox::Yes ? c.row.saved : Outcome::Unchanged;
    const std::vector<std::uint8_t> after = fileBytes(path);
    switch (expected) {
    case Outcome::Lossless: {
        const imaging::LosslessTransform steps[] = {imaging::LosslessTransform::Rotate90};
        // The lossless save must match, byte for byte, the original run through one Rotate90.
        EXPECT_EQ(after, imaging::transformJpeg(original, steps));
        break;
    }
    case Outcome::Reencoded: {
        EXPECT_NE(after, original);
        const imaging::Image saved = imaging::loadImage(path.toStdString());
        // A turn swaps the sides, so 64×48 turned is 48 wide; an equalize keeps 64.
        EXPECT_EQ(saved.width(), c.row.edit == Edit::Equalize ? c.row.width : c.row.height);
        break;
    }
    case Outcome::Unchanged:
        EXPECT_EQ(after, original);
        break;
    }
    // Cancel alone stops the caller. No goes on but drops the edit, so only Cancel leaves the
    // viewer modified, with RotateRight showing as 270.
    EXPECT_EQ(goesOn, c.answer != QMessageBox::Cancel);
    EXPECT_EQ(viewer.Modified(), c.answer == QMessageBox::Cancel);
    EXPECT_EQ(viewer.Rotation(),
              c.answer == QMessageBox::Cancel && c.row.edit != Edit::Equalize ? 270 : 0);
}

// Produces names such as "JpegTurned_Policy0Ask_Yes".
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    const char* answer = c.answer == QMessageBox::Yes  ? "Yes"
                         : c.answer == QMessageBox::No ? "No"
                                                       : "Cancel";
    return std::string(c.row.name) + "_Policy" + std::to_string(c.column.policy) +
           (c.column.ask ? "Ask" : "NoAsk") + "_" + answer;
}

INSTANTIATE_TEST_SUITE_P(DecisionTable, SettleChangesTest, ::testing::ValuesIn(allCases()),
                         caseName);

class ChangeSavingTest : public ::testing::Test, public test::ViewerWithGroup {
protected:
    void open(const char* name, int width = 64, int height = 48) {
        test::WriteQuadrantPicture(folder.file(name), width, height);
        group->OpenFolder(folder.path());
        group->SelectImage(&strip, 0);
    }
    // Policy 2 with Ask on, so nothing prompts unless a save fails.
    bool settle(int policy = 2) {
        return ChangeSaving{&viewer, group, policy, 3, nullptr}.SettleChanges(true, true);
    }

    test::RecordingPrompter prompter{QMessageBox::Yes};
};

// The centre of each quarter of the picture, one colour per quarter in the fixture.
std::vector<int> quarterColours(const imaging::Image& picture) {
    std::vector<int> colours;
    for (int y : {picture.height() / 4, picture.height() * 3 / 4})
        for (int x : {picture.width() / 4, picture.width() * 3 / 4})
            for (int channel = 0; channel < picture.channels(); ++channel)
                colours.push_back(picture.row(y)[x * picture.channels() + channel] / 32);
    return colours;
}

// A flip then a turn is a turn the other way, then the flip: written in that order, the
// file looks the way the screen did (not upside down).
TEST_F(ChangeSavingTest, AFlipThenATurnIsWrittenAsTheScreenShowsIt) {
    open("photo.jpg");
    const std::vector<std::uint8_t> original = fileBytes(folder.file("photo.jpg"));
    viewer.Act("FlipHoriz");
    viewer.Act("RotateRight");
    const std::vector<int> shown = quarterColours(viewer.Picture());
    ASSERT_TRUE(settle());
    using T = imaging::LosslessTransform;
    // The order matters: Rotate270 and then the horizontal mirror gives the flip-then-right-turn
    // that the screen showed.
    const T steps[] = {T::Rotate270, T::MirrorHorizontally};
    EXPECT_EQ(fileBytes(folder.file("photo.jpg")), imaging::transformJpeg(original, steps));
    EXPECT_EQ(quarterColours(imaging::loadImage(folder.file("photo.jpg").toStdString())), shown);
}

// A saved edit is settled: a turn after it is judged alone and written without a second
// re-encoding.
TEST_F(ChangeSavingTest, ATurnAfterASavedLossyEditIsLossless) {
    open("photo.jpg");
    viewer.Act("Equalize");
    ASSERT_TRUE(settle());
    const std::vector<std::uint8_t> saved = fileBytes(folder.file("photo.jpg"));
    viewer.Act("RotateRight");
    EXPECT_TRUE(viewer.LosslessJpeg());
    ASSERT_TRUE(settle());
    const imaging::LosslessTransform steps[] = {imaging::LosslessTransform::Rotate90};
    EXPECT_EQ(fileBytes(folder.file("photo.jpg")), imaging::transformJpeg(saved, steps));
}

TEST_F(ChangeSavingTest, FourTurnsLeaveTheJpegUntouched) {
    open("photo.jpeg");
    const std::vector<std::uint8_t> original = fileBytes(folder.file("photo.jpeg"));
    for (int i = 0; i < 4; ++i)
        viewer.Act("RotateRight");
    ASSERT_TRUE(settle());
    EXPECT_EQ(fileBytes(folder.file("photo.jpeg")), original);
}

TEST_F(ChangeSavingTest, AVanishedFileDropsTheRecordAndSavesNothing) {
    open("gone.png");
    viewer.Act("RotateRight");
    QFile::remove(folder.file("gone.png"));
    // Policy 0 with Ask on would normally prompt, but a missing file ends the settling quietly and
    // returns true.
    EXPECT_TRUE(settle(0));
    EXPECT_FALSE(viewer.Modified());
    EXPECT_FALSE(QFileInfo::exists(folder.file("gone.png")));
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(ChangeSavingTest, AMislabelledFileIsWrittenBackInTheFormatItHolds) {
    // A camera raw name on a file the engine reads by content.
    test::WriteQuadrantPicture(folder.file("shot.png"), 64, 48);
    // The content stays PNG under a .nef name. The check reads bytes 1 to 3 of the PNG signature.
    QFile::rename(folder.file("shot.png"), folder.file("shot.nef"));
    group->OpenFolder(folder.path());
    group->SelectImage(&strip, 0);
    viewer.Act("Equalize");
    EXPECT_TRUE(settle());
    EXPECT_FALSE(viewer.Modified());
    const std::vector<std::uint8_t> saved = fileBytes(folder.file("shot.nef"));
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(std::string(saved.begin() + 1, saved.begin() + 4), "PNG");
}

TEST_F(ChangeSavingTest, AFailedSaveShowsTheErrorAndKeepsTheEditAndTheFile) {
    for (const char* name : {"locked.png", "locked.jpg"}) {
        open(name);
        const QString path = folder.file(name);
        const std::vector<std::uint8_t> original = fileBytes(path);
        // With the file read-only the save fails: settle returns false, one prompt reports it, and
        // the edit stays pending.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        viewer.Act("RotateRight"); // lossless for the JPEG, a re-encode for the PNG
        prompter.clear();
        EXPECT_FALSE(settle()) << name;
        EXPECT_EQ(fileBytes(path), original) << name;
        EXPECT_TRUE(viewer.Modified()) << name;
        EXPECT_EQ(viewer.Rotation(), 270) << name;
        EXPECT_EQ(prompter.prompts().size(), 1) << name;
        // Removing the file keeps the next name as the folder's only picture, since open() always
        // selects index 0.
        QFile::remove(path);
    }
}

TEST_F(ChangeSavingTest, BrightenIsLossyAndReencodesAtTheStoredLevel) {
    open("photo.jpg");
    viewer.ApplyGamma(1.2);
    EXPECT_FALSE(viewer.LosslessJpeg());
    EXPECT_FALSE(viewer.ContentKept());
    ASSERT_TRUE((ChangeSaving{&viewer, group, 1, 3, nullptr}.SettleChanges(true, true)));
    EXPECT_EQ(prompter.prompts().size(), 1); // asked, answered Yes
    int quality = 0, smoothing = -1;
    viewer.GetJpegOptions(quality, smoothing);
    // A lossy save leaves the viewer's JPEG options at quality 84 with smoothing 0.
    EXPECT_EQ(quality, 84);
    EXPECT_EQ(smoothing, 0);
}

} // namespace

// A crop whose corner falls on the JPEG's block grid is written losslessly, without asking
// under the policy that asks only for lossy saves; any other crop stays a lossy edit.
TEST_F(ChangeSavingTest, ACropOnTheBlockGridIsLosslessAndAnyOtherAsks) {
    using T = imaging::LosslessTransform;
    // Corners at (16,16) and, after a turn to 48×64, at (16,32) fall on the block grid, while
    // (3,5) does not. Each case rewrites photo.jpg fresh.
    struct Case {
        const char* name;
        bool turnFirst;
        QRect area;
        bool lossless;
    } cases[] = {
        {"OnGrid", false, QRect(16, 16, 32, 16), true},
        {"TurnedThenOnGrid", true, QRect(16, 32, 20, 15), true},
        {"OffGrid", false, QRect(3, 5, 20, 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open("photo.jpg");
        ASSERT_FALSE(viewer.Picture().empty());
        const std::vector<std::uint8_t> original = fileBytes(folder.file("photo.jpg"));
        if (c.turnFirst)
            viewer.Act("RotateRight");
        // The selection is in the picture as shown, so in the turned case it refers to the turned
        // 48×64 image.
        viewer.View->setSelection(c.area);
        viewer.Act("Crop");
        prompter.clear();
        ASSERT_TRUE(settle(1));
        // Under policy 1 a crop on the grid saves without asking, and one off the grid asks once.
        EXPECT_EQ(prompter.prompts().size(), c.lossless ? 0 : 1);
        const std::vector<std::uint8_t> saved = fileBytes(folder.file("photo.jpg"));
        const imaging::LosslessCrop crop{c.area.x(), c.area.y(), c.area.width(), c.area.height()};
        if (c.lossless) {
            std::vector<T> steps;
            if (c.turnFirst)
                steps.push_back(T::Rotate90);
            // The turn is applied before the crop, and the result must match the saved file byte
            // for byte.
            EXPECT_EQ(saved, imaging::transformJpeg(original, steps, crop));
        }
        const imaging::Image written = imaging::loadImage(folder.file("photo.jpg").toStdString());
        // Whether lossless or re-encoded, the written picture has exactly the selected size, and
        // the edit is settled.
        EXPECT_EQ(written.width(), c.area.width());
        EXPECT_EQ(written.height(), c.area.height());
        EXPECT_FALSE(viewer.Modified());
    }
}
