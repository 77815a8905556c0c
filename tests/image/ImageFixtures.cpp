/*
 * Builds three-channel test pictures pixel by pixel from formulas of x and y, and writes one to
 * disk: WriteQuadrantPicture feeds QuadrantPicture to saveImage at JPEG quality 90, leaving the
 * format to saveImage.
 */
#include "ImageFixtures.h"

#include "imaging/Imaging.h"

namespace vistorn::test {

imaging::Image Colourful(int width, int height) {
    imaging::Image image(width, height, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = std::uint8_t(x * 255 / width);
            p[1] = std::uint8_t(y * 255 / height);
            // Wraps at 256: x + y = 300 gives 44.
            p[2] = std::uint8_t((x + y) % 256);
        }
    return image;
}

imaging::Image QuadrantPicture(int width, int height) {
    imaging::Image image(width, height, 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            // The left half ramps with x; a 64-wide picture gives red from 40 to 71 there.
            p[0] = std::uint8_t(right ? 220 : 40 + x);
            p[1] = std::uint8_t(bottom ? 200 : 30 + y);
            p[2] = std::uint8_t(right && bottom ? 210 : 60);
        }
    }
    return image;
}

void WriteQuadrantPicture(const QString& path, int width, int height) {
    imaging::SaveOptions options;
    options.jpegQuality = 90;
    imaging::saveImage(QuadrantPicture(width, height), path.toStdString(), options);
}

} // namespace vistorn::test
