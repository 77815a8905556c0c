#include "imaging/ImageLoader.h"

#include "imaging/Animation.h"
#include "imaging/BmpCodec.h"
#include "imaging/FileBytes.h"
#include "imaging/FormatSniffer.h"
#include "imaging/HeifColour.h"
#include "imaging/IcoCodec.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegMarkers.h"
#include "imaging/Limits.h"
#include "imaging/PcxCodec.h"
#include "imaging/PngChunks.h"
#include "imaging/PnmCodec.h"
#include "imaging/RawDecoder.h"
#include "imaging/SourceProfile.h"
#include "imaging/StoredDepth.h"
#include "imaging/TgaCodec.h"
#include "imaging/VipsBackend.h"
#include "imaging/WbmpCodec.h"

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace vistorn::imaging {

namespace {

bool turnsSideways(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The size to decode a JPEG to, as stored, so that it fits the options' box once turned
// upright.
Size jpegTarget(const JpegHeader& header, int orientation, const LoadOptions& options) {
    const bool sideways = options.applyOrientation && turnsSideways(orientation);
    const int shownWidth = sideways ? header.height : header.width;
    const int shownHeight = sideways ? header.width : header.height;
    const Size target = fitInto(shownWidth, shownHeight, options.maxWidth, options.maxHeight);
    return sideways ? Size{target.height, target.width} : target;
}

Image decodeJpegFitted(std::span<const std::uint8_t> bytes, const LoadOptions& options) {
    int minWidth = 0, minHeight = 0;
    if (options.maxWidth > 0 && options.maxHeight > 0) {
        const Size target = jpegTarget(readJpegHeader(bytes),
                                       readExifOrientation(readJpegMetadata(bytes).exif), options);
        minWidth = target.width;
        minHeight = target.height;
    }
    try {
        // The exact fit comes straight from the decoder, before the orientation turns the
        // smaller picture; decodeImage then finds it already at its size.
        if (minWidth > 0)
            return decodeJpegResampled(bytes, minWidth, minHeight, options.filter,
                                       options.truncated, options.twoThreads, options.bands);
        return decodeJpeg(bytes, minWidth, minHeight, options.truncated, options.twoThreads,
                          options.rowListener);
    } catch (const ImagingError& error) {
        if (error.kind() != ImagingError::Kind::UnsupportedFormat)
            throw;
        // CMYK and other rare kinds; the markers are read the same way as for the others.
        Image image = vipsDecode(bytes, ImageFormat::Jpeg);
        Metadata markers = readJpegMetadata(bytes);
        image.metadata().iptc = std::move(markers.iptc);
        image.metadata().comments = std::move(markers.comments);
        return image;
    }
}

Image decodeByFormat(std::span<const std::uint8_t> bytes, ImageFormat format,
                     const LoadOptions& options) {
    switch (format) {
    case ImageFormat::Jpeg:
        return decodeJpegFitted(bytes, options);
    case ImageFormat::Bmp:
        return decodeBmp(bytes);
    case ImageFormat::Ico:
        return decodeIco(bytes);
    case ImageFormat::Pcx:
        return decodePcx(bytes);
    case ImageFormat::Dcx:
        return decodeDcx(bytes);
    case ImageFormat::Tga:
        return decodeTga(bytes);
    case ImageFormat::Wbmp:
        return decodeWbmp(bytes);
    case ImageFormat::CameraRaw:
        return decodeCameraRaw(bytes, options.maxWidth, options.maxHeight);
    case ImageFormat::Png: {
        bool complete = true;
        try {
            requireCompletePng(bytes);
        } catch (const ImagingError&) {
            if (options.truncated == nullptr)
                throw;
            complete = false;
        }
        Image image = vipsDecode(bytes, format, !complete);
        if (!complete)
            *options.truncated = true;
        image.setSourceDepth(pngStoredDepth(bytes, image.sourceDepth()));
        image.metadata().pngText = readPngTextChunks(bytes);
        if (image.metadata().icc.empty())
            image.setSourceProfile(pngSourceProfile(bytes, image.isGrey()));
        return image;
    }
    case ImageFormat::Gif: {
        Image image = vipsDecode(bytes, format);
        image.setSourceDepth(gifStoredDepth(bytes, image.sourceDepth()));
        return image;
    }
    case ImageFormat::Pnm: {
        checkPnmHeader(bytes);
        Image image = vipsDecode(bytes, format);
        image.setSourceDepth(pnmStoredDepth(bytes, image.sourceDepth()));
        return image;
    }
    case ImageFormat::Tiff: {
        Image image = vipsDecode(bytes, format);
        image.setSourceDepth(tiffStoredDepth(bytes, image.sourceDepth()));
        return image;
    }
    case ImageFormat::Wmf: {
        // A drawing has no stored depth; report what it was drawn into.
        Image image = vipsDecode(bytes, format);
        image.setSourceDepth(8 * image.channels());
        return image;
    }
    case ImageFormat::Heif: {
        Image image = vipsDecode(bytes, format);
        if (image.metadata().icc.empty())
            image.setSourceProfile(heifSourceProfile(bytes, image.isGrey()));
        return image;
    }
    case ImageFormat::Jpeg2000:
    case ImageFormat::WebP:
    case ImageFormat::Jxl:
        return vipsDecode(bytes, format);
    case ImageFormat::Unknown:
        throw ImagingError(ImagingError::Kind::NotAnImage, "The file is not an image.");
    default:
        throw ImagingError(ImagingError::Kind::UnsupportedFormat,
                           std::string(formatName(format)) + " files cannot be opened here.");
    }
}

// What every decode gets last: turned upright and fitted into the box, as the options say.
Image finishDecode(Image image, const LoadOptions& options) {
    if (options.applyOrientation && image.orientation() != 1) {
        const int depth = image.sourceDepth();
        image = applyOrientation(image, image.orientation());
        image.setSourceDepth(depth);
    }
    if (options.maxWidth > 0 && options.maxHeight > 0) {
        const Size target =
            fitInto(image.width(), image.height(), options.maxWidth, options.maxHeight);
        if (target.width != image.width() || target.height != image.height()) {
            const int depth = image.sourceDepth();
            image = resample(image, target.width, target.height, options.filter);
            image.setSourceDepth(depth);
        }
    }
    return image;
}

// The first frame of an animated GIF, from the animation decoder, which reads the file as it
// goes: the still decoder would hold the whole file at once, hundreds of megabytes for a long
// animation. Nothing for a still GIF, another format, or a first frame that cannot be
// decoded, which the still decoder then reports.
std::optional<Image> animatedGifStart(const std::string& path) {
    try {
        const FileBytes start = readFileStart(path, 1024);
        if (sniffFormat(start, extensionOf(path)) != ImageFormat::Gif)
            return std::nullopt;
        const std::unique_ptr<AnimationDecoder> animation = AnimationDecoder::open(path);
        AnimationFrame frame;
        if (!animation || !animation->next(frame))
            return std::nullopt;
        frame.canvas.setSourceDepth(gifStoredDepth(start, 8));
        return std::move(frame.canvas);
    } catch (const ImagingError&) {
        return std::nullopt;
    }
}

} // namespace

Image decodeImage(std::span<const std::uint8_t> bytes, std::string_view extension,
                  const LoadOptions& options) {
    if (bytes.empty())
        throw ImagingError(ImagingError::Kind::Corrupt, "The file is empty.");
    const ImageFormat format = sniffFormat(bytes, extension);
    return finishDecode(decodeByFormat(bytes, format, options), options);
}

std::optional<Image> loadJpegFitted(const std::string& path, const LoadOptions& options) {
    if (options.maxWidth <= 0 || options.maxHeight <= 0)
        return std::nullopt;
    JpegHeader header;
    FileBytes head;
    try {
        if (sniffFormat(readFileStart(path, 16), extensionOf(path)) != ImageFormat::Jpeg)
            return std::nullopt;
        head = readJpegHead(path, &header);
    } catch (const ImagingError&) {
        return std::nullopt; // the whole file's decode says what is wrong
    }
    // The other paths hold the whole file and picture, which one above the limit cannot.
    if ((options.truncated || options.rowListener || options.bands) && !options.fromFile &&
        !abovePixelLimit(header.width, header.height))
        return std::nullopt;
    try {
        const Size target =
            jpegTarget(header, readExifOrientation(readJpegMetadata(head).exif), options);
        std::optional<Image> image =
            decodeJpegFileResampled(path, head, header, target.width, target.height, options.filter,
                                    options.twoThreads && !options.fromFile);
        if (!image)
            return std::nullopt;
        return finishDecode(std::move(*image), options);
    } catch (const ImagingError& error) {
        if (error.kind() == ImagingError::Kind::CannotOpen)
            throw; // it names the file already
        throw ImagingError(error.kind(), "\"" + path + "\": " + error.what());
    }
}

Image loadImage(const std::string& path, const LoadOptions& options) {
    if (std::optional<Image> first = animatedGifStart(path))
        return finishDecode(std::move(*first), options);
    const auto bytes = readFileBytes(path);
    try {
        return decodeImage(bytes, extensionOf(path), options);
    } catch (const ImagingError& error) {
        throw ImagingError(error.kind(), "\"" + path + "\": " + error.what());
    }
}

} // namespace vistorn::imaging
