// Above 100 % the part of the picture in view is enlarged with the Lanczos filter on the pool,
// after a smooth draft drawn at once.
#include "ImageViewFixture.h"

namespace vistorn::widgets {
namespace {

using namespace viewtest;

// The whole picture enlarged by Lanczos to `size`, as the view would show it without limits.
QImage enlarged(const QImage& picture, QSize size) {
    return ToQImage(imaging::resample(FromQImage(picture), size.width(), size.height(),
                                      imaging::Filter::Lanczos3))
        .convertToFormat(QImage::Format_RGB32);
}

// How many pixels of the view differ from `expected` (read from `offset` on) by more than
// `tolerance` in any channel.
int differing(const QImage& shown, const QImage& expected, QPoint offset, int tolerance) {
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = expected.pixel(x + offset.x(), y + offset.y());
            if (std::abs(qRed(a) - qRed(b)) > tolerance ||
                std::abs(qGreen(a) - qGreen(b)) > tolerance ||
                std::abs(qBlue(a) - qBlue(b)) > tolerance)
                ++count;
        }
    return count;
}

TEST(ImageView, EnlargedThePartInViewIsDrawnWithLanczosAfterTheDraft) {
    ViewFixture f({200, 160});
    const QImage picture = noise(120, 90);
    const QImage expected = enlarged(picture, picture.size() * 4);
    f.view.setImage(picture);
    f.view.setZoom(400);
    // Scrolled in the middle, then to both ends: each wants a copy of another part.
    for (const QPoint scrolled : {QPoint(100, 60), QPoint(0, 0), QPoint(280, 200)}) {
        SCOPED_TRACE(testing::Message() << scrolled.x() << "," << scrolled.y());
        f.view.horizontalScrollBar()->setValue(scrolled.x());
        f.view.verticalScrollBar()->setValue(scrolled.y());
        ASSERT_EQ(f.view.imageRect().topLeft(), -QPointF(scrolled));
        EXPECT_FALSE(f.view.hasScaledCopy());
        const QImage draft = shot(f.view); // drawn at once, while the copy is made
        EXPECT_GT(differing(draft, expected, scrolled, 8), draft.width() * draft.height() / 4);
        QTRY_VERIFY_WITH_TIMEOUT(f.view.hasScaledCopy(), 10000);
        const QImage image = shot(f.view);
        EXPECT_EQ(differing(image, expected, scrolled, 1), 0);
    }
}

// At zooms that are no whole multiple the part still lies where its pixels are: on a steep
// gradient a part put a pixel off would show in every pixel of the view.
TEST(ImageView, AnEnlargedPartAtAnyZoomCoversTheViewWhereItsPixelsAre) {
    QImage gradient(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x * 2, y * 2, 128));
    for (const double zoom : {250.0, 137.0}) {
        SCOPED_TRACE(zoom);
        ViewFixture f({100, 80}); // smaller than the picture at both zooms, so it scrolls
        f.view.setImage(gradient);
        f.view.setZoom(zoom);
        f.view.horizontalScrollBar()->setValue(37);
        f.view.verticalScrollBar()->setValue(21);
        const QSize size(int(std::lround(120 * zoom / 100)), int(std::lround(90 * zoom / 100)));
        const QImage expected = enlarged(gradient, size);
        const QPoint offset = -f.view.imageRect().topLeft().toPoint();
        ASSERT_EQ(offset, QPoint(37, 21));
        shot(f.view);
        QTRY_VERIFY_WITH_TIMEOUT(f.view.hasScaledCopy(), 10000);
        EXPECT_EQ(differing(shot(f.view), expected, offset, 2), 0);
    }
}

TEST(ImageView, AnEnlargedPartLeftBeforeItsCopyCameIsNeverDrawn) {
    ViewFixture f({200, 160});
    const QImage picture = noise(120, 90);
    const QImage expected = enlarged(picture, picture.size() * 4);
    f.view.setImage(picture);
    f.view.setZoom(400);
    f.view.verticalScrollBar()->setValue(0);
    // Each position is drawn, so its copy is asked for, and left at once.
    for (const int x : {0, 40, 80, 120, 160}) {
        f.view.horizontalScrollBar()->setValue(x);
        f.view.viewport()->repaint();
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.view.hasScaledCopy(), 10000);
    EXPECT_EQ(differing(shot(f.view), expected, {160, 0}, 1), 0);
    // Back at 100 % the pixels are the picture's own, with no copy.
    f.view.setZoom(100);
    const QImage same = shot(f.view);
    EXPECT_FALSE(f.view.hasScaledCopy());
    const QPoint origin = f.view.imageRect().topLeft().toPoint();
    EXPECT_EQ(differing(same.copy(QRect(origin, picture.size())), picture, {}, 0), 0);
}

} // namespace
} // namespace vistorn::widgets
