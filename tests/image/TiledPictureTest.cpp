#include "image/TiledPicture.h"

#include "FixtureImages.h"
#include "ImageFixtures.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "imaging/Limits.h"
#include "imaging/ShrinkOnLoad.h"
#include "platform/BackgroundWork.h"
#include "widgets/ImageView.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <vector>

using namespace vistorn;

namespace {

// Pictures above half a megapixel count as too large to hold, and to edit, so a small file
// takes the path of a gigapixel one; the scratch files go to a folder of the test's own.
class TiledPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", scratch.path().toUtf8());
        path = folder.file("panorama.png");
        imaging::saveImage(test::Colourful(1600, 1200), path.toStdString());
        imaging::setPixelLimit(500'000);
        SetHeldWholeLimit(500'000);
        view.resize(400, 300);
        view.show();
    }
    void TearDown() override {
        if (previousTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTemp);
        imaging::setPixelLimit(imaging::kDefaultPixelLimit);
        SetHeldWholeLimit(128'000'000);
    }
    // The whole picture as a full decode gives it.
    imaging::Image fullDecode() const {
        const std::uint64_t limit = imaging::pixelLimit();
        imaging::setPixelLimit(imaging::kDefaultPixelLimit);
        imaging::Image full = imaging::loadImage(path.toStdString());
        imaging::setPixelLimit(limit);
        return full;
    }
    // Loaded and read at full resolution: only the fitted picture is held in memory.
    void loadWhole(const QSize& size = QSize(1600, 1200)) {
        viewer.Load(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.imageSize() == size; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.ReadingFullResolution(); }));
        ASSERT_TRUE(view.image().isNull()) << "only the fitted picture, no full one";
        ASSERT_TRUE(viewer.LoadError().isEmpty()) << viewer.LoadError().toStdString();
    }
    // At 100 %, scrolled across tiles' edges, the view shows `expected`'s own pixels.
    void expectOneToOne(const imaging::Image& expected) {
        view.setAutoFit(false);
        view.setZoom(100);
        view.horizontalScrollBar()->setValue(700); // across a tile's edge at 512 and 1024
        view.verticalScrollBar()->setValue(400);
        const auto matches = [&] {
            const QImage shot = view.viewport()->grab().toImage();
            const QPoint origin = view.imageRect().topLeft().toPoint();
            for (int y = 0; y < shot.height(); y += 7)
                for (int x = 0; x < shot.width(); x += 5) {
                    const std::uint8_t* pixel = expected.pixel(x - origin.x(), y - origin.y());
                    if (shot.pixelColor(x, y) != QColor(pixel[0], pixel[1], pixel[2]))
                        return false;
                }
            return true;
        };
        EXPECT_TRUE(QTest::qWaitFor(matches, 10000));
        view.setAutoFit(true);
    }

    test::TempFolder folder;
    test::TempFolder scratch;
    QByteArray previousTemp; // TMPDIR as the test found it
    QString path;
    widgets::ImageView view;
    KvImageEn viewer{&view};
    test::RecordingPrompter prompter;
};

TEST_F(TiledPictureTest, AtOneToOneTheViewShowsTheFullDecodesPixels) {
    loadWhole();
    expectOneToOne(fullDecode());
    EXPECT_TRUE(QDir(scratch.path()).isEmpty()) << "the scratch file has no name";
}

// A PNG cannot shrink as it decodes: its fitted picture comes from the pass that reads it for
// the tiles, and matches the reduced decode of the same file.
TEST_F(TiledPictureTest, TheFittedPictureOfAPngComesFromThePassThatReadsItWhole) {
    loadWhole();
    ASSERT_TRUE(view.autoFit());
    const QImage shot = view.viewport()->grab().toImage();
    const QRect at = view.imageRect().toRect();
    imaging::setPixelLimit(imaging::kDefaultPixelLimit);
    imaging::LoadOptions box;
    box.maxWidth = view.viewport()->width();
    box.maxHeight = view.viewport()->height();
    const imaging::Image reduced = imaging::loadImageShrunk(path.toStdString(), box);
    ASSERT_EQ(at.size(), QSize(reduced.width(), reduced.height()));
    imaging::Image shown(reduced.width(), reduced.height(), 3);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor colour = shot.pixelColor(at.x() + x, at.y() + y);
            std::uint8_t* pixel = shown.pixel(x, y);
            pixel[0] = std::uint8_t(colour.red());
            pixel[1] = std::uint8_t(colour.green());
            pixel[2] = std::uint8_t(colour.blue());
        }
    EXPECT_GE(imaging::testing::psnr(shown, reduced), 40.0);
}

