/*
 * Converts between direct-colour images and palette images, and counts distinct colours. toIndexed
 * widens each pixel to RGBA, packs it into a 32-bit key and assigns palette slots in order of
 * first appearance through a hash map, stopping as soon as there are too many colours. fromIndexed
 * picks the narrowest channel count the palette needs and expands the indices back. countColors
 * uses a table of bits for RGB and a sort for other layouts.
 */
#include "imaging/Palette.h"

#include <algorithm>
#include <unordered_map>

namespace vistorn::imaging {

namespace {

// Grey is repeated into R, G and B, and a missing alpha becomes opaque 255. Any channel count
// above 3 reads four bytes.
Rgba rgbaAt(const std::uint8_t* p, int channels) {
    switch (channels) {
    case 1:
        return {p[0], p[0], p[0], 255};
    case 2:
        return {p[0], p[0], p[0], p[1]};
    case 3:
        return {p[0], p[1], p[2], 255};
    default:
        return {p[0], p[1], p[2], p[3]};
    }
}

// R goes in the low byte and alpha in the high one, so two colours share a key only when all four
// channels match.
std::uint32_t packed(const Rgba& c) {
    return std::uint32_t(c[0]) | (std::uint32_t(c[1]) << 8) | (std::uint32_t(c[2]) << 16) |
           (std::uint32_t(c[3]) << 24);
}

} // namespace

std::optional<IndexedImage> toIndexed(const Image& image, std::size_t maxColours) {
    IndexedImage indexed;
    indexed.width = image.width();
    indexed.height = image.height();
    indexed.indices.resize(std::size_t(image.width()) * std::size_t(image.height()));
    std::unordered_map<std::uint32_t, std::uint8_t> known;
    // The cap is 256 because indices are single bytes. A maxColours of 0 fails on the first pixel
    // of a non-empty image.
    maxColours = std::min<std::size_t>(maxColours, 256);
    std::size_t at = 0;
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* p = image.row(y);
        // Each row remembers the previous pixel's key and index, so a run of one colour skips the
        // hash lookup. The cache starts empty on every row.
        std::uint32_t lastKey = 0;
        std::uint8_t lastIndex = 0;
        bool haveLast = false;
        for (int x = 0; x < image.width(); ++x, p += image.channels()) {
            const Rgba colour = rgbaAt(p, image.channels());
            const std::uint32_t key = packed(colour);
            if (!haveLast || key != lastKey) {
                auto found = known.find(key);
                if (found == known.end()) {
                    // One colour more than allowed ends the whole conversion with nothing, however
                    // far it has got.
                    if (known.size() == maxColours)
                        return std::nullopt;
                    // A new colour's index is the palette size before it is appended. For example,
                    // red, blue, red gives palette red, blue and indices 0, 1, 0.
                    found = known.emplace(key, std::uint8_t(indexed.palette.size())).first;
                    indexed.palette.push_back(colour);
                }
                lastKey = key;
                lastIndex = found->second;
                haveLast = true;
            }
            indexed.indices[at++] = lastIndex;
        }
    }
    return indexed;
}

// Up to two colours fit in 1 bit and up to 16 in 4. Two bits is never chosen, so three colours
// give 4 bits.
int paletteBitsFor(std::size_t colours) noexcept {
    if (colours <= 2)
        return 1;
    if (colours <= 16)
        return 4;
    return 8;
}

std::size_t countColors(const Image& image) {
    if (image.channels() == 3) {
        // A bit per possible colour: 2 MiB, and no hashing.
        std::vector<bool> seen(1u << 24);
        std::size_t count = 0;
        for (int y = 0; y < image.height(); ++y) {
            const std::uint8_t* p = image.row(y);
            for (int x = 0; x < image.width(); ++x, p += 3) {
                const std::uint32_t key =
                    std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
                if (!seen[key]) {
                    seen[key] = true;
                    ++count;
                }
            }
        }
        return count;
    }
    // For other channel counts, each channel is shifted into one key per pixel, and up to four
    // channels fit in 32 bits. This costs one word per pixel and a sort.
    std::vector<std::uint32_t> values;
    values.reserve(std::size_t(image.width()) * std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* p = image.row(y);
        for (int x = 0; x < image.width(); ++x, p += image.channels()) {
            std::uint32_t key = 0;
            for (int c = 0; c < image.channels(); ++c)
                key = (key << 8) | p[c];
            values.push_back(key);
        }
    }
    std::sort(values.begin(), values.end());
    // std::unique gathers one value from each run of equal values at the front; the distance to
    // its returned end is the count.
    return std::size_t(std::unique(values.begin(), values.end()) - values.begin());
}

Image fromIndexed(const IndexedImage& indexed) {
    // An empty palette counts as both opaque and grey, so it gives a one-channel image.
    const bool opaque = std::all_of(indexed.palette.begin(), indexed.palette.end(),
                                    [](const Rgba& c) { return c[3] == 255; });
    const bool grey =
        opaque && std::all_of(indexed.palette.begin(), indexed.palette.end(),
                              [](const Rgba& c) { return c[0] == c[1] && c[1] == c[2]; });
    const int channels = grey ? 1 : opaque ? 3 : 4;
    Image image(indexed.width, indexed.height, channels);
    for (int y = 0; y < indexed.height; ++y) {
        std::uint8_t* out = image.row(y);
        for (int x = 0; x < indexed.width; ++x, out += channels) {
            const std::uint8_t index = indexed.at(x, y);
            // An index past the end of the palette is drawn as opaque black rather than read out
            // of range.
            const Rgba colour =
                index < indexed.palette.size() ? indexed.palette[index] : Rgba{0, 0, 0, 255};
            for (int c = 0; c < channels; ++c)
                out[c] = colour[std::size_t(c)];
        }
    }
    return image;
}

} // namespace vistorn::imaging
