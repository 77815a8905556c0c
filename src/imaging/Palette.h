#pragma once

#include "imaging/Image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vistorn::imaging {

using Rgba = std::array<std::uint8_t, 4>;

// An image as palette indices, one byte per pixel, rows without padding.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<Rgba> palette;
    std::vector<std::uint8_t> indices;

    std::uint8_t at(int x, int y) const {
        return indices[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

// The image as a palette image when it has at most `maxColours` distinct colours, in order
// of first appearance; nothing otherwise.
std::optional<IndexedImage> toIndexed(const Image& image, std::size_t maxColours = 256);

// Bits per index for a palette of this many colours: 1, 4 or 8.
int paletteBitsFor(std::size_t colours) noexcept;

// Number of distinct pixel values (grey levels, RGB triples or RGBA quadruples).
std::size_t countColors(const Image& image);

// Expands indexed pixels into an image: grey when every palette entry is grey and opaque,
// RGB when all are opaque, RGBA otherwise.
Image fromIndexed(const IndexedImage& indexed);

} // namespace vistorn::imaging
