// The Show menu's sort orders through the main window: one order checked at a time, Reverse
// Order beside them, the choice kept in app.inf and the folder listed in it at the next start,
// and F6 stepping through the images in the order shown.

#include "MainWindowStart.h"
#include "TakenDateFixtures.h"
#include "TempFolder.h"
#include "platform/NativeNames.h"
#include "settings/KvApplication.h"
#include "shell/TDMain.h"
#include "show/KvImageShow.h"
#include "show/TDShowFull.h"
#include "thumbs/KvImageGroup.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace vistorn;

namespace {

// checkedOrder joins the names of every checked item, so two checked at once would show up as two
// names.
const char* const sortItems[] = {"MSortName", "MSortDateTaken", "MSortModified", "MSortSize",
                                 "MSortType"};

// Three photos whose names, dates taken and sizes each put them in another order.
const QStringList byName = {"a.jpg", "b.jpg", "c.jpg"};
// Taken in b 2021, c 2022, a 2023.
const QStringList byDateTaken = {"b.jpg", "c.jpg", "a.jpg"};
// makerNote pads each file, so c (1000) is smallest, then a (2000), then b (3000).
const QStringList bySize = {"c.jpg", "a.jpg", "b.jpg"};

class SortMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fixtures = imaging::testing;
        const struct {
            const char* name;
            const char* taken;
            std::size_t makerNote;
        } photos[] = {{"a.jpg", "2023:03:03 10:00:00", 2000},
                      {"b.jpg", "2021:01:01 10:00:00", 3000},
                      {"c.jpg", "2022:02:02 10:00:00", 1000}};
        // Each photo gets Exif holding its date taken and its padding.
        for (const auto& photo : photos)
            fixtures::savePictureWithExif(
                platform::nativePath(pictures.file(QString::fromLatin1(photo.name))),
                fixtures::exifTaken(photo.taken, photo.makerNote));
    }
    // extraSettings goes into app.inf through the helper, for example
    // "SortOrder=Size\r\nSortReverse=1\r\n".
    void startUp(const QByteArray& extraSettings = {}) {
        test::UseHomeWithShippedSettings(home, pictures.path(), extraSettings);
        startAgain();
    }
    // Keeps the existing home, so the new window reads whatever the last window stored.
    void startAgain() {
        window = std::make_unique<TDMain>();
        test::StartUp(*window);
    }
    // Waits until the window is hidden before destroying it. The tests read SortOrder and
    // SortReverse from app.inf right after this.
    void closeFully() {
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
        window.reset();
    }
    QAction* action(const char* name) const {
        return window->findChild<QAction*>(QString::fromLatin1(name));
    }
    // The sort item checked now, and whether Reverse Order is.
    QString checkedOrder() const {
        QString checked;
        for (const char* name : sortItems)
            if (action(name)->isChecked())
                checked += QString::fromLatin1(name);
        // For example, Size with Reverse checked gives "MSortSize+Reverse".
        return checked + (action("MSortReverse")->isChecked() ? "+Reverse" : "");
    }
    QStringList listed() {
        KvImageGroup* group = window->Group();
        // A sort still running after 10 s fails the test, but the current names are returned
        // anyway.
        EXPECT_TRUE(QTest::qWaitFor([group] { return !group->Sorting(); }, 10000));
        return group->Names;
    }
    QString setting(const char* key) const {
        // A fresh KvApplication reads app.inf from disk, so it sees what the closed window wrote.
        KvApplication settings(nullptr);
        return settings.GetValue(QString::fromLatin1(key));
    }

    test::TempFolder home;
    test::TempFolder pictures;
    std::unique_ptr<TDMain> window;
};

