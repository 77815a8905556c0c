/*
 * Exercises KvApplication, whose constructor reads app.inf from the folder SetAppDir names and
 * which looks keys up without regard to case. On Save it writes the file back with CRLF line
 * endings, keeping every line it does not own. It also stores a window's normal geometry and a
 * pair of update-reminder counters. Read and write failures show up in LastError, and a failed
 * Save leaves the existing file untouched.
 */
#include "settings/KvApplication.h"

#include "FifoBait.h"
#include "TempFolder.h"
#include "text/TextHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

class KvApplicationTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder as the settings home, so app.inf is absent unless the test
    // writes it.
    void SetUp() override { SetAppDir(home.path()); }
    void writeSettings(const QByteArray& content) { home.write("app.inf", content); }
    QByteArray settingsOnDisk() const { return home.read("app.inf"); }

    test::TempFolder home;
};

TEST_F(KvApplicationTest, KeysMatchWithoutCaseAndTheFirstLineWins) {
    // The later spelling of the key is ignored, and only the first = splits a line, so the value
    // keeps its own = signs.
    writeSettings("delay=7\r\nDELAY=9\r\nDir=/a=b/\r\n");
    KvApplication settings(nullptr);
    EXPECT_EQ(settings.GetInt("Delay"), 7);
    EXPECT_EQ(settings.GetValue("dir"), QStringLiteral("/a=b/"));
    EXPECT_TRUE(settings.HasKey("DeLaY"));
    EXPECT_FALSE(settings.HasKey("Font"));
    EXPECT_EQ(settings.GetValue("Font"), QString());
}

TEST_F(KvApplicationTest, UnreadableNumbersReadAsZero) {
    writeSettings("ThumbW=big\r\nThumbH=\r\nDelay=$A\r\n");
    KvApplication settings(nullptr);
    EXPECT_EQ(settings.GetInt("ThumbW"), 0);
    EXPECT_EQ(settings.GetInt("ThumbH"), 0);
    EXPECT_EQ(settings.GetInt("Missing"), 0);
    // $A is parsed to 10 rather than rejected, unlike "big" and an empty value.
    EXPECT_EQ(settings.GetInt("Delay"), 10);
}

TEST_F(KvApplicationTest, SetValueChangesInPlaceAppendsOrRemoves) {
    writeSettings("Dir=/old/\nplain line\nDelay=5\n");
    KvApplication settings(nullptr);
    // Traced: Dir keeps its spelling and place with the new value, and the plain line stays.
    // Delay, set to an empty value, is dropped. ThumbW and Font are new, so they are appended, and
    // Font is written even though it is empty.
    settings.SetValue("DIR", "/new/");
    settings.SetInt("ThumbW", 160);
    settings.SetValue("Delay", "");
    settings.SetValue("Font", "");
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(settingsOnDisk(), QByteArray("Dir=/new/\r\nplain line\r\nThumbW=160\r\nFont=\r\n"));
}

TEST_F(KvApplicationTest, KeepsEveryByteItDoesNotOwn) {
    const char raw[] = "\x00\xff\xfe binary \x80\x81=\xc3\x28";
    // sizeof counts the terminating zero, hence the - 1; the length constructor keeps the embedded
    // zero byte.
    const QByteArray junk(raw, sizeof raw - 1);
    const QByteArray longLine = "Comment=" + QByteArray(200000, 'x');
    writeSettings(junk + "\n" + longLine + "\r\nno equals here\r\n\r\nDelay=5\r\n");
    KvApplication settings(nullptr);
    settings.SetInt("Delay", 8);
    ASSERT_TRUE(settings.Save());
    // Only the bare LF becomes CRLF; the odd bytes, the 200000-character line and the blank line
    // come back as they were.
    EXPECT_EQ(settingsOnDisk(), junk + "\r\n" + longLine + "\r\nno equals here\r\n\r\nDelay=8\r\n");
}

