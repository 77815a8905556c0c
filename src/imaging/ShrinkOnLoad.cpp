#include "imaging/ShrinkOnLoad.h"

#include "imaging/FileBytes.h"
#include "imaging/Geometry.h"
#include "imaging/HeaderFacts.h"
#include "imaging/HeifColour.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegMarkers.h"
#include "imaging/Limits.h"
#include "imaging/PngChunks.h"
#include "imaging/RawDecoder.h"
#include "imaging/SourceProfile.h"
#include "imaging/VipsBackend.h"
#include "imaging/VipsImages.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vips/vips8>

namespace vistorn::imaging {

using vips::VImage;

namespace {

// Enough for the header of every format libvips reads here.
constexpr std::size_t HeaderBytes = 64 * 1024;
// Enough for the chunks and boxes before a picture's data that tell its colours.
constexpr std::size_t kColourBytes = 1024 * 1024;
// Files above this are shrunk as they are read from disk, never read into memory whole.
constexpr std::uint64_t kWholeFileBytes = std::uint64_t(64) << 20;

bool turnsSideways(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The start of a regular file; never opens a FIFO or a device.
std::vector<std::uint8_t> readStart(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(HeaderBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(in.gcount() > 0 ? std::size_t(in.gcount()) : 0);
    return bytes;
}

// Channels of the picture that the full decode makes of this vips image.
int decodedChannels(const VImage& image) {
    int bands = image.bands();
    if (image.interpretation() == VIPS_INTERPRETATION_CMYK)
        --bands; // CMYK becomes RGB
    return bands < 1 ? 1 : (bands > 4 ? 4 : bands);
}

int orientationOf(const VImage& image) {
    const int value =
        image.get_typeof(VIPS_META_ORIENTATION) != 0 ? image.get_int(VIPS_META_ORIENTATION) : 1;
    return value >= 1 && value <= 8 ? value : 1;
}

// The box is never larger than the picture, so the thumbnail only ever shrinks. It is not
// told so (VIPS_SIZE_DOWN): libvips 8.14 then reads a pyramidal TIFF from its smallest level
// and enlarges that, where otherwise it takes the nearest level above the box.
vips::VOption* thumbnailOptions(int boxHeight, const LoadOptions& options) {
    return VImage::option()
        ->set("height", boxHeight)
        ->set("no_rotate", !options.applyOrientation)
        ->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
}

// The fitted picture of `header` (the file opened, its pixels undecoded), which `thumbnail`
// shrinks into a box while it decodes. `bytes` are the file's, or when it is `streamed`
// from the file its start, which holds the chunks and boxes that tell its colours.
Image shrinkFrom(const VImage& header, ImageFormat format, std::span<const std::uint8_t> bytes,
                 bool streamed, const LoadOptions& options, bool& tooSmallToShrink,
                 const std::function<VImage(int, int)>& thumbnail) {
    const bool huge = abovePixelLimit(header.width(), header.height());
    if (huge)
        checkViewablePixelLimit(header.width(), header.height());
    else
        checkPixelLimit(header.width(), header.height());
    const bool sideways = options.applyOrientation && turnsSideways(orientationOf(header));
    const int shownWidth = sideways ? header.height() : header.width();
    const int shownHeight = sideways ? header.width() : header.height();
    const Size target = fitInto(shownWidth, shownHeight, options.maxWidth, options.maxHeight);
    // Shrunk to twice the fitted size by libvips; the last step is ours, so the size and
    // the filter come out as a full decode would have them.
    int boxWidth = 2 * target.width, boxHeight = 2 * target.height;
    // CMYK takes the full decode too: libvips' thumbnail would bring it to sRGB by a route
    // of its own, and the thumbnail would not match the picture.
    const bool cmyk = header.interpretation() == VIPS_INTERPRETATION_CMYK;
    tooSmallToShrink = (shownWidth <= boxWidth && shownHeight <= boxHeight) || cmyk;
    if (tooSmallToShrink && !huge)
        return {}; // the whole decode does it
    if (cmyk)
        throw ImagingError(ImagingError::Kind::TooLarge,
                           "CMYK pictures this large cannot be shown fitted.");
    if (tooSmallToShrink) {
        // No full decode to fall back on: libvips shrinks to the fitted size itself.
        boxWidth = target.width;
        boxHeight = target.height;
    }
    if (format == ImageFormat::Png && !streamed)
        requireCompletePng(bytes);
    const VImage shrunk = thumbnail(boxWidth, boxHeight);
    const std::vector<std::uint8_t> icc = blobOf(shrunk, VIPS_META_ICC_NAME);
    const bool ownColourSpace = keepsColourSpace(shrunk);
    Image image = fromVips(toEightBitDisplay(shrunk));
    if (ownColourSpace && !icc.empty())
        image.setSourceProfile(sourceProfileFrom(icc));
    else if (ownColourSpace && format == ImageFormat::Png)
        image.setSourceProfile(pngSourceProfile(bytes, image.isGrey()));
    else if (ownColourSpace && format == ImageFormat::Heif)
        image.setSourceProfile(heifSourceProfile(bytes, image.isGrey()));
    image = resample(image, target.width, target.height, options.filter);
    image.setSourceDepth(8 * image.channels());
    return image;
}

[[noreturn]] void failDamaged(ImageFormat format) {
    vips_error_clear();
    throw ImagingError(ImagingError::Kind::Corrupt, std::string("The ") + formatName(format) +
                                                        " file is damaged or incomplete.");
}

Image shrinkWithVips(std::span<const std::uint8_t> bytes, ImageFormat format,
                     const LoadOptions& options, bool& tooSmallToShrink) {
    ensureVipsStarted();
    VipsBlob* raw = vips_blob_new(nullptr, bytes.data(), bytes.size());
    std::unique_ptr<VipsBlob, void (*)(VipsBlob*)> blob(
        raw, [](VipsBlob* b) { vips_area_unref(reinterpret_cast<VipsArea*>(b)); });
    try {
        const VImage header =
            VImage::new_from_buffer(bytes.data(), bytes.size(), "",
                                    VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        return shrinkFrom(
            header, format, bytes, false, options, tooSmallToShrink, [&](int w, int h) {
                return VImage::thumbnail_buffer(blob.get(), w, thumbnailOptions(h, options));
            });
    } catch (const vips::VError&) {
        failDamaged(format);
    }
}

// A picture above the pixel limit, a large file or one asked for fromFile, shrunk by libvips
// as it reads the file in order, so neither the file nor the picture is ever held whole; a
// pyramidal TIFF is read from the level nearest the box. Empty when a picture within the
// limit is better left to the whole decode (CMYK, or hardly larger than the box).
Image shrinkFileWithVips(const std::string& path, ImageFormat format, const LoadOptions& options) {
    ensureVipsStarted();
    const FileBytes start = readFileStart(path, kColourBytes);
    try {
        const VImage header = VImage::new_from_file(
            path.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        bool tooSmallToShrink = false;
        return shrinkFrom(
            header, format, start, true, options, tooSmallToShrink, [&](int w, int h) {
                return VImage::thumbnail(path.c_str(), w, thumbnailOptions(h, options));
            });
    } catch (const vips::VError&) {
        failDamaged(format);
    }
}

} // namespace

bool quickToShrink(ImageFormat format) {
    switch (format) {
    case ImageFormat::Jpeg:
    case ImageFormat::WebP:
    case ImageFormat::Heif:
    case ImageFormat::Jpeg2000:
    case ImageFormat::CameraRaw:
        return true;
    default:
        return false;
    }
}

std::optional<ImageHeader> peekImage(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    ImageHeader header;
    header.fileSize = std::filesystem::file_size(path, error);
    const std::vector<std::uint8_t> start = readStart(path);
    header.format = sniffFormat(start, extensionOf(path));
    if (header.format == ImageFormat::Unknown)
        return std::nullopt;
    try {
        if (header.format == ImageFormat::Jpeg) {
            JpegHeader jpeg;
            const FileBytes bytes = readJpegHead(path, &jpeg);
            header.width = jpeg.width;
            header.height = jpeg.height;
            header.channels = jpeg.components == 1 ? 1 : 3;
            try {
                header.orientation = readExifOrientation(readJpegMetadata(bytes).exif);
            } catch (const ImagingError&) {
                header.orientation = 1; // the size is what the budget needs
            }
        } else if (header.format == ImageFormat::Gif) {
            // libvips counts a GIF's frames to read its header, reading the whole file (a long
            // animation may be hundreds of megabytes). The logical screen tells enough; one of
            // 0 × 0 leaves the size to a guess from the file size.
            const int width = start.size() >= 10 ? start[6] | start[7] << 8 : 0;
            const int height = start.size() >= 10 ? start[8] | start[9] << 8 : 0;
            if (width > 0 && height > 0) {
                header.width = width;
                header.height = height;
                header.channels = 4;
            }
        } else if (const std::optional<HeaderFacts> facts = readHeaderFacts(start, header.format)) {
            header.width = facts->width;
            header.height = facts->height;
            header.channels = 4; // at most: palette and alpha pictures decode to RGBA
        } else if (header.format == ImageFormat::CameraRaw) {
            if (const std::optional<Size> size = readCameraRawSize(path)) {
                header.width = size->width; // developed upright: no turn left to make
                header.height = size->height;
                header.channels = 3;
            }
        } else if (decodedByVips(header.format)) {
            ensureVipsStarted();
            // Lazy: only the header is read until pixels are asked for, which they never are.
            const VImage image = VImage::new_from_file(
                path.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
            header.width = image.width();
            header.height = image.height();
            header.channels = decodedChannels(image);
            header.orientation = orientationOf(image);
        }
    } catch (const vips::VError&) {
        vips_error_clear();
        header.width = header.height = header.channels = 0;
    } catch (const ImagingError&) {
        header.width = header.height = header.channels = 0;
    }
    return header;
}

std::uint64_t decodedBytes(const ImageHeader& header) {
    if (header.width <= 0 || header.height <= 0 || header.channels <= 0)
        return 4 * header.fileSize; // the small own decoders read files that compress little
    const std::uint64_t stride =
        (std::uint64_t(header.width) * std::uint64_t(header.channels) + 3) & ~std::uint64_t(3);
    std::uint64_t bytes = stride * std::uint64_t(header.height);
    if (header.channels == 2) // the screen takes grey with alpha only as a copy in RGBA
        bytes += 4 * std::uint64_t(header.width) * std::uint64_t(header.height);
    return bytes;
}

Image loadImageShrunk(const std::string& path, const LoadOptions& options) {
    if (options.maxWidth <= 0 || options.maxHeight <= 0)
        return loadImage(path, options);
    if (std::optional<Image> jpeg = loadJpegFitted(path, options))
        return std::move(*jpeg);
    try {
        const std::optional<ImageHeader> header = peekImage(path);
        const bool huge = header && abovePixelLimit(header->width, header->height);
        // A large file is not read whole either: a thumbnail takes tens of megabytes at most.
        if (header && (huge || options.fromFile || header->fileSize > kWholeFileBytes) &&
            decodedByVips(header->format)) {
            Image image = shrinkFileWithVips(path, header->format, options);
            if (!image.empty())
                return image;
        }
        // loadJpegFitted leaves only CMYK: refused before the file is read whole.
        if (huge && header->format == ImageFormat::Jpeg)
            throw ImagingError(ImagingError::Kind::TooLarge,
                               "CMYK JPEG pictures this large cannot be shown fitted.");
    } catch (const ImagingError& error) {
        if (error.kind() == ImagingError::Kind::CannotOpen)
            throw; // it names the file already
        throw ImagingError(error.kind(), "\"" + path + "\": " + error.what());
    }
    const auto bytes = readFileBytes(path);
    try {
        const ImageFormat format = sniffFormat(bytes, extensionOf(path));
        if (decodedByVips(format)) {
            bool tooSmallToShrink = false;
            Image image = shrinkWithVips(bytes, format, options, tooSmallToShrink);
            if (!tooSmallToShrink)
                return image;
        }
        return decodeImage(bytes, extensionOf(path), options);
    } catch (const ImagingError& error) {
        throw ImagingError(error.kind(), "\"" + path + "\": " + error.what());
    }
}

} // namespace vistorn::imaging
