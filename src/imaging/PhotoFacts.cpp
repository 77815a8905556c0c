// The Image Information panel's facts of a file, read from its headers by the readers the
// decoders use, and the panel's lines made of them.

#include "imaging/PhotoFacts.h"

#include "imaging/ColourProfile.h"
#include "imaging/FileBytes.h"
#include "imaging/ImageInfo.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegCodec.h"
#include "imaging/ShrinkOnLoad.h"
#include "imaging/StoredImage.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <sys/stat.h>

namespace vistorn::imaging {

namespace {

// Larger files are described from their headers alone, without being read whole: the
// frames and sample width of a huge TIFF are not worth hundreds of megabytes of reading.
constexpr std::uint64_t kWholeFileBytes = std::uint64_t(64) << 20;
// Enough of a camera raw file for its first directory and EXIF directory, which TIFF-based
// raw files keep near the start.
constexpr std::size_t kRawStartBytes = std::size_t(1) << 20;
// Only this much of the file's start is given to sniffFormat, with the extension, to choose how
// much more of the file readPicture reads.
constexpr std::size_t kSniffBytes = 4096;

// A TIFF header: "II" with 42 in the low byte of the version (little-endian) or "MM" with 42 in
// its second byte (big-endian), in at least the 8 bytes of a header.
bool tiffStructure(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 8 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42) ||
                                 (bytes[0] == 'M' && bytes[1] == 'M' && bytes[3] == 42));
}

// The description without the NUL and control characters a profile may carry.
std::string printableName(const std::string& raw) {
    // Bytes from 0x20 up are kept, except DEL, so UTF-8 bytes survive; then spaces are trimmed
    // from both ends, e.g. "\0sRGB\x01 " gives "sRGB".
    std::string name;
    for (const char c : raw)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            name += c;
    // A name of only spaces, or nothing at all, gives an empty string, and the panel then shows
    // "embedded, without a name".
    const std::size_t first = name.find_first_not_of(' ');
    return first == std::string::npos ? std::string()
                                      : name.substr(first, name.find_last_not_of(' ') - first + 1);
}

// Fills in everything readPhotoFacts does not take from stat, and throws on a damaged header.
// JPEGs are read up to their head, camera raw files up to their first MiB, and other files whole
// only up to kWholeFileBytes.
void readPicture(const std::string& path, PhotoFacts& facts) {
    const std::string extension = extensionOf(path);
    facts.format = sniffFormat(readFileStart(path, kSniffBytes), extension);
    FileBytes bytes;
    if (facts.format == ImageFormat::Jpeg)
        bytes = readJpegHead(path);
    else if (facts.format == ImageFormat::CameraRaw)
        bytes = readFileStart(path, kRawStartBytes);
    else if (facts.fileSize <= kWholeFileBytes)
        bytes = readFileBytes(path);
    // When nothing was read, as for a file over kWholeFileBytes that is neither JPEG nor raw, only
    // the size from peekImage is filled in.
    if (bytes.empty()) {
        // Too large to read whole: the size, as the viewer's own budget reads it.
        if (const std::optional<ImageHeader> header = peekImage(path)) {
            // EXIF orientations 5 and above turn the picture a quarter turn, so the width shown is
            // the stored height.
            const bool sideways = header->orientation >= 5;
            facts.width = sideways ? header->height : header->width;
            facts.height = sideways ? header->width : header->height;
        }
        return;
    }
    // The decoders' own header reader gives the format, size, orientation, depth and the ICC and
    // EXIF blocks.
    ImageInfo info = readImageInfo(path, bytes);
    // readJpegHead gives a start without the frame header, which reads as 0 × 0, when more
    // than its 64 KB of blocks (a large colour profile) come first: then the file is read.
    if (facts.format == ImageFormat::Jpeg && (info.width == 0 || info.height == 0) &&
        bytes.size() < facts.fileSize) {
        // A head that was already the whole file is not read a second time, so a whole JPEG that
        // really reads as 0 × 0 costs one read.
        bytes = readFileBytes(path);
        info = readImageInfo(path, bytes);
    }
    // The reader's format replaces the sniffed one.
    facts.format = info.format;
    const bool sideways = info.orientation >= 5 && info.orientation <= 8;
    facts.width = sideways ? info.height : info.width;
    facts.height = sideways ? info.width : info.height;
    if (info.format != ImageFormat::CameraRaw) {
        // A raw file's depth is that of the picture developed from it, not of its sensor.
        const StoredImage stored = describeStoredImage(bytes, extension);
        facts.frames = stored.frames;
        facts.bitsPerPixel = info.depth;
        // A depth below 8 bits per pixel is taken as the sample width too, so depth 4 gives 4,
        // while depth 24 takes the stored image's sample width, e.g. 8.
        facts.bitsPerSample = info.depth > 0 && info.depth < 8 ? info.depth : stored.bitsPerSample;
    }
    // No ICC block means the panel reports sRGB as assumed.
    facts.embeddedProfile = !info.icc.empty();
    facts.profileName = printableName(profileDescription(info.icc));
    // The EXIF block the reader found, or else the start of a TIFF-based raw file, which
    // readCameraFacts takes as the bare TIFF structure; otherwise an empty span.
    const std::span<const std::uint8_t> exif =
        !info.exif.empty() ? std::span<const std::uint8_t>(info.exif)
        : info.format == ImageFormat::CameraRaw && tiffStructure(bytes)
            ? std::span<const std::uint8_t>(bytes)
            : std::span<const std::uint8_t>();
    facts.camera = readCameraFacts(exif);
}

