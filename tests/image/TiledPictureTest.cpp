#include "ImageFixtures.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "imaging/Limits.h"
#include "widgets/ImageView.h"

#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

// Pictures above half a megapixel count as too large to hold, and to edit, so a small file
// takes the path of a gigapixel one; the scratch files go to a folder of the test's own.
class TiledPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TMPDIR", scratch.path().toUtf8());
        path = folder.file("panorama.png");
        imaging::saveImage(test::Colourful(1600, 1200), path.toStdString());
        imaging::setPixelLimit(500'000);
        SetHeldWholeLimit(500'000);
        view.resize(400, 300);
        view.show();
    }
    void TearDown() override {
        qunsetenv("TMPDIR");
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
    void loadWhole() {
        viewer.Load(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.imageSize() == QSize(1600, 1200); }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.ReadingFullResolution(); }));
        ASSERT_TRUE(view.image().isNull()) << "only the fitted picture, no full one";
        ASSERT_TRUE(viewer.LoadError().isEmpty()) << viewer.LoadError().toStdString();
    }

    test::TempFolder folder;
    test::TempFolder scratch;
    QString path;
    widgets::ImageView view;
    KvImageEn viewer{&view};
    test::RecordingPrompter prompter;
};

TEST_F(TiledPictureTest, AtOneToOneTheViewShowsTheFullDecodesPixels) {
    loadWhole();
    view.setAutoFit(false);
    view.setZoom(100);
    view.horizontalScrollBar()->setValue(700); // across a tile's edge at 512 and 1024
    view.verticalScrollBar()->setValue(400);
    const imaging::Image full = fullDecode();
    const auto matches = [&] {
        const QImage shot = view.viewport()->grab().toImage();
        const QPoint origin = view.imageRect().topLeft().toPoint();
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 5) {
                const std::uint8_t* expected = full.pixel(x - origin.x(), y - origin.y());
                if (shot.pixelColor(x, y) != QColor(expected[0], expected[1], expected[2]))
                    return false;
            }
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(matches, 10000));
    EXPECT_TRUE(QDir(scratch.path()).isEmpty()) << "the scratch file has no name";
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
