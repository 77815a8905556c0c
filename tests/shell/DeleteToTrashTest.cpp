// Delete through the main window: the Options menu's switch to the Trash, its questions,
// Shift+Delete for good, and a Trash that refuses the file. The Trash is the test's own.

#include "MainWindowStart.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "TrashHome.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "settings/KvApplication.h"
#include "shell/TDMain.h"
#include "thumbs/KvImageGroup.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace vistorn;

namespace {

// Compared whole against the recorded prompt texts, so any change in wording fails the tests.
const QString trashQuestion =
    QStringLiteral("Are you sure you want to move the current image file to the Trash?");
// Also chosen by the refusing-trash test as the one question to answer No.
const QString deleteQuestion =
    QStringLiteral("Are you sure you want to delete the current image file?");

// Members are destroyed in reverse order, so the window goes before the prompter and the folders
// it uses, and the test's Trash outlives them all.
class DeleteToTrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // grey += 60 before each fill gives 90, 150 and 210, so the three pictures differ in their
        // bytes.
        int grey = 30;
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            imaging::Image image(64, 48, 3);
            std::fill(image.data(), image.data() + image.byteCount(), std::uint8_t(grey += 60));
            imaging::saveImage(image, pictures.file(QString::fromLatin1(name)).toStdString());
        }
    }
    // extraSettings are whole app.inf lines such as "DeleteToTrash=1\r\n", added to the shipped
    // settings before the window starts.
    void startUp(const QByteArray& extraSettings = {}) {
        test::UseHomeWithShippedSettings(home, pictures.path(), extraSettings);
        startAgain();
    }
    // A new run over the settings the last one left.
    void startAgain() {
        window = std::make_unique<TDMain>();
        test::StartUp(*window);
        ASSERT_EQ(window->Group()->CurrentIndex, 0);
    }
    // The switch test reads the settings only after this, so the stored value has to be written by
    // the close itself.
    void closeFully() {
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
        window.reset();
    }
    QAction* action(const char* name) const {
        return window->findChild<QAction*>(QString::fromLatin1(name));
    }
    // Matches the caption with its ampersand; when nothing matches the empty list makes indexOf
    // give -1, so the caller's assertion fails instead of reading out of range.
    QList<QAction*> menu(const char* caption) const {
        for (QAction* top : window->menuBar()->actions())
            if (top->text() == QLatin1String(caption) && top->menu())
                return top->menu()->actions();
        return {};
    }
    // The Delete key, and Shift+Delete, as pressed in the active window.
    void press(Qt::KeyboardModifiers modifiers) {
        // Key clicks go to the active window's focus, so the window is activated and waited for
        // before Delete is sent.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_Delete, modifiers);
    }
    QString setting(const char* key) const {
        // A fresh KvApplication reads the stored file, not the running window's values.
        KvApplication settings(nullptr);
        return settings.GetValue(QString::fromLatin1(key));
    }

    test::TrashHome trashHome;
    test::TempFolder home;
    test::TempFolder pictures;
    // Every question is answered Yes unless a test sets answer.button.
    test::RecordingPrompter prompter{QMessageBox::Yes};
    std::unique_ptr<TDMain> window;
};

TEST_F(DeleteToTrashTest, TheSwitchIsOffUntilTurnedOnAndKeepsItsStateInTheSettings) {
    startUp();
    QAction* item = action("MDeleteToTrash");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().remove('&'), "Move Deleted Images to Trash");
    EXPECT_TRUE(item->isCheckable() && item->isEnabled());
    EXPECT_FALSE(item->isChecked());
    // The switch must sit between MCameraThumbnails and N3; at >= 1 makes sure there is an item
    // before it.
    const QList<QAction*> options = menu("&Options");
    const qsizetype at = options.indexOf(item);
    ASSERT_GE(at, 1);
    EXPECT_EQ(options.at(at - 1)->objectName(), "MCameraThumbnails");
    EXPECT_EQ(options.at(at + 1)->objectName(), "N3");
    EXPECT_EQ(action("MDelete")->shortcut(), QKeySequence(Qt::Key_Delete));

    item->setChecked(true);
    prompter.answer.button = QMessageBox::No;
    // Answered No, nothing goes; the Trash question alone shows the switch acted within this run,
    // before any restart.
    press(Qt::NoModifier); // at once, in this run
    EXPECT_EQ(prompter.texts(), QStringList({trashQuestion}));
    closeFully();
    EXPECT_EQ(setting("DeleteToTrash"), "1");
    startAgain();
    EXPECT_TRUE(action("MDeleteToTrash")->isChecked());
    action("MDeleteToTrash")->setChecked(false);
    closeFully();
    EXPECT_EQ(setting("DeleteToTrash"), "0");
    startAgain();
    EXPECT_FALSE(action("MDeleteToTrash")->isChecked());
}

