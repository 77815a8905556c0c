// Smaller details of the main window: how the navigator's parts look, what a folder change
// does to a playing show, and which appearance changes keep the thumbnail cache.

#include "DialogScript.h"
#include "MainWindowStart.h"
#include "RecordingPrompter.h"
#include "SolidImages.h"
#include "TempFolder.h"
#include "imaging/Imaging.h"
#include "shell/TDMain.h"
#include "shell/TDSettings.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/FolderTree.h"
#include "widgets/PlacesDropdown.h"
#include "widgets/ThumbStrip.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace vistorn;

namespace {

// A single colour lets the tests find a thumbnail by its pixels.
void writePicture(const QString& path, const QColor& color) {
    imaging::saveImage(test::solid(64, 48, color), path.toStdString());
}

// The shipped settings with a white navigator, so black lines show against it.
class DesignDetails : public ::testing::Test {
protected:
    // The key is the text of replaced up to and including '=', and the line's text from that key
    // to the next '\r' is swapped for replaced; "ThumbQuality=1" thus resets the ThumbQuality line
    // whatever its shipped value.
    void start(const QByteArray& replaced = "BackgroundColor=16777215") {
        test::UseHomeWithShippedSettings(home, pictures.path());
        QByteArray settings = home.read(QStringLiteral("app.inf"));
        const QByteArray key = replaced.left(replaced.indexOf('=') + 1);
        const qsizetype at = settings.indexOf(key);
        ASSERT_GE(at, 0) << key.constData();
        settings.replace(at, settings.indexOf('\r', at) - at, replaced);
        home.write(QStringLiteral("app.inf"), settings);
        window = std::make_unique<TDMain>(); // after the home and its files are in place
        test::StartUp(*window);
    }
    // A missing child fails the test but is still returned as null, so callers that go on using it
    // will crash.
    template <typename T> T* child(const char* name) const {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    test::TempFolder home;
    test::TempFolder pictures;
    test::RecordingPrompter prompter;
    std::unique_ptr<TDMain> window;
};

TEST_F(DesignDetails, TheStripDrawsABlackLineAroundEachThumbnail) {
    writePicture(pictures.file(QStringLiteral("a.png")), Qt::red);
    start();
    auto* strip = child<widgets::ThumbStrip>("CtrlThumbs");
    const auto isRed = [](QRgb pixel) { return test::near(QColor(pixel), Qt::red); };
    QImage shot;
    const QPoint middle = strip->itemRect(0).center();
    // Thumbnails are drawn later, so the viewport is grabbed again until the middle of the first
    // item is red, for up to 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shot = strip->viewport()->grab().toImage();
            return isRed(shot.pixel(middle));
        },
        10000));
    // From the middle outwards to the picture's edges, then one pixel on: the line.
    int left = middle.x(), right = middle.x(), top = middle.y(), bottom = middle.y();
    // Each walk stops at the first pixel that is not red; that pixel must be the black line.
    while (isRed(shot.pixel(left - 1, middle.y())))
        --left;
    while (isRed(shot.pixel(right + 1, middle.y())))
        ++right;
    while (isRed(shot.pixel(middle.x(), top - 1)))
        --top;
    while (isRed(shot.pixel(middle.x(), bottom + 1)))
        ++bottom;
    for (const QPoint& edge : {QPoint(left - 1, middle.y()), QPoint(right + 1, middle.y()),
                               QPoint(middle.x(), top - 1), QPoint(middle.x(), bottom + 1)}) {
        SCOPED_TRACE(testing::Message() << edge.x() << "," << edge.y());
        EXPECT_EQ(QColor(shot.pixel(edge)), QColor(Qt::black));
    }
    // right - left + 2 is the distance between the left and right black pixels; 60 or more shows
    // the red run is the picture.
    EXPECT_GE(right - left + 2, 60); // the picture itself, not a stray red pixel
}