// A number with at most `decimals` decimals, without trailing zeros: 2.8, 8, 0.3.
std::string shortNumber(double value, int decimals) {
    // Traces: (2.80, 1) prints "2.8"; (8.0, 1) prints "8.0", loses its zero to "8." and then its
    // point to "8".
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string number = text;
    // Zeros are stripped only after a decimal point, so a 0-decimal "250" is not cut down to "25".
    if (number.find('.') != std::string::npos) {
        number.erase(number.find_last_not_of('0') + 1);
        if (number.back() == '.')
            number.pop_back();
    }
    return number;
}

// "3,456,789 bytes (3.3 MB)", in units of 1024 as Save Image As counts them.
std::string sizeText(std::uint64_t bytes) {
    // The exact count is always given; below 1024 bytes it stands alone.
    std::string text = groupedNumber(bytes) + (bytes == 1 ? " byte" : " bytes");
    if (bytes < 1024)
        return text;
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double amount = double(bytes) / 1024;
    int unit = 0;
    // The unit goes up at 1000 rather than 1024 so the number keeps at most three digits:
    // 1,048,000 bytes is 1023.4 KB, which becomes 0.999 MB and is printed "1.0 MB". TB is the
    // largest unit.
    while (amount >= 1000 && unit < 3) {
        amount /= 1024;
        ++unit;
    }
    char readable[32];
    // KB is printed without decimals (1,500 bytes gives "1 KB"), and larger units with one.
    std::snprintf(readable, sizeof readable, unit == 0 ? "%.0f %s" : "%.1f %s", amount,
                  units[unit]);
    return text + " (" + readable + ")";
}

// A fixed-width "YYYY-MM-DD hh:mm:ss" for both the file's time and the EXIF time.
std::string dateText(int year, int month, int day, int hour, int minute, int second) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                  minute, second);
    return text;
}

std::string localTimeText(std::int64_t seconds) {
    const std::time_t time = std::time_t(seconds);
    std::tm local{};
    // localtime_r converts in the machine's time zone; on failure the empty text makes add leave
    // out the Modified line.
    if (!localtime_r(&time, &local))
        return {};
    return dateText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min, local.tm_sec);
}

// 1/250 s below a quarter of a second, as cameras name their speeds; 0.5 s, 2 s, 30 s above.
std::string exposureText(double seconds) {
    // 0.004 s rounds its reciprocal to 250 and gives "1/250 s"; 0.3 s gives "0.3 s" and 2 s gives
    // "2 s".
    if (seconds <= 0.25)
        return "1/" + shortNumber(std::round(1.0 / seconds), 0) + " s";
    return shortNumber(seconds, 1) + " s";
}

// "50 mm (35 mm equivalent: 75 mm)", or "75 mm (35 mm equivalent)" when only the equivalent is
// known; empty, and so left out, when neither is known.
std::string focalText(const CameraFacts& camera) {
    std::string text = camera.focalLength ? shortNumber(*camera.focalLength, 1) + " mm" : "";
    if (camera.focalLength35) {
        const std::string equivalent = std::to_string(*camera.focalLength35) + " mm";
        text = text.empty() ? equivalent + " (35 mm equivalent)"
                            : text + " (35 mm equivalent: " + equivalent + ")";
    }
    return text;
}

std::string flashText(long bits) {
    // The 0x20 bit is tested first, so it wins over the fired bit; otherwise 0x19 gives "Fired"
    // and 0x10 "Did not fire".
    if (bits & 0x20)
        return "No flash";
    return bits & 0x01 ? "Fired" : "Did not fire";
}

std::string coordinateText(double degrees, char positive, char negative) {
    // The sign becomes the letter: -33.86880 with 'N' and 'S' gives "33.8688° S".
    return shortNumber(std::fabs(degrees), 4) + "° " + (degrees < 0 ? negative : positive);
}