TEST_F(TiledPictureTest, WhatNeedsTheWholePictureIsRefusedWithTheReasonAndTheFileIsKept) {
    const QByteArray before = folder.read("panorama.png");
    loadWhole();
    viewer.Act("RotateRight");
    viewer.ApplyGamma(1.2);
    const QStringList told = prompter.texts();
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[0].contains("\"panorama.png\" has 2 megapixels")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("up to 1 megapixels")) << told[0].toStdString();
    EXPECT_FALSE(viewer.Modified());
    EXPECT_EQ(folder.read("panorama.png"), before);
    int width = 0, height = 0;
    viewer.GetSize(width, height);
    EXPECT_EQ(QSize(width, height), QSize(1600, 1200));
}

// Shown from tiles, but few enough pixels to be held for an edit: the edit decodes it whole.
TEST_F(TiledPictureTest, WithinWhatMemoryAllowsAnEditDecodesThePictureWhole) {
    imaging::setPixelLimit(imaging::kDefaultPixelLimit);
    loadWhole();
    viewer.Act("RotateRight");
    EXPECT_TRUE(prompter.texts().isEmpty());
    EXPECT_TRUE(viewer.Modified());
    ASSERT_EQ(viewer.Picture().width(), 1200);
    EXPECT_EQ(view.image().size(), QSize(1200, 1600));
    EXPECT_TRUE(viewer.Picture().samePixels(imaging::rotateClockwise(fullDecode(), 1)));
    EXPECT_FALSE(viewer.ReadingFullResolution());
}

// A JPEG too large to hold still takes quarter turns and flips: the tiles show them at
// once, read from the scratch file as it was decoded, and the file takes them losslessly.
TEST_F(TiledPictureTest, QuarterTurnsAndFlipsOfAJpegShowInItsTilesAndAreSavedLosslessly) {
    struct Case {
        QStringList actions;
        std::function<imaging::Image(const imaging::Image&)> expected;
    };
    const std::vector<Case> cases = {
        {{"RotateRight"}, [](const imaging::Image& i) { return imaging::rotateClockwise(i, 1); }},
        {{"FlipHoriz", "RotateLeft"},
         [](const imaging::Image& i) {
             return imaging::rotateClockwise(imaging::mirrorHorizontally(i), 3);
         }},
        {{"RotateRight", "RotateRight", "FlipVert"},
         [](const imaging::Image& i) {
             return imaging::mirrorVertically(imaging::rotateClockwise(i, 2));
         }},
    };
    path = folder.file("panorama.jpg");
    imaging::setPixelLimit(imaging::kDefaultPixelLimit);
    imaging::saveImage(test::Colourful(1600, 1200), path.toStdString());
    const imaging::Image full = fullDecode();
    std::vector<imaging::Image> expected; // made before the limit is lowered
    for (const Case& c : cases)
        expected.push_back(c.expected(full));
    imaging::setPixelLimit(500'000);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.actions.join(' ').toStdString());
        loadWhole(QSize(1600, 1200));
        for (const QString& action : c.actions)
            viewer.Act(action);
        EXPECT_TRUE(prompter.texts().isEmpty());
        EXPECT_TRUE(viewer.LosslessJpeg());
        const imaging::Image& turned = expected[i];
        ASSERT_EQ(view.imageSize(), QSize(turned.width(), turned.height()));
        // Fitted, the picture is turned alike: red grows across the original, green down it.
        const QImage shot = view.viewport()->grab().toImage();
        const QRectF at = view.imageRect();
        for (const QPointF f : {QPointF(0.2, 0.3), QPointF(0.8, 0.7)}) {
            const QColor seen = shot.pixelColor(
                (at.topLeft() + QPointF(f.x() * at.width(), f.y() * at.height())).toPoint());
            const std::uint8_t* want =
                turned.pixel(int(f.x() * turned.width()), int(f.y() * turned.height()));
            EXPECT_NEAR(seen.red(), want[0], 24);
            EXPECT_NEAR(seen.green(), want[1], 24);
        }
        expectOneToOne(turned);
    }
    // The last case, written into the file: a half turn and a flip, without a decode. The
    // limit is then one megapixel, still below the picture, whose coefficients (5.8 MB)
    // fit six bytes a pixel of it.
    imaging::setPixelLimit(1'000'000);
    viewer.SaveLossless(path);
    EXPECT_FALSE(viewer.Modified());
    const std::optional<imaging::ImageHeader> header = imaging::peekImage(path.toStdString());
    ASSERT_TRUE(header);
    EXPECT_EQ(QSize(header->width, header->height), QSize(1600, 1200));
    EXPECT_THROW(viewer.SaveInFormat(folder.file("copy.png"), "png"), imaging::ImagingError);
    EXPECT_FALSE(QFile::exists(folder.file("copy.png")));
}

