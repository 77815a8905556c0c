#pragma once
// The date a photo was taken, as its EXIF block records it: local time of the camera's clock,
// without a time zone.

#include <cstdint>
#include <optional>
#include <span>

namespace vistorn::imaging {

struct ExifDate {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    auto operator<=>(const ExifDate&) const = default;
};

// DateTimeOriginal from the EXIF sub-IFD, else DateTime from the first IFD, of a block that
// starts with "Exif\0\0"; nothing when neither holds a valid "YYYY:MM:DD HH:MM:SS". Any bytes
// are safe.
std::optional<ExifDate> readExifDate(std::span<const std::uint8_t> exif);

} // namespace vistorn::imaging
