#pragma once
// Bridges the Qt-free image engine to Qt's painting.

#include "imaging/Image.h"

#include <QImage>

namespace vistorn::widgets {

// A deep copy of `image` as a QImage (grey, grey + alpha, RGB or RGBA kept as such, alpha
// not premultiplied); a null QImage for an empty image. The copy outlives `image`.
QImage ToQImage(const imaging::Image& image);

// The inverse: grey QImages become one channel, those with alpha RGBA (not premultiplied),
// all others RGB. An empty image for a null QImage.
imaging::Image FromQImage(const QImage& image);

} // namespace vistorn::widgets