TEST_F(KvApplicationTest, NoFileStartsEmptyAndSaveCreatesIt) {
    KvApplication settings(nullptr);
    EXPECT_FALSE(settings.HasKey("Dir"));
    settings.SetValue("Dir", "/pictures/");
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(settingsOnDisk(), QByteArray("Dir=/pictures/\r\n"));
}

TEST_F(KvApplicationTest, SaveKeepsTheFilePermissions) {
    writeSettings("Delay=5\r\n");
    QFile::setPermissions(home.file("app.inf"), QFile::ReadOwner | QFile::WriteOwner);
    KvApplication settings(nullptr);
    ASSERT_TRUE(settings.Save());
    // Masks in the owner, group and other bits and leaves out the 0x0700 user bits, which Qt sets
    // for the current user.
    const int ownerGroupOther = 0x7077;
    EXPECT_EQ(QFile::permissions(home.file("app.inf")) & ownerGroupOther,
              QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(KvApplicationTest, ARunWithoutCountersStartsThemAndIsNotDue) {
    KvApplication settings(nullptr);
    const QDateTime now(QDate(2026, 12, 12), QTime(9, 0));
    EXPECT_FALSE(settings.UpdateDue(60, 8, now));
    EXPECT_EQ(settings.GetInt("LastUpdateDate"), DayNumber(now));
    EXPECT_EQ(settings.GetInt("LastUpdateRuns"), 1);
}

// A reminder case gives how many days before today LastUpdateDate lies and the stored run count,
// then whether UpdateDue(60, 8) fires and the counters it leaves.
struct ReminderCase {
    int daysAgo;
    int runs;
    bool due;
    int runsAfter;
    int daysAgoAfter;
};

class UpdateDueTest : public KvApplicationTest,
                      public ::testing::WithParamInterface<ReminderCase> {};

TEST_P(UpdateDueTest, DueAfterEnoughDaysAndRuns) {
    const ReminderCase& c = GetParam();
    const QDateTime now(QDate(2026, 12, 12), QTime(10, 0));
    const qint64 today = DayNumber(now);
    writeSettings(QStringLiteral("LastUpdateDate=%1\r\nLastUpdateRuns=%2\r\n")
                      .arg(today - c.daysAgo)
                      .arg(c.runs)
                      .toUtf8());
    KvApplication settings(nullptr);
    EXPECT_EQ(settings.UpdateDue(60, 8, now), c.due);
    EXPECT_EQ(settings.GetInt("LastUpdateRuns"), c.runsAfter);
    EXPECT_EQ(settings.GetInt("LastUpdateDate"), today - c.daysAgoAfter);
}

// Traced: 61 days and 9 runs pass both limits, so it fires and restarts at today with 1 run. 60
// days or 8 runs fall short, so only the run count grows. A negative count restarts at 1, and a
// date in the future is moved to today.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateDueTest,
                         ::testing::Values(ReminderCase{61, 9, true, 1, 0},
                                           ReminderCase{60, 9, false, 10, 60},
                                           ReminderCase{61, 8, false, 9, 61},
                                           ReminderCase{61, -4, false, 1, 61},
                                           ReminderCase{-3, 50, false, 51, 0}));

TEST(DayNumber, CountsFromTheEndOf1899AndRoundsTheAfternoonUp) {
    EXPECT_EQ(DayNumber(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0);
    EXPECT_EQ(DayNumber(QDateTime(QDate(2000, 1, 1), QTime(11, 59))), 36526);
    EXPECT_EQ(DayNumber(QDateTime(QDate(2000, 1, 1), QTime(13, 0))), 36527);
    // Noon is exactly half a day, which rounds to the even day number; 13:00 is past half and
    // rounds up.
    EXPECT_EQ(DayNumber(QDateTime(QDate(2000, 1, 1), QTime(12, 0))), 36526); // half to even
}

TEST_F(KvApplicationTest, StoresTheWindowOnlyInItsNormalState) {
    writeSettings("WindowLeft=4\r\nWindowTop=4\r\nWindowWidth=997\r\nWindowHeight=745\r\n");
    QWidget window;
    KvApplication settings(&window);
    // Load applies the stored rectangle to the frame geometry, not to the client area.
    settings.Load();
    EXPECT_EQ(window.frameGeometry(), QRect(4, 4, 997, 745));

    window.setGeometry(50, 60, 300, 200);
    window.setWindowState(Qt::WindowMaximized);
    // A maximized window's geometry is not stored, so the values loaded earlier are written back
    // unchanged.
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(settingsOnDisk(),
              QByteArray("WindowLeft=4\r\nWindowTop=4\r\nWindowWidth=997\r\nWindowHeight=745\r\n"));

    window.setWindowState(Qt::WindowNoState);
    window.setGeometry(50, 60, 300, 200);
    // The frame includes any decorations, so the expected keys come from frameGeometry rather than
    // from the rectangle passed in.
    const QRect frame = window.frameGeometry();
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(settingsOnDisk(), QStringLiteral("WindowLeft=%1\r\nWindowTop=%2\r\nWindowWidth=%3\r\n"
                                               "WindowHeight=%4\r\n")
                                    .arg(frame.x())
                                    .arg(frame.y())
                                    .arg(frame.width())
                                    .arg(frame.height())
                                    .toUtf8());
}

TEST_F(KvApplicationTest, LoadWithoutWindowWidthLeavesTheWindowAlone) {
    writeSettings("WindowLeft=4\r\nWindowTop=4\r\n");
    QWidget window;
    window.setGeometry(10, 20, 300, 200);
    KvApplication settings(&window);
    settings.Load();
    EXPECT_EQ(window.geometry(), QRect(10, 20, 300, 200));
}

TEST_F(KvApplicationTest, AReadOnlyFolderReportsTheFailureAndKeepsTheFile) {
    writeSettings("Delay=5\r\n");
    // Without write access to the folder, nothing can be created or replaced in it; read and
    // search access remain.
    QFile::setPermissions(home.path(),
                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // The return codes tell which step failed: 1 if Save succeeded, 2 if the error text does not
    // name app.inf.
    const int outcome = test::RunWithoutPrivileges([] {
        KvApplication settings(nullptr);
        settings.SetInt("Delay", 9);
        if (settings.Save())
            return 1;
        return settings.LastError().contains("app.inf") ? 0 : 2;
    });
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(settingsOnDisk(), QByteArray("Delay=5\r\n"));
}

TEST_F(KvApplicationTest, AnUnreadableFileIsReportedAndNeverReplaced) {
    writeSettings("Delay=5\r\nSecret=keep me\r\n");
    // The file is write-only and the folder is open to all, so a Save could replace it; the test
    // expects it not to after the load failed.
    QFile::setPermissions(home.file("app.inf"), QFile::WriteOwner | QFile::WriteOther);
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    const int outcome = test::RunWithoutPrivileges([] {
        KvApplication settings(nullptr);
        if (settings.LastError().isEmpty() || settings.HasKey("Delay"))
            return 1;
        settings.SetInt("Delay", 9);
        return settings.Save() ? 2 : 0;
    });
    QFile::setPermissions(home.file("app.inf"), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(settingsOnDisk(), QByteArray("Delay=5\r\nSecret=keep me\r\n"));
}

// Reaching the assertions at all shows that the FIFO was never waited on.
TEST_F(KvApplicationTest, AFifoNamedAppInfStartsWithDefaultsAndIsNeverReplaced) {
    const test::FifoBait fifo(home.file("app.inf"), "Delay=5\r\n");
    ASSERT_TRUE(fifo.made());
    KvApplication settings(nullptr);
    EXPECT_FALSE(settings.HasKey("Delay"));
    EXPECT_TRUE(settings.LastError().contains("app.inf"));
    settings.SetInt("Delay", 9);
    EXPECT_FALSE(settings.Save());
    // A regular file here would mean Save put its own file in place of the FIFO.
    EXPECT_FALSE(QFileInfo(home.file("app.inf")).isFile()) << "the FIFO was replaced";
}

} // namespace
