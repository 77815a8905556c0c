// The sample pictures, each drawn from scratch at a fixed size.
#pragma once

#include <QImage>

namespace samples {

// Drawn scenes (Scenes.cpp, CoastAndMountainScenes.cpp).
QImage drawLandscape();
QImage drawCityAtNight();
QImage drawStillLife();
QImage drawPoster();
QImage drawLighthousePortrait(); // upright; the writer stores it sideways
QImage drawSailboat();           // flat colours only, so it fits a GIF palette
QImage drawAlpineValley();       // about 12 megapixels of fine detail

// Charts and gradients (Charts.cpp).
QImage drawLinearGradients();
QImage drawRadialGradient();
QImage drawHueWheel(); // has an alpha channel
QImage drawTestChart();
QImage drawPixelSprite(); // 16x16 palette image with a transparent index

} // namespace samples
