/*
 * Converts pixels between imaging::Image and QImage. When the image's layout matches a Qt format,
 * ToQImage wraps the pixels without copying: it puts a shared_ptr copy on the heap and hands it to
 * QImage as cleanup data, so the pixels stay alive until the last QImage sharing them is
 * destroyed. Other layouts, and the const-reference overload, copy row by row into a new QImage.
 * RowsOf gives a view over a QImage's own rows, and FromQImage copies any QImage into a packed
 * grey, RGB or RGBA image.
 */
#include "widgets/QImageFrom.h"

#include <cstring>

namespace vistorn::widgets {

namespace {

// Only 1, 3 and 4 channels have a Qt format with the same bytes; any other count makes ToQImage
// copy.
QImage::Format WrappableFormat(int channels) {
    switch (channels) {
    case 1:
        return QImage::Format_Grayscale8;
    case 3:
        return QImage::Format_RGB888;
    case 4:
        return QImage::Format_RGBA8888;
    default:
        return QImage::Format_Invalid;
    }
}

using SharedPixels = std::shared_ptr<const imaging::Image>;

void ReleaseShare(void* share) {
    // Deleting the heap copy drops its reference to the pixels, and the image is freed if no other
    // owner holds one.
    delete static_cast<SharedPixels*>(share);
}

bool Opaque(const imaging::Image& image) {
    for (int y = 0; y < image.height(); ++y) {
        // Called only for four-channel images; byte 3 of each pixel is alpha, and the first value
        // below 255 ends the scan.
        const std::uint8_t* alpha = image.row(y) + 3;
        for (int x = 0; x < image.width(); ++x, alpha += 4)
            if (*alpha != 255)
                return false;
    }
    return true;
}

// `image` as a QImage of `format` over the same pixels.
QImage Wrap(std::shared_ptr<const imaging::Image> image, QImage::Format format) {
    // Rows are padded to 4 bytes and the block is malloc-aligned, as QImage requires.
    const std::uint8_t* pixels = image->data();
    const int width = image->width(), height = image->height();
    const auto stride = qsizetype(image->stride());
    auto* share = new SharedPixels(std::move(image));
    QImage wrapped(pixels, width, height, stride, format, ReleaseShare, share);
    if (wrapped.isNull())
        ReleaseShare(share); // Qt refused the block and keeps no cleanup
    return wrapped;
}

} // namespace

QImage ToQImage(std::shared_ptr<const imaging::Image> image) {
    if (!image || image->empty())
        return {};
    const QImage::Format format = WrappableFormat(image->channels());
    if (format == QImage::Format_Invalid)
        return ToQImage(*image);
    return Wrap(std::move(image), format);
}

QImage ForPaintingWithoutCopy(std::shared_ptr<const imaging::Image> image) {
    // RGBX8888 reads the fourth byte as unused, which is right only when every alpha is 255; the
    // picture can then be painted as opaque.
    if (image && !image->empty() && image->channels() == 4 && Opaque(*image))
        return Wrap(std::move(image), QImage::Format_RGBX8888);
    return ToQImage(std::move(image));
}

QImage ToQImage(const imaging::Image& image) {
    if (image.empty())
        return {};
    const int width = image.width();
    const int height = image.height();
    if (image.channels() == 2) {
        // Qt has no grey + alpha format; spread it into RGBA.
        QImage result(width, height, QImage::Format_RGBA8888);
        if (result.isNull())
            return {};
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* from = image.row(y);
            uchar* to = result.scanLine(y);
            for (int x = 0; x < width; ++x, from += 2, to += 4) {
                // A grey-and-alpha pixel of (200, 128) becomes (200, 200, 200, 128).
                to[0] = to[1] = to[2] = from[0];
                to[3] = from[1];
            }
        }
        return result;
    }
    QImage::Format format = QImage::Format_Invalid;
    switch (image.channels()) {
    case 1:
        format = QImage::Format_Grayscale8;
        break;
    case 3:
        format = QImage::Format_RGB888;
        break;
    case 4:
        format = QImage::Format_RGBA8888;
        break;
    default:
        return {};
    }
    QImage result(width, height, format);
    if (result.isNull())
        return {};
    // Only the pixel bytes are copied, because the two images can pad their rows differently.
    const std::size_t rowBytes = std::size_t(width) * std::size_t(image.channels());
    for (int y = 0; y < height; ++y)
        std::memcpy(result.scanLine(y), image.row(y), rowBytes);
    return result;
}

imaging::PixelRows RowsOf(const QImage& image) {
    int channels = 0;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        channels = 1;
        break;
    case QImage::Format_RGB888:
        channels = 3;
        break;
    case QImage::Format_RGBA8888:
        channels = 4;
        break;
    default:
        // Formats whose bytes differ from packed grey, RGB or RGBA give empty rows. The rows point
        // into the QImage's bits, so the QImage must outlive them.
        return {};
    }
    return {image.constBits(), image.width(), image.height(), channels,
            std::size_t(image.bytesPerLine())};
}

QImage ForPainting(const QImage& image) {
    // Either way the result has four bytes per pixel; premultiplied alpha is kept only for images
    // that have an alpha channel.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

imaging::Image FromQImage(const QImage& image) {
    if (image.isNull())
        return {};
    // Indexed and one-bit images are grey when their palette is; the check is cheap for them,
    // unlike for 32-bit images where it reads every pixel.
    const bool grey = image.format() == QImage::Format_Grayscale8 ||
                      image.format() == QImage::Format_Grayscale16 ||
                      (image.depth() <= 8 && !image.hasAlphaChannel() && image.isGrayscale());
    QImage::Format format = QImage::Format_RGB888;
    int channels = 3;
    if (grey) {
        format = QImage::Format_Grayscale8;
        channels = 1;
    } else if (image.hasAlphaChannel()) {
        format = QImage::Format_RGBA8888;
        channels = 4;
    }
    // 16-bit grey comes out at 8 bits, and any other image without alpha ends up as RGB888.
    const QImage source = image.convertToFormat(format);
    if (source.isNull())
        return {};
    imaging::Image result(source.width(), source.height(), channels);
    const std::size_t rowBytes = std::size_t(source.width()) * std::size_t(channels);
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(result.row(y), source.constScanLine(y), rowBytes);
    return result;
}

} // namespace vistorn::widgets