TEST_F(SortMenuTest, TheShowMenuEndsWithTheOrdersByNameUntilAnotherIsChosen) {
    startUp();
    QList<QAction*> show;
    for (QAction* top : window->menuBar()->actions())
        if (top->text() == QLatin1String("&Show"))
            show = top->menu()->actions();
    ASSERT_GE(show.size(), 7);
    QStringList last;
    // Walks the last seven actions: the separator N11 followed by the six sort actions.
    for (qsizetype i = show.size() - 7; i < show.size(); ++i)
        last << show.at(i)->objectName();
    EXPECT_EQ(last, QStringList({"N11", "MSortName", "MSortDateTaken", "MSortModified", "MSortSize",
                                 "MSortType", "MSortReverse"}));
    EXPECT_EQ(action("MSortDateTaken")->text(), "Sort by Date &Taken");
    EXPECT_EQ(action("MSortReverse")->text(), "&Reverse Order");
    for (const char* name : sortItems)
        EXPECT_TRUE(action(name)->isCheckable() && action(name)->isEnabled()) << name;
    EXPECT_EQ(checkedOrder(), "MSortName");
    EXPECT_EQ(listed(), byName);

    action("MSortSize")->trigger();
    EXPECT_EQ(checkedOrder(), "MSortSize"); // one at a time
    EXPECT_EQ(listed(), bySize);
    action("MSortReverse")->trigger();
    EXPECT_EQ(checkedOrder(), "MSortSize+Reverse");
    // bySize reversed: b (largest), a, c.
    EXPECT_EQ(listed(), QStringList({"b.jpg", "a.jpg", "c.jpg"}));
}

TEST_F(SortMenuTest, TheChoiceIsKeptInTheSettingsForTheNextStart) {
    startUp();
    action("MSortDateTaken")->trigger();
    action("MSortReverse")->trigger();
    // byDateTaken reversed: a, c, b.
    EXPECT_EQ(listed(), QStringList({"a.jpg", "c.jpg", "b.jpg"}));
    closeFully();
    EXPECT_EQ(setting("SortOrder"), "DateTaken");
    EXPECT_EQ(setting("SortReverse"), "1");

    startAgain();
    EXPECT_EQ(checkedOrder(), "MSortDateTaken+Reverse");
    EXPECT_EQ(window->Group()->Order(), SortOrder::DateTaken);
    EXPECT_EQ(listed(), QStringList({"a.jpg", "c.jpg", "b.jpg"}));
    action("MSortModified")->trigger();
    // Turns Reverse back off, so it is stored as 0.
    action("MSortReverse")->trigger();
    closeFully();
    EXPECT_EQ(setting("SortOrder"), "Modified");
    EXPECT_EQ(setting("SortReverse"), "0");
}

TEST_F(SortMenuTest, AStoredOrderListsTheFolderAndAnUnknownOneIsByName) {
    startUp("SortOrder=Size\r\nSortReverse=1\r\n");
    EXPECT_EQ(checkedOrder(), "MSortSize+Reverse");
    EXPECT_EQ(listed(), QStringList({"b.jpg", "a.jpg", "c.jpg"}));
    closeFully();
    // An unknown order name falls back to sorting by name, with Name checked.
    startUp("SortOrder=Largest\r\n");
    EXPECT_EQ(checkedOrder(), "MSortName");
    EXPECT_EQ(listed(), byName);
}

TEST_F(SortMenuTest, F6AndTheFullScreenShowStepThroughTheImagesInTheOrderShown) {
    startUp("SortOrder=DateTaken\r\n");
    ASSERT_EQ(listed(), byDateTaken);
    // The first image by name was shown while the dates were read, and stays shown.
    EXPECT_EQ(window->Group()->CurrentFile, pictures.file("a.jpg"));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QStringList shown;
    for (int i = 0; i < 3; ++i) {
        // F6 starts from a.jpg, which is last by date taken, so it wraps round to b.jpg, then
        // c.jpg, then back to a.jpg.
        QTest::keyClick(window.get(), Qt::Key_F6);
        shown << QFileInfo(window->Group()->CurrentFile).fileName();
    }
    EXPECT_EQ(shown, QStringList({"b.jpg", "c.jpg", "a.jpg"})); // from a.jpg, last, round

    window->findChild<QToolButton*>("BFullScreen")->click();
    QTRY_VERIFY(window->ShowFull()->isVisible());
    const KvImageShow* full = window->ShowFull()->Show();
    QStringList slides;
    for (const QString& path : full->Paths)
        slides << QFileInfo(path).fileName();
    EXPECT_EQ(slides, byDateTaken);
    // Index 2 in byDateTaken is a.jpg, the image that was on screen.
    EXPECT_EQ(full->CurrentIndex, 2); // a.jpg, the image shown
    window->ShowFull()->close();
    QTRY_VERIFY(!window->ShowFull()->isVisible());
}

} // namespace
