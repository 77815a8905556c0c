// The preview a camera stored in a JPEG is taken only when it is large enough and has the
// image's own proportions, and it is turned the way the image is.
#include "imaging/EmbeddedPreview.h"

#include "FixtureImages.h"
#include "imaging/Imaging.h"
#include "imaging/JpegCodec.h"

#include <gtest/gtest.h>

namespace vistorn::imaging {
namespace {

struct PreviewCase {
    const char* what;
    int thumbWidth, thumbHeight; // as stored, like the image (800 × 600 stored)
    int orientation;
    int minWidth, minHeight; // as shown
    bool used;
    int shownWidth, shownHeight; // of the preview handed out
};

class EmbeddedPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(EmbeddedPreview, IsTakenOnlyWhenLargeEnoughAndOfTheImagesProportions) {
    const PreviewCase& c = GetParam();
    Image image = testing::gradient(800, 600);
    // A blue preview of a red-to-green image: what comes back shows where it came from.
    Image thumbnail(c.thumbWidth, c.thumbHeight, 3);
    for (int y = 0; y < c.thumbHeight; ++y)
        for (int x = 0; x < c.thumbWidth; ++x)
            thumbnail.pixel(x, y)[2] = 255;
    image.metadata().exif = testing::exifWithThumbnail(c.orientation, encodeJpeg(thumbnail, {}));
    image.setOrientation(c.orientation);
    const std::vector<std::uint8_t> file = encodeJpeg(image, {90, 0});

    const std::optional<Image> preview = decodeEmbeddedPreview(file, c.minWidth, c.minHeight);
    ASSERT_EQ(preview.has_value(), c.used);
    if (!c.used)
        return;
    EXPECT_EQ(preview->width(), c.shownWidth);
    EXPECT_EQ(preview->height(), c.shownHeight);
    EXPECT_GT(preview->pixel(c.shownWidth / 2, c.shownHeight / 2)[2], 240);
}

INSTANTIATE_TEST_SUITE_P(
    Previews, EmbeddedPreview,
    ::testing::Values(PreviewCase{"Fits", 400, 300, 1, 200, 150, true, 400, 300},
                      PreviewCase{"OtherProportions", 400, 200, 1, 200, 100, false, 0, 0},
                      PreviewCase{"TooSmall", 160, 120, 1, 200, 150, false, 0, 0},
                      PreviewCase{"TurnedBySix", 400, 300, 6, 150, 200, true, 300, 400},
                      PreviewCase{"TurnedByEight", 400, 300, 8, 150, 200, true, 300, 400}),
    [](const auto& param) { return std::string(param.param.what); });

TEST(EmbeddedPreview, AFileWithoutOneHasNone) {
    const std::vector<std::uint8_t> file = encodeJpeg(testing::gradient(80, 60), {90, 0});
    EXPECT_FALSE(decodeEmbeddedPreview(file, 10, 10).has_value());
}

// From a file, only its start is read for the preview, however large the image after it.
TEST(EmbeddedPreview, IsFoundInALargeFileFromItsStart) {
    Image image = testing::noisy(2000, 1500);
    Image thumbnail(400, 300, 3);
    image.metadata().exif = testing::exifWithThumbnail(1, encodeJpeg(thumbnail, {}));
    const std::vector<std::uint8_t> file = encodeJpeg(image, {95, 0});
    ASSERT_GT(file.size(), 1024u * 1024u);
    const testing::TempDir folder;
    const std::string path = (folder.path() / "large.jpg").string();
    testing::writeBytes(path, file);
    const std::optional<Image> preview = loadEmbeddedPreview(path, 200, 150);
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->width(), 400);
    EXPECT_FALSE(loadEmbeddedPreview((folder.path() / "missing.jpg").string(), 200, 150));
}

} // namespace
} // namespace vistorn::imaging
