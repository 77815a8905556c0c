// Show > Image Information in the main window: the panel's lines for the image shown, its
// histogram following the image and its edits, its switch kept in app.inf, and nothing read
// while it is closed.

#include "shell/InformationPanel.h"

#include "ExifFixtures.h"
#include "MainWindowStart.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "settings/KvApplication.h"
#include "shell/TDMain.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/HistogramView.h"
#include "widgets/ImageView.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>

using namespace vistorn;

namespace {

// A picture whose every pixel is a shade of `level`, so an edit moves its histogram.
imaging::Image shaded(int width, int height, int level) {
    // Three channels: red climbs from level to level+59 across the width (x*60/width is at most
    // 59), green climbs down the height, and blue stays at level. For level 100, red runs from 100
    // to 159.
    imaging::Image image(width, height, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = std::uint8_t(level + x * 60 / width);
            p[1] = std::uint8_t(level + y * 60 / height);
            p[2] = std::uint8_t(level);
        }
    return image;
}

// The mean of the luminance bins weighted by their counts, and 0 when no samples were counted,
// which avoids a division by zero.
double meanLuminance(const imaging::Histogram& histogram) {
    double sum = 0;
    for (int v = 0; v < 256; ++v)
        sum += double(v) * histogram.luminance[std::size_t(v)];
    return histogram.samples ? sum / double(histogram.samples) : 0;
}

class InformationPanelTest : public ::testing::Test {
protected:
    // TZ is saved, set to UTC and applied with tzset, so the local modified time 1614834367 shows
    // as the expected 2021-03-04 05:06:07. a.jpg is mid-grey with camera EXIF, b.png is dark
    // without EXIF, and c.jpg is bright.
    void SetUp() override {
        // The modified time is shown in local time: UTC here, wherever the test runs.
        if (const char* zone = std::getenv("TZ"))
            savedZone = zone;
        setenv("TZ", "UTC", 1);
        tzset();
        imaging::Image a = shaded(640, 480, 100);
        a.metadata().exif = imaging::testing::exifBlock(imaging::testing::cameraTags());
        imaging::saveImage(a, pictures.file("a.jpg").toStdString());
        QFile file(pictures.file("a.jpg"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1614834367),
                                     QFileDevice::FileModificationTime));
        file.close();
        imaging::saveImage(shaded(300, 200, 30), pictures.file("b.png").toStdString());
        imaging::saveImage(shaded(400, 300, 180), pictures.file("c.jpg").toStdString());
    }
    // The window is destroyed before TZ is restored. An empty savedZone means TZ was not set, so
    // it is unset again.
    void TearDown() override {
        window.reset();
        if (savedZone.empty())
            unsetenv("TZ");
        else
            setenv("TZ", savedZone.c_str(), 1);
        tzset();
    }
    void startUp(const QByteArray& extraSettings = {}) {
        test::UseHomeWithShippedSettings(home, pictures.path(), extraSettings);
        startAgain();
    }
    // A new run over the settings the last one left, its first image on screen.
    void startAgain() {
        window = std::make_unique<TDMain>();
        test::StartUp(*window);
        test::WaitForFirstImage(*window);
        ASSERT_EQ(window->Group()->CurrentFile, pictures.file("a.jpg"));
    }
    // The window is destroyed only after it has hidden, so the following setting() reads what its
    // close wrote.
    void closeFully() {
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
        window.reset();
    }
    // A new KvApplication is built on each call, so the file is read as it stands now.
    QString setting(const char* key) const {
        KvApplication settings(nullptr);
        return settings.GetValue(QString::fromLatin1(key));
    }
    QAction* item() const { return window->findChild<QAction*>(QStringLiteral("MInformation")); }
    InformationPanel* panel() const {
        return window->findChild<InformationPanel*>(QStringLiteral("PnlInformation"));
    }
    const imaging::Histogram& histogram() const { return panel()->Histogram()->histogram(); }
    widgets::ImageView* view() const {
        return window->findChild<widgets::ImageView*>(QStringLiteral("CtrlImage"));
    }
    bool panelShows(const QString& line) const { return panel()->Text().contains(line); }

