// The slide-show controller over a panel of its own: order, wrapping, timing, layout,
// colours and the pictures it hands the strip.
#include "ColourFixtures.h"
#include "FixtureImages.h"
#include "ShowFixture.h"
#include "platform/DisplayProfile.h"
#include "text/ColorCode.h"
#include "widgets/ImageView.h"
#include "widgets/QImageFrom.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <algorithm>
#include <cmath>

namespace vistorn {
namespace {

using namespace showtest;

// A window holding what the controller looks for, named with the suffix "Test".
struct ShowForm {
    ShowForm() {
        panel = new QWidget(&window);
        strip = new widgets::ThumbStrip(panel);
        strip->setObjectName(QStringLiteral("CtrlSlidesTest"));
        strip->setDisplayMode(widgets::ThumbStrip::DisplayMode::SingleImage);
        strip->setBottomGap(0);
        strip->setFrameShape(QFrame::NoFrame);
        auto* view = new widgets::ImageView(panel);
        view->setObjectName(QStringLiteral("CtrlImageSTest"));
        view->hide();
        show = std::make_unique<KvImageShow>(panel, QStringLiteral("Test"));
        window.resize(400, 300);
        panel->resize(400, 300);
    }
    void showWindow() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    QWidget* panel = nullptr;
    widgets::ThumbStrip* strip = nullptr;
    std::unique_ptr<KvImageShow> show;
};

TEST(KvImageShow, FindsItsControlsByTheSuffix) {
    ShowForm form;
    EXPECT_EQ(form.show->Strip, form.strip);
    ASSERT_NE(form.show->LoadView, nullptr);
    EXPECT_EQ(form.show->LoadView->objectName(), QStringLiteral("CtrlImageSTest"));
    EXPECT_FALSE(form.show->Playing());
}

TEST(KvImageShow, APanelOf800By600GivesAStripOf798By596WhoseImagesFit795By593) {
    ShowForm form;
    form.window.resize(900, 700);
    form.showWindow();
    form.panel->resize(800, 600);
    EXPECT_EQ(form.strip->geometry(), QRect(0, 2, 798, 596));
    EXPECT_EQ(form.strip->thumbWidth(), 795);
    EXPECT_EQ(form.strip->thumbHeight(), 593);
}

TEST(KvImageShow, StepsWrapAtBothEnds) {
    struct Case {
        int slides;
        int start;
        bool next;
        int expected;
    };
    const Case cases[] = {
        {3, 2, true, 0},  {3, 0, false, 2}, {3, 1, true, 2},
        {3, 1, false, 0}, {1, 0, true, 0},  {1, 0, false, 0},
    };
    Slides slides;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.slides << " slides from " << c.start << (c.next ? " next" : " previous"));
        ShowForm form;
        form.show->BeginShow(slides.paths.mid(0, c.slides), 1000, c.start);
        EXPECT_EQ(form.show->CurrentIndex, c.start);
        c.next ? form.show->NextSlide() : form.show->PrevSlide();
        EXPECT_EQ(form.show->CurrentIndex, c.expected);
        EXPECT_EQ(form.strip->displayedIndex(), c.expected);
    }
}

TEST(KvImageShow, AnEmptyListShowsNothingAndNeitherKeysNorTheTimerChangeIt) {
    ShowForm form;
    form.showWindow();
    form.show->BeginPlay({}, 20, 0);
    EXPECT_EQ(form.strip->count(), 0);
    EXPECT_EQ(form.strip->displayedIndex(), -1);
    form.show->NextSlide();
    form.show->PrevSlide();
    QSignalSpy ticks(form.show->PlayTimer, &QTimer::timeout);
    ASSERT_TRUE(ticks.wait(2000));
    EXPECT_EQ(form.strip->displayedIndex(), -1);
    EXPECT_EQ(cornerOf(*form.strip), QColor(Qt::black));
}

