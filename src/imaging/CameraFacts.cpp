// The camera's record in an EXIF block, read through exiv2. Every value is checked for its
// type and its sense before it is kept, so a damaged or hostile block only loses lines.

#include "imaging/ExivLock.h"
#include "imaging/PhotoFacts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <iterator>
#include <mutex>
#include <vector>

namespace vistorn::imaging {

namespace {

// The six-byte marker some EXIF blocks carry before their TIFF data.
constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
// Longest text kept, in bytes.
constexpr std::size_t kLongestText = 160;

// Null when the key is absent, so callers treat a missing tag like one of the wrong type.
const Exiv2::Value* valueOf(const Exiv2::ExifData& data, const char* key) {
    const auto found = data.findKey(Exiv2::ExifKey(key));
    return found == data.end() ? nullptr : &found->value();
}

// Text up to its first NUL, without control characters or surrounding spaces, cut at a
// character boundary when it runs long.
std::string printable(const std::string& raw) {
    std::string text;
    for (const char c : raw) {
        if (c == '\0')
            break;
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            text += c;
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (text.size() > kLongestText) {
        std::size_t cut = kLongestText;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so a character is not split: if byte
        // 160 continues a two-byte character that starts at 159, the text is cut to 159 bytes.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

std::string textOf(const Exiv2::ExifData& data, const char* key) {
    const Exiv2::Value* value = valueOf(data, key);
    // Only ASCII-typed values count; a make stored as any other type is dropped.
    if (!value || value->typeId() != Exiv2::asciiString)
        return {};
    return printable(value->toString());
}

std::optional<long> integerOf(const Exiv2::ExifData& data, const char* key) {
    const Exiv2::Value* value = valueOf(data, key);
    // Only the first component is read.
    if (!value || value->count() < 1)
        return std::nullopt;
    switch (value->typeId()) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
        // Only integer types are accepted; rationals or strings yield nothing.
        return value->toLong(0);
    default:
        return std::nullopt;
    }
}

// The `index`th rational of the value as a number; nothing for another type or a zero
// denominator.
std::optional<double> rationalAt(const Exiv2::Value& value, long index) {
    if (index >= value.count())
        return std::nullopt;
    // dynamic_cast picks the unsigned or signed rational container; the index was checked against
    // count() above.
    if (const auto* positive = dynamic_cast<const Exiv2::URationalValue*>(&value)) {
        const Exiv2::URational r = positive->value_.at(std::size_t(index));
        return r.second == 0 ? std::nullopt : std::optional(double(r.first) / r.second);
    }
    if (const auto* any = dynamic_cast<const Exiv2::RationalValue*>(&value)) {
        const Exiv2::Rational r = any->value_.at(std::size_t(index));
        return r.second == 0 ? std::nullopt : std::optional(double(r.first) / r.second);
    }
    return std::nullopt;
}

// A positive, finite rational no larger than `most`.
std::optional<double> measureOf(const Exiv2::ExifData& data, const char* key, double most) {
    const Exiv2::Value* value = valueOf(data, key);
    if (!value)
        return std::nullopt;
    const std::optional<double> number = rationalAt(*value, 0);
    // Example: ExposureTime 1/250 gives 0.004, while 0/1 or a value above `most` is dropped.
    if (!number || !std::isfinite(*number) || *number <= 0 || *number > most)
        return std::nullopt;
    return number;
}

// Degrees, minutes and seconds with their hemisphere; `limit` is 90 or 180.
std::optional<double> coordinateOf(const Exiv2::ExifData& data, const char* key, const char* refKey,
                                   char negative, double limit) {
    const Exiv2::Value* value = valueOf(data, key);
    if (!value || value->count() < 1)
        return std::nullopt;
    double degrees = 0;
    const double scale[] = {1.0, 60.0, 3600.0};
    // Up to three pieces: 48, 51 and 30 give 48 + 51/60 + 30/3600 ≈ 48.8583, and a single piece
    // means whole degrees. Any piece that is not a usable rational, or is negative or not finite,
    // rejects the whole coordinate.
    for (long i = 0; i < std::min(value->count(), 3L); ++i) {
        const std::optional<double> piece = rationalAt(*value, i);
        if (!piece || !std::isfinite(*piece) || *piece < 0)
            return std::nullopt;
        degrees += *piece / scale[i];
    }
    if (degrees > limit)
        return std::nullopt;
    const std::string ref = textOf(data, refKey);
    // A missing or different reference letter leaves the value positive.
    return !ref.empty() && ref[0] == negative ? -degrees : degrees;
}

// The block with its "Exif\0\0" header, as readExifDate takes it.
std::vector<std::uint8_t> withExifHeader(std::span<const std::uint8_t> tiff) {
    std::vector<std::uint8_t> block(sizeof kExifHeader + tiff.size());
    std::copy(std::begin(kExifHeader), std::end(kExifHeader), block.begin());
    std::copy(tiff.begin(), tiff.end(), block.begin() + sizeof kExifHeader);
    return block;
}

} // namespace

// True only when not one field was filled.
bool CameraFacts::empty() const {
    return make.empty() && model.empty() && lens.empty() && !exposureSeconds && !fNumber && !iso &&
           !focalLength && !focalLength35 && !flash && !taken && !latitude && !longitude;
}

CameraFacts readCameraFacts(std::span<const std::uint8_t> exif) {
    CameraFacts camera;
    // The block may come with or without the marker; exiv2 gets the TIFF part in both cases.
    const bool headed = exif.size() >= sizeof kExifHeader &&
                        std::memcmp(exif.data(), kExifHeader, sizeof kExifHeader) == 0;
    const std::span<const std::uint8_t> tiff = headed ? exif.subspan(sizeof kExifHeader) : exif;
    // Fewer than 8 bytes cannot hold a TIFF header, so nothing is read.
    if (tiff.size() < 8)
        return camera;
    // The date is read before the lock and outside the try block. readExifDate takes the marker,
    // so a bare block gets a copy with the marker added.
    camera.taken = headed ? readExifDate(exif) : readExifDate(withExifHeader(tiff));
    // Held through the exiv2 decode and every lookup, which serializes them with other users of
    // exivMutex.
    std::lock_guard lock(exivMutex());
    try {
        Exiv2::ExifData data;
        Exiv2::ExifParser::decode(data, tiff.data(), std::uint32_t(tiff.size()));
        camera.make = textOf(data, "Exif.Image.Make");
        camera.model = textOf(data, "Exif.Image.Model");
        camera.lens = textOf(data, "Exif.Photo.LensModel");
        camera.exposureSeconds = measureOf(data, "Exif.Photo.ExposureTime", 100000.0);
        camera.fNumber = measureOf(data, "Exif.Photo.FNumber", 1000.0);
        camera.focalLength = measureOf(data, "Exif.Photo.FocalLength", 100000.0);
        // A zero or negative ISO is dropped.
        if (const std::optional<long> iso = integerOf(data, "Exif.Photo.ISOSpeedRatings");
            iso && *iso > 0)
            camera.iso = iso;
        if (const std::optional<long> focal = integerOf(data, "Exif.Photo.FocalLengthIn35mmFilm");
            focal && *focal > 0)
            camera.focalLength35 = focal;
        // Flash is kept only when it fits in 16 bits.
        if (const std::optional<long> flash = integerOf(data, "Exif.Photo.Flash");
            flash && *flash >= 0 && *flash <= 0xffff)
            camera.flash = flash;
        const std::optional<double> latitude = coordinateOf(
            data, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S', 90.0);
        const std::optional<double> longitude = coordinateOf(
            data, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W', 180.0);
        // A position needs both coordinates; one alone is discarded.
        if (latitude && longitude) {
            camera.latitude = latitude;
            camera.longitude = longitude;
        }
    } catch (const std::exception&) {
        // A block exiv2 cannot read holds no camera data worth showing.
        const std::optional<ExifDate> taken = camera.taken;
        // Everything filled from this block is reset except the date, which was read separately.
        camera = CameraFacts();
        camera.taken = taken;
    }
    return camera;
}

} // namespace vistorn::imaging