// Esc before the pool reaches the read: it stops at once, says so, and leaves no file.
TEST_F(TiledPictureTest, ACancelledReadSaysSoAndLeavesNothing) {
    // Both of the pool's threads wait, so the read is still queued when it is cancelled.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    const auto count = std::make_shared<platform::JobCount>();
    for (int i = 0; i < platform::BackgroundWork::instance().pool()->maxThreadCount(); ++i)
        platform::BackgroundWork::instance().start(
            count, [released] { released.wait(); }, platform::JobPriority::Shown + 1);
    TiledPicture picture(path, QImage(), QSize(1600, 1200), QSize(400, 300));
    bool cancelled = false, decoded = false;
    QObject::connect(&picture, &TiledPicture::Failed,
                     [&](const QString&, bool wasCancelled) { cancelled = wasCancelled; });
    QObject::connect(&picture, &TiledPicture::Decoded, [&] { decoded = true; });
    picture.Cancel();
    release.set_value();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picture.Decoding(); }));
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(decoded);
    EXPECT_FALSE(picture.Ready());
    EXPECT_TRUE(QDir(scratch.path()).isEmpty());
    count->waitUntilIdle();
}

// Formats the scratch copy cannot take are decoded whole, as before, while memory allows.
TEST_F(TiledPictureTest, ABmpIsDecodedWholeAsFarAsMemoryAllows) {
    imaging::setPixelLimit(imaging::kDefaultPixelLimit);
    const QString bmp = folder.file("scan.bmp");
    imaging::saveImage(test::Colourful(1600, 1200), bmp.toStdString());
    viewer.Load(bmp);
    ASSERT_EQ(viewer.Picture().width(), 1600);
    EXPECT_FALSE(viewer.ReadingFullResolution());
    EXPECT_EQ(view.image().size(), QSize(1600, 1200));
}

// A damaged PNG has no fitted picture to show before the read that finds the damage: it is
// not shown, and the view and the status line say why.
TEST_F(TiledPictureTest, ADamagedPngTooLargeToHoldIsNotShownAndTheViewSaysWhy) {
    QByteArray bytes = folder.read("panorama.png");
    bytes.truncate(bytes.size() / 2);
    const QString cut = folder.write("cut.png", bytes);
    QStringList notes;
    QObject::connect(&viewer, &KvImageEn::LoadNote, [&](const QString& note) { notes << note; });
    viewer.Load(cut);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.LoadError().isEmpty(); }));
    EXPECT_TRUE(view.message().startsWith("Cannot show \"cut.png\": "))
        << view.message().toStdString();
    EXPECT_EQ(notes.last(), view.message());
    EXPECT_TRUE(view.imageSize().isEmpty());
    EXPECT_TRUE(QDir(scratch.path()).isEmpty());
}

TEST_F(TiledPictureTest, AnotherPictureEndsTheReadAndLeavesNoScratchFile) {
    viewer.Load(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.imageSize() == QSize(1600, 1200); }));
    const QString small = folder.file("small.png");
    imaging::saveImage(test::Colourful(64, 48), small.toStdString());
    viewer.Load(small);
    ASSERT_EQ(viewer.Picture().width(), 64);
    EXPECT_FALSE(viewer.ReadingFullResolution());
    EXPECT_TRUE(QDir(scratch.path()).isEmpty());
}

} // namespace
