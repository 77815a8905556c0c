/*
 * Reduces the colours of an image in two ways. reduceColors returns the input when the request is
 * out of range or already met, fills with the mean for one colour, and otherwise quantizes.
 * Quantizing packs the pixels as RGBA for libimagequant, remaps them to palette indices, then
 * writes each palette colour back in the image's own channels. blackAndWhite flattens the image to
 * grey over white and dithers it to 0 and 255.
 */
#include "imaging/ColorReduction.h"

#include "imaging/ImagingError.h"
#include "imaging/Palette.h"
#include "imaging/PixelAdjustments.h"

#include <algorithm>
#include <libimagequant.h>
#include <memory>
#include <vector>

namespace vistorn::imaging {

namespace {

// Requests above this come back unchanged; requests from kMaxPalette up to this are clamped to
// kMaxPalette before quantizing.
constexpr int kMaxRequest = 1024;
constexpr int kMaxPalette = 256;

// Lets each LiqPtr free its libimagequant object with the matching destroy call, including when an
// error is thrown.
struct LiqDeleter {
    void operator()(liq_attr* p) const noexcept { liq_attr_destroy(p); }
    void operator()(liq_image* p) const noexcept { liq_image_destroy(p); }
    void operator()(liq_result* p) const noexcept { liq_result_destroy(p); }
};
template <typename T> using LiqPtr = std::unique_ptr<T, LiqDeleter>;

// Grey pixels copy their one level into red, green and blue. Pixels without alpha get 255, so
// every pixel is opaque to the quantizer.
std::vector<std::uint8_t> toRgbaBuffer(const Image& image) {
    std::vector<std::uint8_t> rgba(std::size_t(image.width()) * std::size_t(image.height()) * 4);
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* p = image.row(y);
        for (int x = 0; x < image.width(); ++x, p += image.channels(), out += 4) {
            const bool grey = image.isGrey();
            out[0] = p[0];
            out[1] = grey ? p[0] : p[1];
            out[2] = grey ? p[0] : p[2];
            out[3] = image.hasAlpha() ? p[image.channels() - 1] : 255;
        }
    }
    return rgba;
}

// Every pixel set to the mean colour: the only one-colour reduction there is.
Image fillWithMean(const Image& image) {
    std::vector<std::uint64_t> sums(std::size_t(image.channels()), 0);
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* p = image.row(y);
        for (int x = 0; x < image.width(); ++x, p += image.channels())
            for (int c = 0; c < image.channels(); ++c)
                sums[std::size_t(c)] += p[c];
    }
    // Adding half the count rounds to nearest: sums of 5 over 2 pixels give (5 + 1) / 2 = 3.
    const std::uint64_t count = std::uint64_t(image.width()) * std::uint64_t(image.height());
    Image result = image.withSameMetadata(image.width(), image.height(), image.channels());
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* p = result.row(y);
        for (int x = 0; x < image.width(); ++x, p += image.channels())
            for (int c = 0; c < image.channels(); ++c)
                p[c] = std::uint8_t((sums[std::size_t(c)] + count / 2) / count);
    }
    result.setSourceDepth(1);
    return result;
}

Image quantize(const Image& image, int colours, bool dither) {
    LiqPtr<liq_attr> attributes(liq_attr_create());
    if (!attributes || liq_set_max_colors(attributes.get(), colours) != LIQ_OK)
        throw ImagingError(ImagingError::Kind::Corrupt, "Colour reduction could not start.");
    std::vector<std::uint8_t> rgba = toRgbaBuffer(image);
    LiqPtr<liq_image> input(
        liq_image_create_rgba(attributes.get(), rgba.data(), image.width(), image.height(), 0));
    liq_result* rawResult = nullptr;
    if (!input || liq_image_quantize(input.get(), attributes.get(), &rawResult) != LIQ_OK)
        throw ImagingError(ImagingError::Kind::Corrupt, "The colours could not be reduced.");
    LiqPtr<liq_result> result(rawResult);
    // The dithering level only matters if set before liq_write_remapped_image, which uses it.
    liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
    IndexedImage indexed;
    indexed.width = image.width();
    indexed.height = image.height();
    indexed.indices.resize(std::size_t(image.width()) * std::size_t(image.height()));
    if (liq_write_remapped_image(result.get(), input.get(), indexed.indices.data(),
                                 indexed.indices.size()) != LIQ_OK)
        throw ImagingError(ImagingError::Kind::Corrupt, "The colours could not be reduced.");
    const liq_palette* palette = liq_get_palette(result.get());
    // The palette can hold fewer entries than requested, and its size sets the source depth below.
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color c = palette->entries[i];
        indexed.palette.push_back({c.r, c.g, c.b, c.a});
    }
    // Back to the channels the image had, so a grey image stays grey.
    Image out = image.withSameMetadata(image.width(), image.height(), image.channels());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Rgba c = indexed.palette[indexed.at(x, y)];
            std::uint8_t* p = out.pixel(x, y);
            if (image.isGrey()) {
                // Rec. 601 luma with rounding: pure red (255, 0, 0) gives (76245 + 500) / 1000 =
                // 76.
                p[0] = std::uint8_t((299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000);
            } else {
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
            }
            if (image.hasAlpha())
                p[image.channels() - 1] = c[3];
        }
    out.setSourceDepth(paletteBitsFor(indexed.palette.size()));
    return out;
}

} // namespace

Image reduceColors(const Image& image, int colours, bool dither) {
    // An empty image or an out-of-range count is returned as is rather than rejected.
    if (colours < 1 || colours > kMaxRequest || image.empty())
        return image;
    // Skipping the quantizer here keeps an image that already fits exactly as it was.
    if (countColors(image) <= std::size_t(colours))
        return image;
    if (colours == 1)
        return fillWithMean(image);
    // liq_set_max_colors accepts at most 256, so larger requests are clamped.
    return quantize(image, std::min(colours, kMaxPalette), dither);
}

Image blackAndWhite(const Image& image) {
    const Image grey = toGrey(compositeOverWhite(image));
    const int width = grey.width();
    Image result = grey.withSameMetadata(width, grey.height(), 1);
    // Floyd–Steinberg: the error of each pixel goes 7/16 right, 3/16, 5/16 and 1/16 below.
    std::vector<int> current(std::size_t(width) + 2, 0), next(std::size_t(width) + 2, 0);
    for (int y = 0; y < grey.height(); ++y) {
        std::fill(next.begin(), next.end(), 0);
        const std::uint8_t* in = grey.row(y);
        std::uint8_t* out = result.row(y);
        for (int x = 0; x < width; ++x) {
            // Errors are stored times 16 and divided here, truncating toward zero. For example,
            // value 100 goes to 0, and its right neighbour gains 700 / 16 = 43.
            const int value = in[x] + current[std::size_t(x) + 1] / 16;
            const int chosen = value >= 128 ? 255 : 0;
            const int error = value - chosen;
            out[x] = std::uint8_t(chosen);
            current[std::size_t(x) + 2] += error * 7;
            next[std::size_t(x)] += error * 3;
            next[std::size_t(x) + 1] += error * 5;
            next[std::size_t(x) + 2] += error;
        }
        // The row below becomes current, and next is cleared at the top of the loop.
        std::swap(current, next);
    }
    result.setSourceDepth(1);
    return result;
}

} // namespace vistorn::imaging
