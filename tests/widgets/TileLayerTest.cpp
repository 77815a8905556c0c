#include "widgets/TileLayer.h"

#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

using namespace vistorn::widgets;

namespace {

struct ShrinkCase {
    int deviceWidth;
    int shownPictureWidth;
    int expected;
};

class TileShrinkTest : public ::testing::TestWithParam<ShrinkCase> {};

// A picture 30000 pixels wide: tiles are at least as detailed as the screen, never more
// than twice, and the fitted picture serves alone where it is as detailed.
TEST_P(TileShrinkTest, GivesAtLeastOneTilePixelPerDevicePixel) {
    const ShrinkCase& c = GetParam();
    EXPECT_EQ(TileShrinkFor(QSize(30000, 20000), c.deviceWidth, c.shownPictureWidth), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TileShrinkTest,
                         ::testing::Values(ShrinkCase{30000, 1920, 1}, // 100 %
                                           ShrinkCase{60000, 1920, 1}, // enlarged
                                           ShrinkCase{15001, 1920, 1}, // just over 50 %
                                           ShrinkCase{15000, 1920, 2}, // 50 %
                                           ShrinkCase{3750, 1920, 8},  // 1/8
                                           ShrinkCase{3000, 1920, 8},  // 1/10
                                           ShrinkCase{1920, 1920, 0},  // fitted
                                           ShrinkCase{3000, 3750, 0},  // the picture at hand
                                           ShrinkCase{1800, 900, 0})); // too far out

// Each tile is one colour named by its place, so a pixel tells which tile it came from.
class ColouredTiles : public TileSource {
public:
    QSet<QPoint> missing;
    QList<QPoint> asked;
    int lastShrink = 0;
    void beginRequests() override { asked.clear(); }
    QImage tile(int shrink, int column, int row) override {
        lastShrink = shrink;
        asked << QPoint(column, row);
        if (missing.contains(QPoint(column, row)))
            return {};
        const QSize full(1600 / shrink, 1200 / shrink);
        QImage image(std::min(Side, full.width() - column * Side),
                     std::min(Side, full.height() - row * Side), QImage::Format_RGB32);
        image.fill(colourOf(column, row));
        return image;
    }
    static QColor colourOf(int column, int row) { return QColor(40 * column, 40 * row, 200); }
};

TEST(DrawTiles, AtOneToOneEveryPixelComesFromItsTileAndAMissingTileLeavesWhatIsBelow) {
    ColouredTiles tiles;
    tiles.missing = {QPoint(2, 1)};
    QImage viewport(400, 300, QImage::Format_RGB32);
    viewport.fill(Qt::black);
    // The picture scrolled so that the corner of four tiles lies in view, 100 %.
    const QRectF target(-850, -400, 1600, 1200);
    {
        QPainter painter(&viewport);
        DrawTiles(painter, tiles, QSize(1600, 1200), target, QRectF(viewport.rect()), 1.0, 400);
    }
    EXPECT_EQ(tiles.lastShrink, 1);
    EXPECT_EQ(tiles.asked.size(), 4) << "only the tiles in view are asked for";
    for (const QPoint at : {QPoint(0, 0), QPoint(173, 111), QPoint(174, 112), QPoint(399, 0),
                            QPoint(0, 299), QPoint(399, 299)}) {
        const int column = (at.x() + 850) / 512, row = (at.y() + 400) / 512;
        const QColor expected = tiles.missing.contains(QPoint(column, row))
                                    ? QColor(Qt::black)
                                    : ColouredTiles::colourOf(column, row);
        EXPECT_EQ(viewport.pixelColor(at), expected) << at.x() << "," << at.y();
    }
}

TEST(DrawTiles, ReducedTilesCoverThePictureWithoutASeam) {
    ColouredTiles tiles;
    QImage viewport(700, 500, QImage::Format_RGB32);
    viewport.fill(Qt::black);
    // 1600 × 1200 shown at 0.4: tiles halved, each 512 pixels of them drawn 409.6 wide.
    const QRectF target(10, 10, 640, 480);
    {
        QPainter painter(&viewport);
        DrawTiles(painter, tiles, QSize(1600, 1200), target, target, 1.0, 300);
    }
    EXPECT_EQ(tiles.lastShrink, 2);
    for (int x = 10; x < 650; ++x)
        ASSERT_NE(viewport.pixelColor(x, 240), QColor(Qt::black)) << x;
    for (int y = 10; y < 490; ++y)
        ASSERT_NE(viewport.pixelColor(420, y), QColor(Qt::black)) << y;
}

} // namespace
