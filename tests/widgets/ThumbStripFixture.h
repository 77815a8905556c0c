#pragma once
// Pictures, colours and a strip of known geometry shared by the thumbnail strip tests.

#include "SolidImages.h"
#include "TempFolder.h"
#include "imaging/Imaging.h"
#include "widgets/QImageFrom.h"
#include "widgets/ThumbStrip.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vistorn::widgets::striptest {

using test::TempFolder;

// Each cell is the thumbnail plus 4 px on every side (the 3 px selection frame and a pixel
// of air) plus the caption gap below.
constexpr int kPad = 4;
inline const QColor kStrip(255, 255, 255);
inline const QColor kThumb(0, 0, 0);
inline const QColor kRed(230, 20, 20);
inline const QColor kBlue(20, 20, 230);

using test::near;
using test::solid;

inline QString save(const TempFolder& folder, const QString& name, const imaging::Image& image) {
    const QString path = folder.file(name);
    imaging::saveImage(image, path.toStdString());
    return path;
}

inline bool bluish(const QColor& c) {
    return c.blue() > 150 && c.red() < 100 && c.green() < 160;
}

inline QImage shot(ThumbStrip& strip) {
    QImage image = strip.viewport()->grab().toImage();
    image.setDevicePixelRatio(1.0);
    return image.scaled(strip.viewport()->size()); // logical pixels whatever the screen
}

inline QRect thumbRect(const ThumbStrip& strip, int index) {
    const QRect cell = strip.itemRect(index);
    return QRect(cell.x() + kPad, cell.y() + kPad, strip.thumbWidth(), strip.thumbHeight());
}

// The copy the workers hand over: every channel layout, on widths whose rows are padded.

// A strip of known geometry: the viewport is exactly `viewWidth` × `viewHeight`.
struct StripFixture {
    ThumbStrip strip;
    StripFixture(int viewWidth, int viewHeight, int thumbW = 80, int thumbH = 60, int gap = 16) {
        strip.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        strip.setThumbSize(thumbW, thumbH);
        strip.setBottomGap(gap);
        strip.setStripColor(kStrip);
        strip.setThumbColor(kThumb);
        strip.resize(viewWidth + 200, viewHeight + 200);
        strip.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&strip));
        const QSize chrome = strip.size() - strip.viewport()->size();
        strip.resize(viewWidth + chrome.width(), viewHeight + chrome.height());
        EXPECT_EQ(strip.viewport()->size(), QSize(viewWidth, viewHeight));
    }
    void addItems(int count, const QString& source = {}) {
        for (int i = 0; i < count; ++i) {
            const int index = strip.addItem();
            if (!source.isEmpty())
                strip.setItemSource(index, source);
        }
    }
};

} // namespace vistorn::widgets::striptest