    std::string savedZone;
    test::TempFolder home;
    test::TempFolder pictures;
    test::RecordingPrompter prompter{QMessageBox::No};
    std::unique_ptr<TDMain> window;
};

// The item must come right after the separator N10, which itself follows MPrevFrame in the Show
// menu.
TEST_F(InformationPanelTest, TheShowMenuItemSitsAfterTheFrameStepsWithCtrlI) {
    startUp();
    ASSERT_NE(item(), nullptr);
    EXPECT_EQ(item()->text(), "Image &Information");
    EXPECT_EQ(item()->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
    EXPECT_TRUE(item()->isCheckable() && item()->isEnabled());
    QList<QAction*> show;
    for (QAction* top : window->menuBar()->actions())
        if (top->text() == QLatin1String("&Show"))
            show = top->menu()->actions();
    const qsizetype at = show.indexOf(item());
    ASSERT_GE(at, 2);
    EXPECT_EQ(show.at(at - 1)->objectName(), "N10");
    EXPECT_EQ(show.at(at - 2)->objectName(), "MPrevFrame");
}

TEST_F(InformationPanelTest, ThePanelShowsTheImageShownAndFollowsItToTheNext) {
    startUp("ShowInformation=1\r\n");
    ASSERT_FALSE(panel()->isHidden());
    // The panel sits right of the viewer, inside the main window.
    EXPECT_GE(panel()->geometry().left(),
              view()->mapTo(window.get(), QPoint(view()->width(), 0)).x());

    // The facts arrive asynchronously, so each wait polls for up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelShows("Name: a.jpg"); }, 10000));
    const QString size = QString::fromStdString(
        imaging::groupedNumber(std::uint64_t(QFileInfo(pictures.file("a.jpg")).size())));
    // path() ends in a separator, which the Folder line leaves out.
    const QString folder = pictures.path().chopped(1);
    // The size is shown as grouped bytes and as KB rounded to the nearest whole, size/1024.
    EXPECT_EQ(panel()->Text(), QStringLiteral("File\n"
                                              "Name: a.jpg\n"
                                              "Folder: %1\n"
                                              "Size: %2 bytes (%3 KB)\n"
                                              "Modified: 2021-03-04 05:06:07\n"
                                              "Image\n"
                                              "Format: JPEG\n"
                                              "Pixels: 640 × 480\n"
                                              "Megapixels: 0.3\n"
                                              "Bits per sample: 8 (24 per pixel)\n"
                                              "Colour profile: sRGB (assumed)\n"
                                              "Camera\n"
                                              "Make: FUJIFILM\n"
                                              "Model: X100V\n"
                                              "Lens: 23mm F2\n"
                                              "Exposure: 1/250 s\n"
                                              "Aperture: f/2.8\n"
                                              "ISO: 400\n"
                                              "Focal length: 23 mm (35 mm equivalent: 35 mm)\n"
                                              "Flash: Did not fire\n"
                                              "Taken: 2023-06-01 14:30:05\n"
                                              "Position: 48.8584° N, 2.2945° E")
                                   .arg(folder, size)
                                   .arg(qRound(QFileInfo(pictures.file("a.jpg")).size() / 1024.0)));
    // The histogram counts the picture on screen, every pixel of one this small.
    ASSERT_TRUE(QTest::qWaitFor([&] { return histogram().samples == 640u * 480u; }, 10000));

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // F6 moves to the next picture, b.png. The window must be active for the key press to reach
    // it.
    QTest::keyClick(window.get(), Qt::Key_F6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelShows("Name: b.png"); }, 10000));
    EXPECT_TRUE(panelShows("Pixels: 300 × 200"));
    EXPECT_FALSE(panelShows("Camera")); // no EXIF, no camera group
    ASSERT_TRUE(QTest::qWaitFor([&] { return histogram().samples == 300u * 200u; }, 10000));
    // b.png has red and green from 30 to 89 and blue at 30, so its mean luminance stays well below
    // 80.
    EXPECT_LT(meanLuminance(histogram()), 80);
}