TEST_F(DesignDetails, ThePlacesDropDownIs22HighWithRowsOf16UnlessItsFontNeedsMore) {
    struct Case {
        const char* font; // app.inf's Font line
        bool fits;        // the font's lines fit the heights
    };
    for (const Case& c :
         {Case{"Font=Comic Sans MS++8+16777215+", true}, Case{"Font=DejaVu Sans+B+16+0+", false}}) {
        SCOPED_TRACE(c.font);
        start(c.font);
        auto* places = child<widgets::PlacesDropdown>("CtrlDirDropdown");
        ASSERT_GT(places->count(), 0);
        // The expected sizes follow the font's line height: a line of 19 gives a drop-down 25 high
        // and rows of 19; a line of 14 gives 22 and 16.
        const int line = places->fontMetrics().height();
        // Checks that each case really lands on its own side of the 22-pixel limit.
        EXPECT_EQ(line + 6 <= 22, c.fits);
        EXPECT_EQ(places->height(), std::max(22, line + 6));
        EXPECT_EQ(places->view()->sizeHintForRow(0), std::max(16, line));
        EXPECT_EQ(places->maxVisibleItems(), 12);
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
        window.reset();
        // Deleting the closed window's objects now means none is left over when the next case
        // starts a new window on the same home.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(DesignDetails, AnotherFolderStopsThePlayingShowAndShowsItStopped) {
    writePicture(pictures.file(QStringLiteral("a.png")), Qt::red);
    writePicture(pictures.file(QStringLiteral("b.png")), Qt::blue);
    test::TempFolder other;
    writePicture(other.file(QStringLiteral("c.png")), Qt::green);
    start();
    auto* play = child<QToolButton>("BPlay");
    auto* playItem = child<QAction>("MPlay");
    auto* tree = child<widgets::FolderTree>("CtrlDir");
    // Started by the button, then by the menu item; each time the navigator moves on.
    const std::pair<const char*, std::function<void()>> starts[] = {
        {"BPlay", [&] { play->click(); }}, {"MPlay", [&] { playItem->trigger(); }}};
    // The first change goes to the other folder and the second back to the pictures, so each
    // selection is a real change.
    const test::TempFolder* folders[] = {&other, &pictures};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(starts[i].first);
        ASSERT_FALSE(window->Group()->Playing());
        starts[i].second();
        ASSERT_TRUE(window->Group()->Playing());
        ASSERT_TRUE(play->isChecked());
        ASSERT_TRUE(playItem->isChecked());

        // Choosing a folder in the tree loads it; the show must stop, both button and menu item
        // must uncheck, and the first image is current.
        ASSERT_TRUE(tree->selectPath(folders[i]->path()));
        EXPECT_EQ(window->Group()->Folder, folders[i]->path());
        EXPECT_FALSE(window->Group()->Playing());
        EXPECT_FALSE(play->isChecked());
        EXPECT_FALSE(playItem->isChecked());
        EXPECT_EQ(window->Group()->CurrentIndex, 0);
    }
}

// A thumbnail setting changed by a command: the folder is listed again (a picture added
// meanwhile appears) and the cache is cleared only when the thumbnails would look different.
struct CacheCase {
    const char* name;
    // Passed to start, which swaps in this line in place of the shipped one with the same key.
    QByteArray settings; // the line of app.inf the run starts with
    const char* dialog;
    std::function<void(QWidget*)> answer;
    const char* command;
    // Whether the cache marker is still there after the command.
    bool cacheKept;
};

class AppearanceAndCache : public DesignDetails, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(AppearanceAndCache, ReopensTheFolderAndClearsTheCacheOnlyForNewThumbnails) {
    const CacheCase& c = GetParam();
    writePicture(pictures.file(QStringLiteral("a.png")), Qt::red);
    start(c.settings);
    // Waits until the thumbnails are filled, so the marker is not written while the cache is still
    // being filled.
    QTRY_VERIFY_WITH_TIMEOUT(!window->Group()->Filling(), 30000);
    // A file in the cache folder that survives only if the cache is not cleared.
    const QString marker = home.write(QStringLiteral("cache/dir7/old.png"), "x");
    // Added after the folder was listed, so it appears only if the command lists the folder again.
    writePicture(pictures.file(QStringLiteral("b.png")), Qt::blue);
    {
        // The script is scoped so it covers only this command's dialog.
        test::DialogScript script({{QString::fromLatin1(c.dialog), c.answer}});
        child<QAction>(c.command)->trigger();
        EXPECT_EQ(script.met, QStringList{QString::fromLatin1(c.dialog)});
    }
    EXPECT_EQ(window->Group()->Names, QStringList({"a.png", "b.png"}));
    EXPECT_EQ(QFileInfo::exists(marker), c.cacheKept);
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppearanceAndCache,
    ::testing::Values(CacheCase{"AnotherFont", "BackgroundColor=16777215", "DFont",
                                [](QWidget* dialog) {
                                    auto* fonts = static_cast<QFontDialog*>(dialog);
                                    fonts->setCurrentFont(QFont(QStringLiteral("DejaVu Sans"), 10));
                                    fonts->accept();
                                },
                                "SetFont1", true},
                      CacheCase{"QualityMediumToHigh", "ThumbQuality=1", "DSettings",
                                [](QWidget* dialog) {
                                    auto* quality =
                                        dialog->findChild<QComboBox*>(QStringLiteral("DQuality"));
                                    // Up from Medium at index 1 to High at index 0 changes how
                                    // thumbnails look, so this case expects the cache cleared.
                                    ASSERT_EQ(quality->currentIndex(), 1); // Medium
                                    QTest::keyClick(quality, Qt::Key_Up);
                                    ASSERT_EQ(quality->currentIndex(), 0); // High
                                    QTest::mouseClick(
                                        dialog->findChild<QPushButton*>(QStringLiteral("BSave")),
                                        Qt::LeftButton);
                                },
                                "MThumbSettings", false}),
    [](const auto& tested) { return std::string(tested.param.name); });

} // namespace
