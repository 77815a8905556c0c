#pragma once
// Slides of known colours on disk, and a look at what the show's strip draws.

#include "SolidImages.h"
#include "TempFolder.h"
#include "imaging/Imaging.h"
#include "show/KvImageShow.h"
#include "show/TDShowFull.h"
#include "widgets/ThumbStrip.h"

#include <QStringList>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace vistorn::showtest {

inline const QColor kRed(220, 30, 30);
inline const QColor kGreen(30, 200, 40);
inline const QColor kBlue(30, 40, 220);

using test::near;
using test::solid;

// Three slides larger than the screen, red, green and blue, in a folder of their own.
struct Slides {
    Slides() {
        const QColor colors[] = {kRed, kGreen, kBlue};
        for (int i = 0; i < 3; ++i) {
            const QString path = folder.file(QStringLiteral("slide%1.jpg").arg(i));
            imaging::saveImage(solid(1200, 900, colors[i]), path.toStdString());
            paths << path;
        }
    }
    test::TempFolder folder;
    QStringList paths;
};

inline QColor centreOf(widgets::ThumbStrip& strip) {
    const QImage shot = strip.viewport()->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

inline QColor cornerOf(widgets::ThumbStrip& strip) {
    return strip.viewport()->grab().toImage().pixelColor(0, 0);
}

} // namespace vistorn::showtest
