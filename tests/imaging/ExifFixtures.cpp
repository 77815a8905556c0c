/*
 * Builds EXIF blocks for the tests. exifBlock encodes a table of tags with exiv2 while holding the
 * program's exiv2 mutex, then puts the six-byte Exif header in front of the TIFF data. cameraTags
 * supplies a full set of camera tags to pass to it.
 */
#include "ExifFixtures.h"

#include "imaging/ExivLock.h"

#include <algorithm>
#include <exiv2/exiv2.hpp>
#include <iterator>
#include <mutex>

namespace vistorn::imaging::testing {

std::vector<std::uint8_t> exifBlock(const ExifTags& tags) {
    std::lock_guard lock(exivMutex()); // the program's own readers may run meanwhile
    Exiv2::ExifData data;
    // If a key appears twice, the later value replaces the earlier one, because ExifData's
    // operator[] returns the entry that already exists.
    for (const auto& [key, value] : tags)
        data[key] = value;
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
    // Sized once and filled: GCC 12 takes an insert behind the header for an overflow.
    const std::uint8_t header[] = {'E', 'x', 'i', 'f', 0, 0};
    // The block is six bytes plus the encoded length, so a 200-byte blob gives a 206-byte block,
    // filled in place from the front.
    std::vector<std::uint8_t> block(sizeof header + blob.size());
    std::copy(std::begin(header), std::end(header), block.begin());
    std::copy(blob.begin(), blob.end(), block.begin() + sizeof header);
    return block;
}

ExifTags cameraTags() {
    return {{"Exif.Image.Make", "FUJIFILM"},
            {"Exif.Image.Model", "X100V"},
            {"Exif.Photo.LensModel", "23mm F2"},
            {"Exif.Photo.ExposureTime", "1/250"},
            {"Exif.Photo.FNumber", "28/10"},
            {"Exif.Photo.ISOSpeedRatings", "400"},
            {"Exif.Photo.FocalLength", "230/10"},
            {"Exif.Photo.FocalLengthIn35mmFilm", "35"},
            {"Exif.Photo.Flash", "16"},
            {"Exif.Photo.DateTimeOriginal", "2023:06:01 14:30:05"},
            {"Exif.GPSInfo.GPSLatitudeRef", "N"},
            {"Exif.GPSInfo.GPSLatitude", "48/1 51/1 3024/100"},
            {"Exif.GPSInfo.GPSLongitudeRef", "E"},
            {"Exif.GPSInfo.GPSLongitude", "2/1 17/1 4020/100"}};
}

} // namespace vistorn::imaging::testing