TEST_F(InformationPanelTest, AnEditAndItsUndoMoveTheHistogram) {
    startUp("ShowInformation=1\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return histogram().samples == 640u * 480u; }, 10000));
    const double before = meanLuminance(histogram());
    // Darkening must lower the mean luminance by more than 10 levels.
    window->findChild<QAction*>(QStringLiteral("MDarkenImage"))->trigger();
    ASSERT_TRUE(window->Viewer()->Modified());
    ASSERT_TRUE(QTest::qWaitFor([&] { return meanLuminance(histogram()) < before - 10; }, 10000));
    // A crop keeps a quarter of the picture: the histogram counts only that.
    view()->setSelection(QRect(0, 0, 320, 240));
    window->Viewer()->Act(QStringLiteral("Crop"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return histogram().samples == 320u * 240u; }, 10000));
    // One undo reverses the crop and the other the darkening, so the histogram must return to
    // exactly its first mean.
    window->findChild<QAction*>(QStringLiteral("MUndo"))->trigger();
    window->findChild<QAction*>(QStringLiteral("MUndo"))->trigger();
    ASSERT_FALSE(window->Viewer()->Modified());
    ASSERT_TRUE(QTest::qWaitFor([&] { return histogram().samples == 640u * 480u; }, 10000));
    EXPECT_DOUBLE_EQ(meanLuminance(histogram()), before);
}

// While hidden, the panel has no text and no histogram. On close its switch is saved as
// ShowInformation=1 or 0 and is restored on the next start.
TEST_F(InformationPanelTest, ClosedItReadsNothingAndItsSwitchIsKeptInTheSettings) {
    startUp();
    EXPECT_FALSE(item()->isChecked());
    EXPECT_TRUE(panel()->isHidden());
    EXPECT_TRUE(panel()->Text().isEmpty());
    EXPECT_FALSE(panel()->Histogram()->hasHistogram());

    item()->trigger(); // opened on the image already shown
    EXPECT_FALSE(panel()->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelShows("Name: a.jpg"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->Histogram()->hasHistogram(); }, 10000));
    closeFully();
    EXPECT_EQ(setting("ShowInformation"), "1");

    startAgain();
    EXPECT_TRUE(item()->isChecked());
    EXPECT_FALSE(panel()->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelShows("Name: a.jpg"); }, 10000));
    // The panel's own close must uncheck the menu item just as the menu item would.
    panel()->close(); // its own close button, as the menu item would
    EXPECT_FALSE(item()->isChecked());
    closeFully();
    EXPECT_EQ(setting("ShowInformation"), "0");

    startAgain();
    EXPECT_FALSE(item()->isChecked());
    EXPECT_TRUE(panel()->isHidden());
    EXPECT_TRUE(panel()->Text().isEmpty());
}

// A file that takes long to read, followed at once by one read in no time: the first one's
// facts come back last and are dropped, as its image is no longer shown.
TEST_F(InformationPanelTest, FactsOfAnImageNoLongerShownAreDropped) {
    // The large BMP takes long to read and the tiny PNG is quick, and both are followed back to
    // back.
    startUp("ShowInformation=1\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelShows("Name: a.jpg"); }, 10000));
    test::TempFolder other;
    imaging::saveImage(shaded(3000, 2200, 50), other.file("slow.bmp").toStdString());
    imaging::saveImage(shaded(20, 10, 50), other.file("quick.png").toStdString());
    panel()->Follow(other.file("slow.bmp"));
    panel()->Follow(other.file("quick.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelShows("Name: quick.png"); }, 10000));
    // Idle waits for the slow job to finish, and sendPostedEvents then delivers whatever that job
    // posted, so a stale result would show up here if it were not dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->Idle(); }, 10000));
    QCoreApplication::sendPostedEvents(); // what the last job posted
    EXPECT_TRUE(panelShows("Name: quick.png"));
    EXPECT_FALSE(panelShows("slow.bmp"));
}

} // namespace
