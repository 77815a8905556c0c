#include "widgets/QImageFrom.h"

#include <cstring>

namespace vistorn::widgets {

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
    const std::size_t rowBytes = std::size_t(width) * std::size_t(image.channels());
    for (int y = 0; y < height; ++y)
        std::memcpy(result.scanLine(y), image.row(y), rowBytes);
    return result;
}

} // namespace vistorn::widgets
