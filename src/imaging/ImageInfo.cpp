/*
 * Gathers the facts an information view shows about an image file, reading headers where it can.
 * readImageInfo picks one route by the sniffed format: JPEG markers, a libvips header with a
 * per-format stored-depth check, readHeaderFacts, a camera raw size, or else a full decode with
 * orientation left off. Each route fills the size and depth, and where it can also the
 * orientation, EXIF and ICC data. Fixed label lines are then built, and appendExifLines adds
 * camera lines from the EXIF block under exivMutex. Any ImagingError is rethrown with the quoted
 * path in front.
 */
#include "imaging/ImageInfo.h"

#include "imaging/ExivLock.h"
#include "imaging/FileBytes.h"
#include "imaging/HeaderFacts.h"
#include "imaging/ImageLoader.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegMarkers.h"
#include "imaging/PnmCodec.h"
#include "imaging/RawDecoder.h"
#include "imaging/StoredDepth.h"
#include "imaging/VipsBackend.h"

#include <exiv2/exiv2.hpp>
#include <mutex>
#include <optional>
#include <span>

namespace vistorn::imaging {

namespace {

// Pairs an Exiv2 key with its shown label; kExifLines' order is the order these lines follow the
// four fixed ones.
struct ExifLine {
    const char* key;
    const char* label;
};

constexpr ExifLine kExifLines[] = {
    {"Exif.Image.Make", "Camera make"},
    {"Exif.Image.Model", "Camera model"},
    {"Exif.Photo.DateTimeOriginal", "Date taken"},
    {"Exif.Photo.ExposureTime", "Exposure time"},
    {"Exif.Photo.FNumber", "Aperture"},
    {"Exif.Photo.ISOSpeedRatings", "ISO speed"},
    {"Exif.Photo.FocalLength", "Focal length"},
    {"Exif.Photo.Flash", "Flash"},
    {"Exif.Image.Orientation", "Orientation"},
    {"Exif.Image.Software", "Software"},
    {"Exif.Image.Artist", "Artist"},
    {"Exif.Image.Copyright", "Copyright"},
};

void appendExifLines(const std::vector<std::uint8_t>& exif, ImageInfo& info) {
    constexpr std::size_t kHeader = 6; // "Exif\0\0"
    // A block of six bytes or fewer has nothing after the header and adds no lines.
    if (exif.size() <= kHeader)
        return;
    // Exiv2 work is serialised through the shared exivMutex, held for both decoding and printing.
    std::lock_guard lock(exivMutex());
    try {
        Exiv2::ExifData data;
        Exiv2::ExifParser::decode(data, exif.data() + kHeader, exif.size() - kHeader);
        for (const auto& line : kExifLines) {
            const auto found = data.findKey(Exiv2::ExifKey(line.key));
            if (found != data.end()) {
                // print gives the interpreted, readable form rather than the raw value; an empty
                // result adds no line.
                const std::string value = found->print(&data);
                if (!value.empty())
                    info.lines.emplace_back(line.label, value);
            }
        }
    } catch (const std::exception&) {
        // Damaged camera data only costs its lines.
    }
}

// The depth as the file stores it, for the formats whose header libvips reads.
std::optional<int> storedDepth(std::span<const std::uint8_t> bytes, ImageFormat format,
                               int vipsDepth) {
    // PNG, GIF, PNM and TIFF recheck their own headers with libvips's depth as fallback; the four
    // others keep libvips's depth; any other format gives nothing, so the caller's value_or keeps
    // header.depth.
    switch (format) {
    case ImageFormat::Png:
        return pngStoredDepth(bytes, vipsDepth);
    case ImageFormat::Gif:
        return gifStoredDepth(bytes, vipsDepth);
    case ImageFormat::Pnm:
        return pnmStoredDepth(bytes, vipsDepth);
    case ImageFormat::Tiff:
        return tiffStoredDepth(bytes, vipsDepth);
    case ImageFormat::Jpeg2000:
    case ImageFormat::WebP:
    case ImageFormat::Heif:
    case ImageFormat::Jxl:
        return vipsDepth;
    default:
        return std::nullopt;
    }
}

} // namespace

// Built front to back into a fresh string, so no insertion shifts the digits in place.
std::string groupedNumber(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Puts a comma before position i when the digits left are a multiple of three: 1234567 has
        // 7, so commas go before i=1 and i=4; i>0 stops a leading comma for 123456.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    return grouped;
}

ImageInfo readImageInfo(const std::string& path) {
    return readImageInfo(path, readFileBytes(path));
}

ImageInfo readImageInfo(const std::string& path, std::span<const std::uint8_t> bytes) {
    ImageInfo info;
    // For a JPEG given only its head, this is the head's size, not the file's.
    info.fileSize = bytes.size();
    info.format = sniffFormat(bytes, extensionOf(path));
    std::vector<std::uint8_t> exif;
    try {
        if (info.format == ImageFormat::Jpeg) {
            const JpegHeader header = readJpegHeader(bytes);
            info.width = header.width;
            info.height = header.height;
            // Eight bits per component: 3 components give 24, greyscale's 1 gives 8.
            info.depth = 8 * header.components;
            Metadata metadata = readJpegMetadata(bytes);
            exif = std::move(metadata.exif);
            info.icc = std::move(metadata.icc);
            info.orientation = readExifOrientation(exif);
        } else if (decodedByVips(info.format)) {
            // The header is enough: a large picture is not decoded to learn its size.
            if (info.format == ImageFormat::Pnm)
                checkPnmHeader(bytes);
            VipsHeader header = vipsReadHeader(bytes, info.format);
            info.width = header.width;
            info.height = header.height;
            info.depth = storedDepth(bytes, info.format, header.depth).value_or(header.depth);
            info.orientation = header.orientation;
            exif = std::move(header.exif);
            info.icc = std::move(header.icc);
        } else if (const std::optional<HeaderFacts> facts = readHeaderFacts(bytes, info.format)) {
            info.width = facts->width;
            info.height = facts->height;
            info.depth = facts->depth;
        } else if (const std::optional<Size> raw = info.format == ImageFormat::CameraRaw
                                                       ? readCameraRawSize(path)
                                                       : std::nullopt) {
            info.width = raw->width; // as developed, upright
            info.height = raw->height;
            info.depth = 24;
        } else {
            LoadOptions options;
            // Orientation off keeps width and height as stored, like the other routes.
            options.applyOrientation = false;
            const Image image = decodeImage(bytes, extensionOf(path), options);
            info.width = image.width();
            info.height = image.height();
            info.depth = image.sourceDepth();
            info.orientation = image.orientation();
            exif = image.metadata().exif;
            info.icc = image.metadata().icc;
        }
    } catch (const ImagingError& error) {
        // Keeps the error's kind and puts the quoted path in front; other exception types pass
        // unchanged.
        throw ImagingError(error.kind(), "\"" + path + "\": " + error.what());
    }
    // Assignment replaces any lines, so the EXIF lines must come after; a depth of 1 reads "1
    // bit".
    info.lines = {
        {"Format", formatName(info.format)},
        {"Dimensions",
         std::to_string(info.width) + " × " + std::to_string(info.height) + " pixels"},
        {"Colour depth", std::to_string(info.depth) + (info.depth == 1 ? " bit" : " bits")},
        {"File size", groupedNumber(info.fileSize) + " bytes"},
    };
    // Must run before the move below, or it would parse an emptied vector.
    appendExifLines(exif, info);
    info.exif = std::move(exif);
    return info;
}

} // namespace vistorn::imaging