// Multi-page formats count pages and ICO counts images; everything else counts frames.
std::string frameLabel(ImageFormat format) {
    switch (format) {
    case ImageFormat::Tiff:
    case ImageFormat::Dcx:
    case ImageFormat::Pdf:
        return "Pages";
    case ImageFormat::Ico:
        return "Images";
    default:
        return "Frames";
    }
}

// The one place empty values are dropped, so every caller can pass an unknown fact as an empty
// string.
void add(std::vector<FactLine>& lines, const char* label, std::string value) {
    if (!value.empty())
        lines.push_back({label, std::move(value)});
}

} // namespace

PhotoFacts readPhotoFacts(const std::string& path) {
    PhotoFacts facts;
    struct stat status {};
    // Directories, devices and missing files stop here, before any read.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        facts.error = "The file cannot be read.";
        return facts;
    }
    // Size and time are set before readPicture, so the File group is complete even when the header
    // then fails.
    facts.fileSize = std::uint64_t(status.st_size);
    facts.modified = std::int64_t(status.st_mtim.tv_sec);
    try {
        // Imaging errors carry their own message; any other exception is given a prefix naming the
        // header.
        readPicture(path, facts);
    } catch (const ImagingError& error) {
        facts.error = error.what();
    } catch (const std::exception& error) {
        facts.error = std::string("The file's header cannot be read: ") + error.what();
    }
    return facts;
}

std::vector<FactGroup> describePhotoFacts(const PhotoFacts& facts, const std::string& name,
                                          const std::string& folder) {
    // The File group is always kept, since sizeText never returns empty text; the Image and Camera
    // groups are kept only when they have a line.
    std::vector<FactGroup> groups;
    FactGroup file{"File", {}};
    add(file.lines, "Name", name);
    add(file.lines, "Folder", folder);
    add(file.lines, "Size", sizeText(facts.fileSize));
    if (facts.modified)
        add(file.lines, "Modified", localTimeText(*facts.modified));
    groups.push_back(std::move(file));

    FactGroup image{"Image", {}};
    if (facts.format != ImageFormat::Unknown)
        add(image.lines, "Format", formatName(facts.format));
    if (facts.width > 0 && facts.height > 0) {
        add(image.lines, "Pixels",
            std::to_string(facts.width) + " × " + std::to_string(facts.height));
        char megapixels[32];
        // 4000 × 3000 gives "12.0".
        std::snprintf(megapixels, sizeof megapixels, "%.1f",
                      double(facts.width) * facts.height / 1e6);
        add(image.lines, "Megapixels", megapixels);
    }
    if (facts.bitsPerSample > 0)
        add(image.lines, "Bits per sample",
            std::to_string(facts.bitsPerSample) +
                (facts.bitsPerPixel > 0 ? " (" + std::to_string(facts.bitsPerPixel) + " per pixel)"
                                        : std::string()));
    // After an error the profile fields may never have been read, so no profile line is shown
    // rather than a misleading "sRGB (assumed)".
    if (facts.format != ImageFormat::Unknown && facts.error.empty())
        add(image.lines, "Colour profile",
            !facts.embeddedProfile       ? "sRGB (assumed)"
            : !facts.profileName.empty() ? facts.profileName
                                         : "embedded, without a name");
    // frames defaults to 1, so a single picture gets no count line.
    if (facts.frames > 1)
        add(image.lines, frameLabel(facts.format).c_str(), std::to_string(facts.frames));
    // Empty when all went well, and then left out.
    add(image.lines, "Problem", facts.error);
    if (!image.lines.empty())
        groups.push_back(std::move(image));

    const CameraFacts& camera = facts.camera;
    FactGroup taken{"Camera", {}};
    add(taken.lines, "Make", camera.make);
    add(taken.lines, "Model", camera.model);
    add(taken.lines, "Lens", camera.lens);
    if (camera.exposureSeconds)
        add(taken.lines, "Exposure", exposureText(*camera.exposureSeconds));
    if (camera.fNumber)
        add(taken.lines, "Aperture", "f/" + shortNumber(*camera.fNumber, 1));
    if (camera.iso)
        add(taken.lines, "ISO", std::to_string(*camera.iso));
    add(taken.lines, "Focal length", focalText(camera));
    if (camera.flash)
        add(taken.lines, "Flash", flashText(*camera.flash));
    if (camera.taken)
        add(taken.lines, "Taken",
            dateText(camera.taken->year, camera.taken->month, camera.taken->day, camera.taken->hour,
                     camera.taken->minute, camera.taken->second));
    // A position is shown only when both coordinates are known.
    if (camera.latitude && camera.longitude)
        add(taken.lines, "Position",
            coordinateText(*camera.latitude, 'N', 'S') + ", " +
                coordinateText(*camera.longitude, 'E', 'W'));
    if (!taken.lines.empty())
        groups.push_back(std::move(taken));
    return groups;
}

} // namespace vistorn::imaging