TEST(KvImageShow, ATimedShowStepsAtTheChosenDelayForEverySlide) {
    Slides slides;
    ShowForm form;
    form.showWindow();
    form.show->BeginPlay(slides.paths, 30, 1);
    EXPECT_TRUE(form.show->Playing());
    EXPECT_EQ(form.show->PlayTimer->interval(), 30);
    QTRY_COMPARE_WITH_TIMEOUT(form.show->CurrentIndex, 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(form.show->CurrentIndex, 0, 5000); // past the last: the first
    EXPECT_EQ(form.show->PlayTimer->interval(), 30);
    form.show->StopPlay();
    EXPECT_FALSE(form.show->Playing());
    // A plain show has no timer, and starting one stops the timed show before it.
    form.show->BeginPlay(slides.paths, 30, 0);
    form.show->BeginShow(slides.paths, 30, 0);
    EXPECT_FALSE(form.show->Playing());
}

TEST(KvImageShow, BackColorPaintsPanelAndStripOrTheButtonFaceForASystemColour) {
    struct Case {
        qint32 code;
        QColor expected;
    };
    const Case cases[] = {
        {0, QColor(Qt::black)},
        {0x00FF0000, QColor(0, 0, 255)}, // BBGGRR
        {qint32(0xFF00000F), QApplication::palette().color(QPalette::Button)},
    };
    Slides slides;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ShowForm form;
        form.showWindow();
        form.show->BackColor = c.code;
        form.show->BeginShow(slides.paths, 1000, 0);
        EXPECT_EQ(form.panel->palette().color(QPalette::Window), c.expected);
        EXPECT_EQ(cornerOf(*form.strip), c.expected);
    }
}

TEST(KvImageShow, SlidesAreFittedUprightAndTheNeighboursAreDecodedAhead) {
    Slides slides;
    ShowForm form;
    form.showWindow();
    form.show->BeginShow(slides.paths, 1000, 0);
    QTRY_VERIFY_WITH_TIMEOUT(near(centreOf(*form.strip), kRed), 10000);
    // The next and the previous slide are decoded while the first is on screen.
    QTRY_VERIFY_WITH_TIMEOUT(form.show->Decoder().Find(2) && form.show->Decoder().Find(3), 10000);
    const Slide* next = form.show->Decoder().Find(2);
    EXPECT_LE(next->image.width(), form.strip->thumbWidth());
    EXPECT_LE(next->image.height(), form.strip->thumbHeight());
    form.show->NextSlide();
    EXPECT_TRUE(near(centreOf(*form.strip), kGreen)); // at once, no wait
    form.show->PrevSlide();
    form.show->PrevSlide();
    EXPECT_TRUE(near(centreOf(*form.strip), kBlue));
    // Only the slide on display and its neighbours are kept.
    EXPECT_LE(form.show->Decoder().Count(), 3);
}

TEST(KvImageShow, AnImageTurnedByItsOrientationTagIsShownUpright) {
    test::TempFolder folder;
    // 240 × 80, red on the left and blue on the right, stored turned: tag 6 turns it a
    // quarter clockwise, so it shows 80 × 240 with red at the top.
    imaging::Image image(240, 80, 3);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 240; ++x) {
            const QColor c = x < 120 ? kRed : kBlue;
            std::uint8_t* p = image.pixel(x, y);
            p[0] = std::uint8_t(c.red());
            p[1] = std::uint8_t(c.green());
            p[2] = std::uint8_t(c.blue());
        }
    image.metadata().exif = imaging::testing::exifWithOrientation(6);
    image.setOrientation(6);
    const QString path = folder.file(QStringLiteral("turned.jpg"));
    imaging::saveImage(image, path.toStdString());

    ShowForm form;
    form.showWindow();
    form.show->BeginShow({path}, 1000, 0);
    QTRY_VERIFY_WITH_TIMEOUT(form.show->Decoder().Find(1), 10000);
    const QImage shown = form.show->Decoder().Find(1)->image;
    ASSERT_EQ(shown.size(), QSize(80, 240));
    EXPECT_TRUE(near(shown.pixelColor(40, 15), kRed));
    EXPECT_TRUE(near(shown.pixelColor(40, 225), kBlue));
}

// Ramps with soft rings centred off the middle: detail that the fitted size still shows, and
// no symmetry, so that a slide turned the wrong way shows.
imaging::Image ringsOnRamps(int width, int height) {
    imaging::Image picture = imaging::testing::gradient(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double dx = x - width * 0.3, dy = y - height * 0.6;
            const int ring = int(40.0 * std::sin(std::sqrt(dx * dx + dy * dy) * 0.06));
            std::uint8_t* p = picture.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t(std::clamp(int(p[c]) + (c == 1 ? -ring : ring), 0, 255));
        }
    return picture;
}