TEST_F(DeleteToTrashTest, WithTheSwitchOnDeleteAsksAboutTheTrashAndTheImageCanComeBack) {
    startUp("DeleteToTrash=1\r\n");
    const QByteArray bytes = pictures.read("a.png");
    prompter.answer.button = QMessageBox::No;
    window->findChild<QToolButton*>("BDelete")->click();
    EXPECT_EQ(prompter.texts(), QStringList({trashQuestion}));
    EXPECT_EQ(prompter.titles(), QStringList({"Delete Image"}));
    EXPECT_TRUE(QFileInfo::exists(pictures.file("a.png")));

    prompter.clear();
    prompter.answer.button = QMessageBox::Yes;
    press(Qt::NoModifier);
    EXPECT_EQ(prompter.texts(), QStringList({trashQuestion}));
    EXPECT_FALSE(QFileInfo::exists(pictures.file("a.png")));
    // The Trash holds the file and one info entry for it.
    EXPECT_EQ(trashHome.files().size(), 1);
    EXPECT_EQ(trashHome.infos().size(), 1);
    EXPECT_EQ(window->Group()->Names, QStringList({"b.png", "c.png"}));
    ASSERT_TRUE(window->Group()->CanUndoDelete());

    // Undo restores the same bytes under the old name, puts it first in the list again and makes
    // it current.
    ASSERT_TRUE(window->Group()->UndoDelete());
    EXPECT_EQ(pictures.read("a.png"), bytes);
    EXPECT_EQ(window->Group()->Names, QStringList({"a.png", "b.png", "c.png"}));
    EXPECT_EQ(window->Group()->CurrentFile, pictures.file("a.png"));
    EXPECT_TRUE(trashHome.files().isEmpty());
}

// what names the instance, settings are extra app.inf lines, shift says whether Shift is held.
struct ForGoodCase {
    const char* what;
    const char* settings;
    bool shift;
};

class DeleteForGoodTest : public DeleteToTrashTest,
                          public ::testing::WithParamInterface<ForGoodCase> {};

// Off, Delete deletes for good as it always did; Shift+Delete does so whatever the switch.
TEST_P(DeleteForGoodTest, AsksTheOriginalQuestionAndLeavesNothingInTheTrash) {
    startUp(GetParam().settings);
    press(GetParam().shift ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(prompter.texts(), QStringList({deleteQuestion}));
    EXPECT_FALSE(QFileInfo::exists(pictures.file("a.png")));
    EXPECT_TRUE(trashHome.files().isEmpty());
    EXPECT_EQ(window->Group()->Names, QStringList({"b.png", "c.png"}));
    // A delete for good gives nothing to undo.
    EXPECT_FALSE(window->Group()->CanUndoDelete());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteForGoodTest,
    ::testing::Values(ForGoodCase{"SwitchOff", "", false}, ForGoodCase{"ShiftSwitchOff", "", true},
                      ForGoodCase{"ShiftSwitchOn", "DeleteToTrash=1\r\n", true}),
    [](const auto& tested) { return std::string(tested.param.what); });

TEST_F(DeleteToTrashTest, AShiftDeleteAfterATrashedImageLeavesNothingToUndo) {
    startUp("DeleteToTrash=1\r\n");
    press(Qt::NoModifier);
    ASSERT_TRUE(window->Group()->CanUndoDelete());
    // After a.png goes to the Trash, b.png is current, so Shift+Delete removes b.png for good and
    // drops the undo for a.png, which stays in the Trash.
    press(Qt::ShiftModifier);
    EXPECT_EQ(prompter.texts(), QStringList({trashQuestion, deleteQuestion}));
    EXPECT_FALSE(window->Group()->CanUndoDelete());
    EXPECT_EQ(trashHome.files().size(), 1);
    EXPECT_EQ(window->Group()->Names, QStringList({"c.png"}));
}

// A refused trash tells why and asks the original question; No keeps the file and its edit.
TEST_F(DeleteToTrashTest, ARefusingTrashFallsBackToTheQuestionOfADeleteForGood) {
    test::WorkingFolder working; // where Qt 6.4 would put the file instead
    // From here the test's Trash refuses every file.
    trashHome.block();
    startUp("DeleteToTrash=1\r\n");
    test::WaitForFirstImage(*window);
    window->findChild<QToolButton*>("BRotateRight")->click();
    ASSERT_TRUE(window->Viewer()->Modified());
    const QByteArray bytes = pictures.read("a.png");
    QStringList asked;
    // Yes to the Trash, then No to deleting for good.
    platform::Prompter::setAnswerer([&asked](const platform::Prompt& prompt) {
        asked << prompt.text;
        return platform::PromptAnswer{
            prompt.text == deleteQuestion ? QMessageBox::No : QMessageBox::Yes, {}};
    });
    window->findChild<QToolButton*>("BDelete")->click();
    // Three texts: the Trash question, why the move failed, then the question of a delete for
    // good.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked.at(0), trashQuestion);
    EXPECT_TRUE(asked.at(1).startsWith("\"a.png\" could not be moved to the Trash"))
        << asked.at(1).toStdString();
    EXPECT_EQ(asked.at(2), deleteQuestion);
    EXPECT_EQ(pictures.read("a.png"), bytes);
    EXPECT_TRUE(window->Viewer()->Modified());
    EXPECT_EQ(window->Group()->CurrentFile, pictures.file("a.png"));
    EXPECT_FALSE(window->Group()->CanUndoDelete());
    // The refused file was not placed in the working folder either.
    EXPECT_TRUE(working.entries().isEmpty());

    // Second round: after the same refusal a Yes to deleting for good removes the file, still
    // leaving nothing to undo.
    platform::Prompter::setAnswerer([](const platform::Prompt&) {
        return platform::PromptAnswer{QMessageBox::Yes, {}}; // Yes throughout
    });
    window->findChild<QToolButton*>("BDelete")->click();
    EXPECT_FALSE(QFileInfo::exists(pictures.file("a.png")));
    EXPECT_EQ(window->Group()->Names, QStringList({"b.png", "c.png"}));
    EXPECT_FALSE(window->Group()->CanUndoDelete());
}

} // namespace
