/*
 * Checks MakeThumbnail, which loads an image file, scales it to fit a box without enlarging it,
 * turns it upright by its EXIF orientation, and returns the pixels with encoded bytes and their
 * extension. Sizes and formats are confirmed by decoding the returned bytes again, and extensions
 * that cannot be written fall back to jpg through ThumbExtension. Failure shows as ok() false with
 * no bytes. The strip's own loading must match the made picture pixel for pixel, and a huge PNG
 * must cost far less memory than a full decode.
 */
#include "thumbs/ThumbnailMaker.h"

#include "FixtureImages.h"
#include "imaging/ImageLoader.h"
#include "imaging/ImageSaver.h"
#include "widgets/QImageFrom.h"
#include "widgets/ThumbStrip.h"

#include <QColor>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vistorn;
namespace fixtures = vistorn::imaging::testing;

namespace {

// Expected sizes follow the smaller box-to-image ratio: 400 x 200 in 96 x 96 scales by 96/400 to
// 96 x 48, 400 x 400 in 200 x 120 by 120/400 to 120 x 120, and 40 x 30 already fits, so it stays
// 40 x 30.
struct FitCase {
    const char* extension;
    int imageWidth;
    int imageHeight;
    int boxWidth;
    int boxHeight;
    int quality;
    int width; // expected
    int height;
};

class ThumbnailFit : public ::testing::TestWithParam<FitCase> {};

// The returned extension, the size decoded from the bytes and the format sniffed from their
// content must all agree with the source extension, so the bytes really are a file of that kind.
TEST_P(ThumbnailFit, FitsTheBoxAndEncodesInTheImagesOwnFormat) {
    const FitCase& c = GetParam();
    fixtures::TempDir dir;
    const std::string path = dir.file(std::string("picture.") + c.extension);
    imaging::saveImage(fixtures::noisy(c.imageWidth, c.imageHeight), path);

    const Thumbnail made = MakeThumbnail(QString::fromStdString(path), c.boxWidth, c.boxHeight,
                                         c.quality, QString::fromUtf8(c.extension));
    ASSERT_TRUE(made.ok()) << made.error.toStdString();
    EXPECT_EQ(made.image.width(), c.width);
    EXPECT_EQ(made.image.height(), c.height);
    EXPECT_EQ(made.extension, QString::fromUtf8(c.extension));
    const imaging::Image back = imaging::decodeImage(made.bytes, c.extension);
    EXPECT_EQ(back.width(), c.width);
    EXPECT_EQ(back.height(), c.height);
    EXPECT_EQ(imaging::sniffFormat(made.bytes, ""), imaging::formatFromExtension(c.extension));
}

// Quality varies across cases, but no expected size depends on it.
INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailFit,
                         ::testing::Values(FitCase{"jpg", 400, 200, 96, 96, 0, 96, 48},
                                           FitCase{"jpg", 300, 600, 96, 96, 1, 48, 96},
                                           FitCase{"png", 400, 200, 96, 96, 2, 96, 48},
                                           FitCase{"png", 400, 400, 200, 120, 1, 120, 120},
                                           FitCase{"bmp", 40, 30, 96, 96, 0, 40, 30},
                                           FitCase{"gif", 640, 480, 160, 160, 82, 160, 120}));

TEST(ThumbnailMaker, JpegIsWrittenAtQuality88WithoutSmoothing) {
    fixtures::TempDir dir;
    const std::string path = dir.file("p.jpg");
    imaging::saveImage(fixtures::noisy(300, 200), path);
    const Thumbnail made = MakeThumbnail(QString::fromStdString(path), 96, 96, 0, "jpg");
    ASSERT_TRUE(made.ok());
    imaging::SaveOptions options;
    options.jpegQuality = 88;
    options.jpegSmoothing = 0;
    // Re-encoding the returned image at JPEG quality 88 with no smoothing must give identical
    // bytes, which pins both settings.
    EXPECT_EQ(made.bytes, imaging::encodeImage(made.image, "jpg", options));
}

