// The splash, the About box and the update reminder, on the real main window.

#include "AboutTest.h"

#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "settings/KvApplication.h"
#include "shell/TDAbout.h"
#include "shell/TDMain.h"
#include "text/TextHelpers.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace vistorn;

namespace vistorn::test {

// Slot that SetUp registers as the "https" handler, so each address the program hands to
// QDesktopServices is appended here as text instead of reaching a browser; the tests compare this
// list.
void OpenedUrls::open(const QUrl& url) {
    urls << url.toString();
}

} // namespace vistorn::test

namespace {

// Each test gets its own empty home folder and a fresh main window, so the update counters start
// from whatever the test writes into app.inf.
class AboutTest : public ::testing::Test {
protected:
    // The home must be set before start() builds the window. The handler is registered by slot
    // name, so OpenedUrls::open must stay a slot called "open".
    void SetUp() override {
        SetAppDir(home.path());
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
    }
    // Unregistering stops the process-wide handler from pointing at this fixture's OpenedUrls
    // after the fixture is destroyed.
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    // Counters as a run `days` days ago left them.
    void storeCounters(int days, int runs) {
        // Counts back from today's day number. For example, storeCounters(61, 9) writes
        // LastUpdateDate as today minus 61 and LastUpdateRuns as 9, in CRLF lines encoded as
        // Latin-1.
        const qint64 then = DayNumber(QDateTime::currentDateTime()) - days;
        home.write(QStringLiteral("app.inf"),
                   QStringLiteral("LastUpdateDate=%1\r\nLastUpdateRuns=%2\r\n")
                       .arg(then)
                       .arg(runs)
                       .toLatin1());
    }
    // The dialog and its timer are looked up by object name as children of the window, so they
    // live exactly as long as the window. The splash is already running when this returns.
    void start() {
        window = std::make_unique<TDMain>(); // after the home and its files are in place
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        about = window->findChild<TDAbout*>(QStringLiteral("DAbout"));
        ASSERT_NE(about, nullptr);
        timer = about->findChild<QTimer*>(QStringLiteral("CtrlSplash"));
        ASSERT_NE(timer, nullptr);
    }
    // Lets the running splash or About timer fire now rather than after its seconds.
    void letTimerFire() {
        // Restarting the same timer at 1 ms keeps its connection, so whatever its timeout does
        // (closing, counting a run, perhaps asking) happens at once. The check waits until the
        // dialog has hidden.
        ASSERT_TRUE(timer->isActive());
        timer->start(1);
        QTRY_VERIFY(!about->isVisible());
    }
    QWidget* okButton() const { return about->findChild<QPushButton*>(QStringLiteral("OKButton")); }
    QString counter(const char* key) const {
        return window->Application()->GetValue(QString::fromLatin1(key));
    }
    QString today() const { return QString::number(DayNumber(QDateTime::currentDateTime())); }
    void openAbout() {
        window->findChild<QAction*>(QStringLiteral("About1"))->trigger();
        QTRY_VERIFY(about->isVisible());
    }
    // QTRY_VERIFY returns with no value when it fails, so it runs inside a void lambda. On timeout
    // the result stays null, which callers catch with ASSERT_NE.
    QDialog* waitForQuestion() {
        QDialog* question = nullptr;
        [&] {
            QTRY_VERIFY((question = window->findChild<QDialog*>(QStringLiteral("DChoice"))) &&
                        question->isVisible());
        }();
        return question;
    }

    test::TempFolder home;
    test::OpenedUrls opened;
    test::RecordingPrompter prompter;
    std::unique_ptr<TDMain> window;
    TDAbout* about = nullptr;
    QTimer* timer = nullptr;
};

// With no app.inf the counters start empty. The splash's timeout records one run and today's date
// without showing the update question.
TEST_F(AboutTest, TheSplashShowsWithoutFocusAndAFirstRunCountsOneRunAndAsksNothing) {
    start();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->size(), QSize(479, 277));
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("Version"))->text(),
              QStringLiteral("Version 4.00"));
    EXPECT_FALSE(okButton()->isVisibleTo(about));
    EXPECT_EQ(timer->interval(), 3400);
    EXPECT_NE(QApplication::activeWindow(), about);
    letTimerFire();
    EXPECT_EQ(counter("LastUpdateRuns"), QStringLiteral("1"));
    EXPECT_EQ(counter("LastUpdateDate"), today());
    // The short wait lets a queued question appear if one were coming, so the null check that
    // follows means something.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(okButton()->isVisibleTo(about)); // for the About box from now on
}

