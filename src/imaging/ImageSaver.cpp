/*
 * Turns an Image into file bytes in the format an extension names, and saves them to a path.
 * encodeImage strips a leading dot and lower-cases the extension, refuses extensions
 * canWriteExtension rejects and empty images, then sends the image to its own codecs or to
 * libvips. PNG and GIF pick a palette or grey bit depth from the image's colour count, and PNG
 * also carries text chunks. saveImage writes only bytes that encoded in full.
 */
#include "imaging/ImageSaver.h"

#include "imaging/AtomicFile.h"
#include "imaging/BmpCodec.h"
#include "imaging/IcoCodec.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegCodec.h"
#include "imaging/Palette.h"
#include "imaging/PcxCodec.h"
#include "imaging/PixelAdjustments.h"
#include "imaging/PngChunks.h"
#include "imaging/PnmCodec.h"
#include "imaging/TgaCodec.h"
#include "imaging/VipsBackend.h"
#include "imaging/WbmpCodec.h"

#include <algorithm>

namespace vistorn::imaging {

namespace {

// True when every grey sample is exactly 0 or 255, reading only width bytes per row so row padding
// is skipped; zero rows give true.
bool onlyBlackAndWhite(const Image& grey) {
    for (int y = 0; y < grey.height(); ++y) {
        const std::uint8_t* p = grey.row(y);
        for (int x = 0; x < grey.width(); ++x)
            if (p[x] != 0 && p[x] != 255)
                return false;
    }
    return true;
}

// PNG and GIF take a palette of 1, 2, 4 or 8 bits.
int pngPaletteBits(std::size_t colours) {
    // 3 colours give 2 bits, 16 give 4, 17 give 8; 0 or 1 colour gives 1.
    return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
}

// The text chunks a PNG gets: its own, or else the comments of the JPEG it came from.
std::vector<std::uint8_t> withTextOf(const Image& image, std::vector<std::uint8_t> png) {
    const Metadata& metadata = image.metadata();
    // The image's own PNG text wins; JPEG comments are used only without it, and with neither the
    // bytes return unchanged.
    if (!metadata.pngText.empty())
        return withPngTextChunks(png, metadata.pngText);
    if (!metadata.comments.empty())
        return withPngTextChunks(png, commentChunks(metadata.comments));
    return png;
}

std::vector<std::uint8_t> encodePng(const Image& image) {
    VipsSaveOptions options;
    if (image.channels() == 1) {
        // Grey stays grey; a black-and-white image takes one bit per pixel.
        if (onlyBlackAndWhite(image))
            options.greyBits = 1;
        return withTextOf(image, vipsEncode(image, ImageFormat::Png, options));
    }
    // toIndexed gives nothing above 256 colours, leaving paletteBits as VipsSaveOptions sets it.
    if (const auto indexed = toIndexed(image, 256))
        options.paletteBits = pngPaletteBits(indexed->palette.size());
    return withTextOf(image, vipsEncode(image, ImageFormat::Png, options));
}

std::vector<std::uint8_t> encodeGif(const Image& image) {
    VipsSaveOptions options;
    const auto indexed = toIndexed(image, 256);
    // Eight bits when the image has too many colours to index.
    options.paletteBits = 8;
    if (indexed) {
        // The exact bit count: GIF palettes come in every power of two.
        int bits = 1;
        // Smallest bits with 2^bits at least the palette size: 5 colours pass 2 (4 < 5), giving 3;
        // 1 or 2 colours stay at 1.
        while ((std::size_t(1) << bits) < indexed->palette.size())
            ++bits;
        options.paletteBits = bits;
    }
    return vipsEncode(image, ImageFormat::Gif, options);
}

PnmKind pnmKindFor(const Image& image, std::string_view extension) {
    // The extension decides first: pbm is always a bitmap, ppm always a pixmap; only another
    // extension chooses by isGrey.
    if (extension == "pbm")
        return PnmKind::Bitmap;
    if (extension == "pgm" || (extension != "ppm" && image.isGrey()))
        return PnmKind::Graymap;
    return PnmKind::Pixmap;
}

// Strips one leading dot and lower-cases: ".JPG" becomes "jpg"; the cast to unsigned char is
// needed because tolower accepts only such values or EOF.
std::string lower(std::string_view text) {
    std::string result(text);
    if (!result.empty() && result.front() == '.')
        result.erase(0, 1);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return result;
}

} // namespace

bool canWriteExtension(std::string_view extension) {
    switch (formatFromExtension(lower(extension))) {
    case ImageFormat::Jpeg:
    case ImageFormat::Png:
    case ImageFormat::Gif:
    case ImageFormat::Bmp:
    case ImageFormat::Pcx:
    case ImageFormat::Tga:
    case ImageFormat::Tiff:
    case ImageFormat::Pnm:
    case ImageFormat::Wbmp:
    case ImageFormat::Ico:
    case ImageFormat::Jpeg2000:
    case ImageFormat::WebP:
        // "cur" names the Ico format but is refused here.
        return lower(extension) != "cur";
    default:
        return false;
    }
}

std::vector<std::uint8_t> encodeImage(const Image& image, std::string_view extension,
                                      const SaveOptions& options) {
    const std::string ext = lower(extension);
    if (!canWriteExtension(ext))
        throw ImagingError(ImagingError::Kind::UnsupportedFormat,
                           ext.empty() ? std::string("A file without extension has no format.")
                                       : "Files of type \"" + ext + "\" cannot be written.");
    // Checked after the extension, so an unwritable extension is reported first.
    if (image.empty())
        throw ImagingError(ImagingError::Kind::CannotWrite, "There is no image to save.");
    VipsSaveOptions vipsOptions;
    // Only the TIFF, JPEG 2000 and WebP branches pass vipsOptions on.
    vipsOptions.quality = options.lossyQuality;
    switch (formatFromExtension(ext)) {
    case ImageFormat::Jpeg:
        return encodeJpeg(image, {options.jpegQuality, options.jpegSmoothing});
    case ImageFormat::Png:
        return encodePng(image);
    case ImageFormat::Gif:
        return encodeGif(image);
    case ImageFormat::Bmp:
        return encodeBmp(image);
    case ImageFormat::Pcx:
        return encodePcx(image);
    case ImageFormat::Tga:
        return encodeTga(image);
    case ImageFormat::Ico:
        return encodeIco(image);
    case ImageFormat::Wbmp:
        return encodeWbmp(image);
    case ImageFormat::Pnm:
        return encodePnm(image, pnmKindFor(image, ext));
    case ImageFormat::Tiff:
        return vipsEncode(image, ImageFormat::Tiff, vipsOptions);
    case ImageFormat::Jpeg2000:
        return vipsEncode(image, ImageFormat::Jpeg2000, vipsOptions);
    case ImageFormat::WebP:
        // Lossless is only used for WebP.
        vipsOptions.lossless = options.lossless;
        return vipsEncode(image, ImageFormat::WebP, vipsOptions);
    default:
        throw ImagingError(ImagingError::Kind::UnsupportedFormat,
                           "Files of type \"" + ext + "\" cannot be written.");
    }
}

void saveImage(const Image& image, const std::string& path, const SaveOptions& options) {
    // If encoding throws, writeFileAtomically never runs.
    const auto bytes = encodeImage(image, extensionOf(path), options);
    writeFileAtomically(path, bytes);
}

} // namespace vistorn::imaging
