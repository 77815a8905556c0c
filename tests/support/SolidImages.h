#pragma once
// Pictures of one colour, and a colour comparison that forgives lossy coding and smoothing.

#include "imaging/Image.h"

#include <QColor>
#include <cstdint>
#include <cstdlib>

namespace vistorn::test {

inline imaging::Image solid(int width, int height, const QColor& color) {
    imaging::Image image(width, height, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = std::uint8_t(color.red());
            p[1] = std::uint8_t(color.green());
            p[2] = std::uint8_t(color.blue());
        }
    return image;
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace vistorn::test
