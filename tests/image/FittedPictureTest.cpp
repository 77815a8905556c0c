// The picture fitted to the view comes from a reduced (DCT-scaled) decode; it must look like
// the full decode reduced, and both must stand the way the EXIF orientation says.
#include "FixtureImages.h"
#include "TempFolder.h"
#include "image/DecodedImage.h"
#include "imaging/Imaging.h"
#include "imaging/JpegCodec.h"
#include "imaging/RawDecoder.h"
#include "widgets/QImageFrom.h"

#include <QFuture>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace vistorn;
namespace fixtures = vistorn::imaging::testing;

namespace {

// A photo-like upright picture: soft ramps, rings and a hard edge, different in every corner.
imaging::Image Upright(int width, int height) {
    imaging::Image image(width, height, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            const double ring = 30 * std::sin(std::hypot(x - width * 0.3, y - height * 0.6) * 0.04);
            p[0] = std::uint8_t(std::clamp(40 + x * 170 / width + int(ring), 0, 255));
            p[1] = std::uint8_t(std::clamp(30 + y * 180 / height - int(ring), 0, 255));
            p[2] = std::uint8_t(x > width * 2 / 3 && y < height / 3 ? 230 : 60);
        }
    return image;
}

struct OrientationCase {
    int orientation;
    int turnsStored; // clockwise quarter turns from the upright picture to the stored one
};

class FittedPicture : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(FittedPicture, MatchesTheFullDecodeReducedAndStandsUpright) {
    const OrientationCase& c = GetParam();
    test::TempFolder folder;
    const imaging::Image upright = Upright(1600, 1200);
    imaging::Image stored = imaging::rotateClockwise(upright, c.turnsStored);
    if (c.orientation != 1) {
        stored.metadata().exif = fixtures::exifWithOrientation(c.orientation);
        stored.setOrientation(c.orientation);
    }
    const QString path = folder.file(QStringLiteral("photo.jpg"));
    imaging::SaveOptions quality;
    quality.jpegQuality = 95;
    imaging::saveImage(stored, path.toStdString(), quality);

    // 1600 × 1200 fitted into 360 × 300 is 360 × 270: a quarter-size decode resampled with
    // Lanczos, and nothing coarser before it.
    const QList<DecodedImage> results = DecodeLater(path, QSize(360, 300)).results();
    ASSERT_EQ(results.size(), 2);
    const DecodedImage& fitted = results.at(0);
    const DecodedImage& full = results.at(1);
    EXPECT_TRUE(fitted.preview);
    ASSERT_TRUE(fitted.fitted);
    EXPECT_EQ(fitted.fullSize, QSize(1600, 1200));
    ASSERT_EQ(fitted.shown.size(), QSize(360, 270));

    // The full path: upright at full size.
    ASSERT_TRUE(full.picture);
    ASSERT_EQ(full.picture->width(), 1600);
    ASSERT_EQ(full.picture->height(), 1200);
    EXPECT_GT(fixtures::psnr(*full.picture, upright), 35.0);