TEST(ThumbnailMaker, TurnsAPhotographUprightOnce) {
    fixtures::TempDir dir;
    const std::string path = dir.file("turned.jpg");
    imaging::Image image = fixtures::gradient(200, 100);
    // Orientation 6 means the stored 200 x 100 shows upright as 100 x 200, which fits the 96 x 96
    // box as 48 x 96.
    image.metadata().exif = fixtures::exifWithOrientation(6);
    image.setOrientation(6); // still to be applied when shown
    imaging::saveImage(image, path);

    const Thumbnail made = MakeThumbnail(QString::fromStdString(path), 96, 96, 1, "jpg");
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made.image.width(), 48);
    EXPECT_EQ(made.image.height(), 96);
    // The written thumbnail carries no tag that would turn it a second time.
    const imaging::Image back = imaging::decodeImage(made.bytes, "jpg");
    EXPECT_EQ(back.width(), 48);
    EXPECT_EQ(back.height(), 96);
}

TEST(ThumbnailMaker, FormatsThatCannotBeWrittenGetJpeg) {
    // The lookup ignores case: PNG maps to png, while NEF, cur and wmf map to jpg.
    EXPECT_EQ(ThumbExtension("NEF"), QStringLiteral("jpg"));
    EXPECT_EQ(ThumbExtension("cur"), QStringLiteral("jpg"));
    EXPECT_EQ(ThumbExtension("wmf"), QStringLiteral("jpg"));
    EXPECT_EQ(ThumbExtension("PNG"), QStringLiteral("png"));

    fixtures::TempDir dir;
    const std::string path = dir.file("camera.nef");
    // The .nef file holds JPEG bytes, so it decodes by content; the thumbnail is JPEG, and
    // sniffing finds JPEG even with nef as the hint.
    fixtures::writeBytes(path, imaging::encodeImage(fixtures::gradient(200, 150), "jpg"));
    const Thumbnail made = MakeThumbnail(QString::fromStdString(path), 96, 96, 0, "nef");
    ASSERT_TRUE(made.ok()) << made.error.toStdString();
    EXPECT_EQ(made.extension, QStringLiteral("jpg"));
    EXPECT_EQ(imaging::sniffFormat(made.bytes, "nef"), imaging::ImageFormat::Jpeg);
}

TEST(ThumbnailMaker, ReportsWhatItCannotDecode) {
    fixtures::TempDir dir;
    const std::string path = dir.file("broken.png");
    // A PNG signature start followed by junk makes the decode fail; the result then carries no
    // bytes, and a file that does not exist also fails.
    fixtures::writeBytes(path, {0x89, 'P', 'N', 'G', 1, 2, 3});
    const Thumbnail made = MakeThumbnail(QString::fromStdString(path), 96, 96, 0, "png");
    EXPECT_FALSE(made.ok());
    EXPECT_TRUE(made.bytes.empty());
    EXPECT_FALSE(
        MakeThumbnail(QString::fromStdString(dir.file("absent.jpg")), 96, 96, 0, "jpg").ok());
}

struct SamePictureCase {
    const char* name;
    int orientation; // EXIF; 1 writes none
    int width;       // the upright thumbnail in a 96 x 96 box
    int height;
    bool redFirst; // red at the left (wide) or top (tall) quarter, blue at the other end
};

class StripAndCache : public ::testing::TestWithParam<SamePictureCase> {};

