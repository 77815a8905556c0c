#pragma once
// EXIF blocks written by exiv2 from a table of tags, as a camera would record them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vistorn::imaging::testing {

// Tag keys as exiv2 names them ("Exif.Photo.FNumber") with their values as exiv2 reads
// them for the tag's own type: "28/10" for a rational, "48/1 51/1 3024/100" for three.
using ExifTags = std::vector<std::pair<std::string, std::string>>;

// "Exif\0\0" and the TIFF structure holding these tags, little-endian.
std::vector<std::uint8_t> exifBlock(const ExifTags& tags);

// A camera's full record: the values the information panel's tests read back.
ExifTags cameraTags();

} // namespace vistorn::imaging::testing