    // The reduced path: the full decode reduced by the view's own filter, near enough that
    // no one can tell them apart.
    const imaging::Image reduced =
        imaging::resample(*full.picture, 360, 270, imaging::Filter::Lanczos3);
    EXPECT_GE(fixtures::psnr(widgets::FromQImage(fitted.shown), reduced), 40.0);
}

INSTANTIATE_TEST_SUITE_P(Orientations, FittedPicture,
                         ::testing::Values(OrientationCase{1, 0}, OrientationCase{6, 3},
                                           OrientationCase{8, 1}),
                         [](const auto& param) {
                             return "Orientation" + std::to_string(param.param.orientation);
                         });

TEST(DecodeLater, ACamerasPreviewOfTheImagesProportionsShowsFirst) {
    struct Case {
        QSize thumbnail;
        bool used;
    };
    // The fitted picture is 360 × 270; a preview of at least half that is worth showing.
    for (const Case& c : {Case{{400, 300}, true}, Case{{400, 200}, false}}) {
        SCOPED_TRACE(c.thumbnail.height());
        test::TempFolder folder;
        imaging::Image image = Upright(1600, 1200);
        const imaging::Image thumbnail = imaging::resample(
            image, c.thumbnail.width(), c.thumbnail.height(), imaging::Filter::Linear);
        image.metadata().exif = fixtures::exifWithThumbnail(1, imaging::encodeJpeg(thumbnail, {}));
        const QString path = folder.file(QStringLiteral("camera.jpg"));
        imaging::saveImage(image, path.toStdString());

        const QList<DecodedImage> results = DecodeLater(path, QSize(360, 300)).results();
        ASSERT_EQ(results.size(), c.used ? 3 : 2); // then the fitted and full decodes
        if (c.used) {
            EXPECT_TRUE(results.first().preview);
            EXPECT_FALSE(results.first().fitted);
            EXPECT_EQ(results.first().shown.size(), c.thumbnail);
            EXPECT_EQ(results.first().fullSize, QSize(1600, 1200));
        }
        EXPECT_TRUE(results.at(results.size() - 2).fitted);
        EXPECT_TRUE(results.last().picture);
    }
}

// Without a quick reduced decode, a fitted picture would cost a second whole decode: a PNG
// is decoded once at full size, and a raw file without a preview is developed by the full
// decode alone, not a second time beside it for the quick picture.
TEST(DecodeLater, AFileWithoutAQuickReducedDecodeIsDecodedOnce) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        QSize full;
    };
    const Case cases[] = {
        {"large.png",
         [](const std::string& path) { imaging::saveImage(Upright(800, 600), path); },
         {800, 600}},
        {"photo.raw",
         [](const std::string& path) {
             fixtures::writeBytes(path, fixtures::headerlessRaw());
             EXPECT_FALSE(imaging::loadCameraRawPreview(path, 200, 150));
         },
         {1632, 1208}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const QString path = folder.file(QString::fromLatin1(c.name));
        c.write(path.toStdString());
        const QList<DecodedImage> results = DecodeLater(path, QSize(200, 150)).results();
        ASSERT_EQ(results.size(), 1);
        const DecodedImage& full = results.first();
        ASSERT_TRUE(full.picture);
        EXPECT_EQ(QSize(full.picture->width(), full.picture->height()), c.full);
        EXPECT_EQ(full.shown.size(), c.full);
    }
}

// A raw file's own preview is its fitted picture. Of the developed picture's proportions
// it stands for the developed picture at that size, so the view keeps it once the
// development arrives; of other proportions it is only itself.
TEST(DecodeLater, ARawFilesPreviewStandsForTheDevelopedPictureOnlyInItsProportions) {
    struct Case {
        QSize preview, fullSize, fitted;
    };
    for (const Case& c :
         {Case{{320, 240}, {640, 480}, {200, 150}}, Case{{320, 180}, {320, 180}, {267, 150}}}) {
        SCOPED_TRACE(c.preview.height());
        test::TempFolder folder;
        imaging::Image preview(c.preview.width(), c.preview.height(), 3);
        for (int y = 0; y < preview.height(); ++y)
            for (int x = 0; x < preview.width(); ++x)
                std::memcpy(preview.pixel(x, y), "\x14\x28\xe6", 3); // a blue no sensor gives
        const QString path = folder.file(QStringLiteral("photo.nef"));
        fixtures::writeBytes(path.toStdString(), fixtures::dngWithPreview(640, 480, preview));

        const QList<DecodedImage> results = DecodeLater(path, QSize(300, 150)).results();
        ASSERT_EQ(results.size(), 2);
        const DecodedImage& fitted = results.first();
        EXPECT_TRUE(fitted.fitted);
        EXPECT_EQ(fitted.fullSize, c.fullSize);
        ASSERT_EQ(fitted.shown.size(), c.fitted);
        const QColor middle = fitted.shown.pixelColor(c.fitted.width() / 2, c.fitted.height() / 2);
        EXPECT_NEAR(middle.blue(), 0xe6, 8);
        EXPECT_NEAR(middle.red(), 0x14, 8);
        ASSERT_TRUE(results.last().picture);
        EXPECT_EQ(results.last().picture->width(), 640);
        EXPECT_EQ(results.last().picture->height(), 480);
    }
}

} // namespace