// The strip decodes an image itself where the cache keeps no file of its thumbnail, and again
// once the picture has left the strip's bounded memory. At quality 2 nothing is sharpened and
// the strip scales with no filter, as the cache sets it: the strip must show exactly the picture
// the cache made, upright.
TEST_P(StripAndCache, ShowTheSameUprightPicture) {
    const SamePictureCase& c = GetParam();
    fixtures::TempDir dir;
    const std::string path = dir.file(c.name);
    // Stored wide: the left half red, the right half blue.
    const int storedWidth = c.orientation == 1 ? 1000 : 200;
    imaging::Image image(storedWidth, storedWidth / 2, 3);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            std::uint8_t* p = image.pixel(x, y);
            // Left of the stored middle is (230, 20, 20) red, the rest (20, 20, 230) blue.
            const bool red = x < image.width() / 2;
            p[0] = red ? 230 : 20;
            p[1] = 20;
            p[2] = red ? 20 : 230;
        }
    if (c.orientation != 1) {
        image.metadata().exif = fixtures::exifWithOrientation(c.orientation);
        image.setOrientation(c.orientation); // still to be applied when shown
    }
    imaging::saveImage(image, path);
    const QString file = QString::fromStdString(path);

    const Thumbnail made = MakeThumbnail(file, 96, 96, 2, QFileInfo(file).suffix());
    ASSERT_TRUE(made.ok()) << made.error.toStdString();
    widgets::ThumbStrip strip;
    strip.setThumbSize(96, 96);
    // Same box and no scaling filter as the cache at quality 2, so both paths should yield
    // identical pixels.
    strip.setFilter(widgets::ThumbStrip::Filter::None);
    const int index = strip.addItem();
    strip.setItemSource(index, file);
    // loadItemNow decodes the file at once; both images go to RGB32, so only pixels are compared,
    // not the storage format.
    const QImage shown = strip.loadItemNow(index).convertToFormat(QImage::Format_RGB32);

    const QImage cached = widgets::ToQImage(made.image).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(cached.size(), QSize(c.width, c.height));
    EXPECT_TRUE(shown == cached) << "the strip's own load differs from the cache's picture";
    const bool wide = c.width > c.height;
    // Samples a quarter and three quarters along the long side at mid-width: (24, 24) and (72, 24)
    // for 96 x 48, or (24, 24) and (24, 72) for 48 x 96.
    const QColor first =
        cached.pixelColor(wide ? c.width / 4 : c.width / 2, wide ? c.height / 2 : c.height / 4);
    const QColor last = cached.pixelColor(wide ? 3 * c.width / 4 : c.width / 2,
                                          wide ? c.height / 2 : 3 * c.height / 4);
    // Source channels are 230 or 20, so thresholds of 150 and 100 leave room for JPEG error.
    const auto isRed = [](const QColor& colour) {
        return colour.red() > 150 && colour.blue() < 100;
    };
    EXPECT_EQ(isRed(first), c.redFirst) << first.name().toStdString();
    EXPECT_EQ(isRed(last), !c.redFirst) << last.name().toStdString();
}

// Orientation 3 is a half turn, putting red on the right; 6 turns clockwise, so the stored left
// goes to the top; 8 turns counter-clockwise, so it goes to the bottom.
INSTANTIATE_TEST_SUITE_P(Cases, StripAndCache,
                         ::testing::Values(
                             // Large enough to be shrunk while it decodes.
                             SamePictureCase{"wide.png", 1, 96, 48, true},
                             SamePictureCase{"upside-down.jpg", 3, 96, 48, false},
                             SamePictureCase{"turned-right.jpg", 6, 48, 96, true},
                             SamePictureCase{"turned-left.jpg", 8, 48, 96, false}));

// Three such files once took the program to 3.3 GB: memory must follow the file, not
// the pixels it declares.
TEST(ThumbnailMaker, AHugePngCostsMemoryLikeItsFileNotItsPixels) {
    constexpr std::uint64_t MiB = 1u << 20;
    fixtures::TempDir dir;
    const std::string path = dir.file("huge.png");
    // The 300 MB the message names is 10000 x 10000 pixels at three bytes each; the 100 MiB limit
    // rules out such a full decode.
    fixtures::writeLargePng(path, 10000, 10000);
    // The peak is reset after the file is written, so writing does not count; where it cannot be
    // reset, the test is skipped rather than passed.
    if (!fixtures::resetPeakMemory())
        GTEST_SKIP() << "the peak memory of this process cannot be measured here";
    const std::uint64_t before = fixtures::residentBytes();

    const Thumbnail made = MakeThumbnail(QString::fromStdString(path), 96, 96, 0, "png");

    const std::uint64_t rise = fixtures::peakResidentBytes() - before;
    EXPECT_LT(rise, 100 * MiB) << "a whole decode takes 300 MB; this took " << rise / MiB;
    ASSERT_TRUE(made.ok()) << made.error.toStdString();
    EXPECT_EQ(made.image.width(), 96);
    EXPECT_EQ(made.image.height(), 96);
    const imaging::Image back = imaging::decodeImage(made.bytes, "png");
    // Near the right edge at mid-height the red channel must still be high, so the picture was
    // scaled across its whole width.
    EXPECT_GT(back.pixel(94, 48)[0], 230); // red runs across the picture
}

} // namespace
