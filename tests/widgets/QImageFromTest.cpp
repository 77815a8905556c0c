#include "widgets/QImageFrom.h"

#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <memory>

using namespace vistorn;

namespace {

// Every channel of every pixel differs, and rows have padding (the width is odd).
std::shared_ptr<const imaging::Image> Picture(int channels) {
    auto image = std::make_shared<imaging::Image>(37, 11, channels);
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
            for (int c = 0; c < channels; ++c)
                image->pixel(x, y)[c] = std::uint8_t(x * 5 + y * 7 + c * 50);
    return image;
}

// What Qt reads at a pixel, as the engine's channels.
std::vector<int> Channels(const QImage& image, int x, int y, int channels) {
    const QColor colour = image.pixelColor(x, y);
    switch (channels) {
    case 1:
        return {colour.red()};
    case 2:
        return {colour.red(), colour.alpha()};
    case 3:
        return {colour.red(), colour.green(), colour.blue()};
    default:
        return {colour.red(), colour.green(), colour.blue(), colour.alpha()};
    }
}

class SharedQImage : public ::testing::TestWithParam<int> {};

TEST_P(SharedQImage, DrawsTheSamePixelsAndKeepsThemAliveAsLongAsItLives) {
    const int channels = GetParam();
    std::shared_ptr<const imaging::Image> picture = Picture(channels);
    const std::weak_ptr<const imaging::Image> watch = picture;
    const imaging::Image expected = *picture;
    QImage shown = widgets::ToQImage(picture);
    ASSERT_FALSE(shown.isNull());
    // Grey with alpha has no Qt format and is copied; the others share the block.
    EXPECT_EQ(shown.constBits() == picture->data(), channels != 2);

    picture.reset(); // the viewer drops its picture first, say after an edit
    EXPECT_EQ(watch.expired(), channels == 2);
    // A copy read on another thread after the first QImage is gone.
    QImage copy = shown;
    shown = QImage();
    const auto read = QtConcurrent::run([copy, channels] {
        std::vector<std::vector<int>> rows;
        for (int y = 0; y < copy.height(); ++y)
            for (int x = 0; x < copy.width(); ++x)
                rows.push_back(Channels(copy, x, y, channels));
        return rows;
    });
    const std::vector<std::vector<int>> seen = read.result();
    std::size_t i = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x, ++i)
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(seen[i][std::size_t(c)], expected.pixel(x, y)[c]) << x << "," << y;

    // Painting on the QImage never reaches the decoded picture: Qt paints on a copy.
    if (const std::shared_ptr<const imaging::Image> still = watch.lock()) {
        copy.setPixelColor(0, 0, QColor(1, 2, 3));
        EXPECT_NE(copy.constBits(), still->data());
        EXPECT_EQ(still->pixel(0, 0)[0], expected.pixel(0, 0)[0]);
    }
    copy = QImage();
    EXPECT_TRUE(watch.expired()) << "the last QImage let the pixels go";
}

INSTANTIATE_TEST_SUITE_P(Channels, SharedQImage, ::testing::Values(1, 2, 3, 4));

TEST(SharedQImage, AnEmptyPictureGivesANullImage) {
    EXPECT_TRUE(widgets::ToQImage(std::shared_ptr<const imaging::Image>()).isNull());
    EXPECT_TRUE(widgets::ToQImage(std::make_shared<const imaging::Image>()).isNull());
}

// An animation frame is painted from its own pixels: marked opaque only when no pixel,
// the last one included, lets anything through.
TEST(SharedQImage, ForPaintingWithoutCopyMarksOnlyWhollyOpaqueFramesOpaque) {
    struct Case {
        int lastAlpha;
        QImage::Format format;
    };
    for (const Case& c : {Case{255, QImage::Format_RGBX8888}, Case{254, QImage::Format_RGBA8888},
                          Case{0, QImage::Format_RGBA8888}}) {
        auto frame = std::make_shared<imaging::Image>(37, 11, 4);
        for (int y = 0; y < frame->height(); ++y)
            for (int x = 0; x < frame->width(); ++x)
                frame->pixel(x, y)[3] = 255;
        frame->pixel(36, 10)[3] = std::uint8_t(c.lastAlpha);
        const QImage shown = widgets::ForPaintingWithoutCopy(frame);
        EXPECT_EQ(shown.format(), c.format) << c.lastAlpha;
        EXPECT_EQ(shown.constBits(), frame->data()) << "painted from the frame's own pixels";
        EXPECT_EQ(shown.pixelColor(36, 10).alpha(), c.lastAlpha);
    }
    EXPECT_TRUE(widgets::ForPaintingWithoutCopy(nullptr).isNull());
}

} // namespace
