#include "imaging/PnmCodec.h"

#include "imaging/PixelAdjustments.h"

#include <string>

namespace vistorn::imaging {

std::vector<std::uint8_t> encodePnm(const Image& source, PnmKind kind) {
    const Image image =
        kind == PnmKind::Pixmap ? toRgb(source) : toGrey(compositeOverWhite(source));
    const char* magic = kind == PnmKind::Bitmap ? "P4" : kind == PnmKind::Graymap ? "P5" : "P6";
    std::string header = std::string(magic) + "\n" + std::to_string(image.width()) + " " +
                         std::to_string(image.height()) + "\n";
    if (kind != PnmKind::Bitmap)
        header += "255\n";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* p = image.row(y);
        if (kind != PnmKind::Bitmap) {
            out.insert(out.end(), p,
                       p + std::size_t(image.width()) * std::size_t(image.channels()));
            continue;
        }
        // In a bitmap a set bit is black.
        std::vector<std::uint8_t> line((std::size_t(image.width()) + 7) / 8, 0);
        for (int x = 0; x < image.width(); ++x)
            if (p[x] < 128)
                line[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

} // namespace vistorn::imaging