// Sixty-one days and nine runs are past the reminder's threshold. "No Thanks" (B22) resets the
// runs to 1 and the date to today, and opens no address.
TEST_F(AboutTest, AfterSixtyOneDaysAndNineRunsTheSplashAsksAndNoThanksRestartsTheCounters) {
    storeCounters(61, 9);
    start();
    letTimerFire();
    QDialog* question = waitForQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Check for Updates"));
    EXPECT_TRUE(question->findChild<QLabel*>(QStringLiteral("LCaption"))
                    ->text()
                    .startsWith(QStringLiteral("Vistorn is an evolving program")));
    auto* noThanks = question->findChild<QPushButton*>(QStringLiteral("B22"));
    EXPECT_EQ(noThanks->text(), QStringLiteral("No Thanks"));
    noThanks->click();
    QTRY_VERIFY(!question->isVisible());
    EXPECT_EQ(counter("LastUpdateRuns"), QStringLiteral("1"));
    EXPECT_EQ(counter("LastUpdateDate"), today());
    EXPECT_TRUE(opened.urls.isEmpty());

    // The About box closing by itself counts a run; it stays 11 seconds and asks nothing now.
    openAbout();
    // The About box waits 11000 ms, against the splash's 3400.
    EXPECT_EQ(timer->interval(), 11000);
    EXPECT_TRUE(okButton()->isVisible());
    letTimerFire();
    // The About box's own timeout counts a run, so the count rises from 1 to 2. Because the
    // counters were just reset, no question follows.
    EXPECT_EQ(counter("LastUpdateRuns"), QStringLiteral("2"));
    QTest::qWait(50);
    EXPECT_FALSE(question->isVisible());
}

// "Check Updates" (B21) hands exactly one address, UpdatesPageAddress, to the desktop.
TEST_F(AboutTest, CheckUpdatesOpensTheUpdatesPage) {
    storeCounters(100, 20);
    start();
    letTimerFire();
    QDialog* question = waitForQuestion();
    ASSERT_NE(question, nullptr);
    question->findChild<QPushButton*>(QStringLiteral("B21"))->click();
    QTRY_COMPARE(opened.urls, QStringList{QString::fromLatin1(UpdatesPageAddress)});
}

// Closing with OK stops the timer before it fires, so the run count stays at the 1 left by the
// splash.
TEST_F(AboutTest, OkClosesTheAboutBoxWithoutCountingARun) {
    start();
    letTimerFire();
    openAbout();
    QTest::mouseClick(okButton(), Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(counter("LastUpdateRuns"), QStringLiteral("1"));
}

// Both menu items open the page straight away, with no question, so two identical entries are
// recorded.
TEST_F(AboutTest, BothCheckForUpdatesItemsOpenThePageAtOnce) {
    start();
    for (const char* name : {"MUpdates1", "MUpdates2"}) {
        QAction* item = window->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_TRUE(item->isEnabled()) << name;
        item->trigger();
    }
    const QString page = QString::fromLatin1(UpdatesPageAddress);
    QTRY_COMPARE(opened.urls, QStringList({page, page}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // no question first
}

// The About box takes the keyboard, unlike the splash: Enter or Esc closes it as OK does.
TEST_F(AboutTest, EnterOrEscClosesTheAboutBoxOnTheMainWindowsScreen) {
    start();
    EXPECT_EQ(about->screen(), window->screen());
    letTimerFire();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        window->activateWindow(); // the About item is chosen in the main window
        QTRY_COMPARE(QApplication::activeWindow(), window.get());
        openAbout();
        // Unlike the splash, the About box is shown with activation, so its OK button can take the
        // key.
        EXPECT_FALSE(about->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_EQ(about->focusWidget(), okButton());
        QTRY_COMPARE(QApplication::activeWindow(), about);
        QTest::keyClick(okButton(), key);
        EXPECT_FALSE(about->isVisible());
        EXPECT_FALSE(timer->isActive());
    }
    // None of the three keyed closings counts a run; only the splash's timeout did.
    EXPECT_EQ(counter("LastUpdateRuns"), QStringLiteral("1"));
}

} // namespace
