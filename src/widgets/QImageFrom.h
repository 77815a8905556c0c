#pragma once
// Bridges the Qt-free image engine to Qt's painting.

#include "imaging/Image.h"

#include <QImage>
#include <memory>

namespace vistorn::widgets {

// A deep copy of `image` as a QImage (grey, grey + alpha, RGB or RGBA kept as such, alpha
// not premultiplied); a null QImage for an empty image. The copy outlives `image`.
QImage ToQImage(const imaging::Image& image);

// `image` as a QImage over the same pixels, without a copy, where Qt has the format (grey,
// RGB, RGBA; grey + alpha is copied into RGBA). The QImage and every copy of it keep the
// pixels alive through a share of `image`. The pixels are read-only through it: writing
// to the QImage makes Qt detach it into a copy of its own first.
QImage ToQImage(std::shared_ptr<const imaging::Image> image);

// The rows of `image` as the engine reads them, without a copy, when Qt's format is one the
// engine holds (grey, RGB, RGBA); empty for any other format. Valid while `image` lives.
imaging::PixelRows RowsOf(const QImage& image);

// The format Qt paints fastest, for a picture drawn one to one many times: RGB32, or
// premultiplied ARGB32 when it has alpha.
QImage ForPainting(const QImage& image);

// For a picture painted a few times and let go, such as an animation's frame: the pixels
// wrapped as ToQImage(shared) does, not copied into ForPainting's format. An RGBA picture
// without a transparent pixel is marked opaque, which Qt paints nearly as fast as RGB32.
QImage ForPaintingWithoutCopy(std::shared_ptr<const imaging::Image> image);

// The inverse: grey QImages become one channel, those with alpha RGBA (not premultiplied),
// all others RGB. An empty image for a null QImage.
imaging::Image FromQImage(const QImage& image);

} // namespace vistorn::widgets