// The first slide comes from a reduced decode of the JPEG, split between both cores, then
// resampled and converted for the monitor (sRGB here). It must look like the whole picture
// decoded, turned upright by its tag, resampled to the slide's size and converted.
TEST(KvImageShow, TheFirstSlideLooksLikeTheWholePictureFittedUpright) {
    struct Case {
        const char* what;
        int orientation;
        bool adobeRgb;
    };
    const Case cases[] = {{"upright", 1, false},
                          {"turned a quarter clockwise", 6, false},
                          {"upside down, Adobe RGB", 3, true},
                          {"turned a quarter back, Adobe RGB", 8, true}};
    ASSERT_TRUE(platform::DisplayProfile::managed());
    ASSERT_FALSE(platform::DisplayProfile::monitor()); // sRGB
    test::TempFolder folder;
    // Large enough to be decoded at 3/8 of its size for the slide, about a million pixels.
    imaging::Image picture = ringsOnRamps(3200, 2400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        picture.metadata().exif = imaging::testing::exifWithOrientation(c.orientation);
        picture.setOrientation(c.orientation);
        picture.metadata().icc =
            c.adobeRgb ? imaging::testing::adobeRgbProfile() : std::vector<std::uint8_t>();
        const QString path = folder.file(QStringLiteral("photo%1.jpg").arg(c.orientation));
        imaging::SaveOptions options;
        options.jpegQuality = 92;
        imaging::saveImage(picture, path.toStdString(), options);

        ShowForm form;
        form.window.resize(1200, 900);
        form.panel->resize(1200, 900);
        form.showWindow();
        form.show->BeginShow({path}, 1000, 0);
        QTRY_VERIFY_WITH_TIMEOUT(form.show->Decoder().Find(1), 20000);
        const imaging::Image slide = widgets::FromQImage(form.show->Decoder().Find(1)->image);
        const bool sideways = c.orientation >= 5;
        const imaging::Size fitted =
            imaging::fitInto(sideways ? 2400 : 3200, sideways ? 3200 : 2400,
                             form.strip->thumbWidth(), form.strip->thumbHeight());
        ASSERT_EQ(slide.width(), fitted.width);
        ASSERT_EQ(slide.height(), fitted.height);

        const imaging::Image whole = imaging::loadImage(path.toStdString());
        ASSERT_EQ(whole.width(), sideways ? 2400 : 3200);
        const imaging::Image expected = imaging::toProfile(
            imaging::resample(whole, fitted.width, fitted.height, imaging::Filter::Lanczos3), {});
        EXPECT_GE(imaging::testing::psnr(slide, expected), 40.0);
    }
}

// The slide on display has both cores to itself: its neighbours wait until it is decoded.
TEST(KvImageShow, TheNeighboursWaitForTheSlideOnDisplay) {
    Slides slides;
    ShowForm form;
    form.showWindow();
    form.show->BeginShow(slides.paths, 1000, 1);
    form.strip->viewport()->grab(); // the strip asks for the slide as it paints
    // Its decode comes back through the event loop, which has not run since.
    EXPECT_EQ(form.show->Decoder().Find(2), nullptr);
    EXPECT_EQ(form.show->Decoder().Count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(form.show->Decoder().Find(1) && form.show->Decoder().Find(3), 10000);
}

TEST(KvImageShow, ASlideThatCannotBeDecodedShowsItsNameAndATimedShowMovesOn) {
    Slides slides;
    QFile broken(slides.folder.file(QStringLiteral("broken.jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture at all");
    broken.close();
    const QStringList paths{slides.paths[0], broken.fileName()};

    ShowForm form;
    form.showWindow();
    form.show->BeginShow(paths, 1000, 1);
    QTRY_VERIFY_WITH_TIMEOUT(form.show->Decoder().Find(2), 10000);
    const Slide* slide = form.show->Decoder().Find(2);
    EXPECT_TRUE(slide->image.isNull());
    EXPECT_FALSE(slide->error.isEmpty());
    // The placeholder card, dark grey, stands where the picture would.
    // Read above the centre, in the card's margin: the text at the centre is antialiased.
    const auto cardMargin = [&form] {
        const QImage shot = form.strip->viewport()->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2 - 90);
    };
    QTRY_VERIFY_WITH_TIMEOUT(near(cardMargin(), QColor(48, 48, 48), 10), 20000);
    // Long enough a delay that the next slide stays in place between two looks at it.
    form.show->BeginPlay(paths, 300, 1);
    QTRY_COMPARE_WITH_TIMEOUT(form.show->CurrentIndex, 0, 5000);
}

} // namespace
} // namespace vistorn
