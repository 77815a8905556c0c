#pragma once
// What the Image Information panel tells of a file: the file itself, its picture as the
// headers describe it, and the camera's record in its EXIF block. Nothing is decoded, and a
// JPEG is read only as far as its frame header.

#include "imaging/ExifDate.h"
#include "imaging/FormatSniffer.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vistorn::imaging {

// The camera's record; a field is empty when the block does not hold it, or holds something
// that is no sensible value for it.
struct CameraFacts {
    std::string make;
    std::string model;
    std::string lens;
    std::optional<double> exposureSeconds;
    std::optional<double> fNumber;
    std::optional<long> iso;
    std::optional<double> focalLength; // mm
    std::optional<long> focalLength35; // mm, as on 35 mm film
    std::optional<long> flash;         // EXIF's flash bits: 1 fired, 0x20 no flash
    std::optional<ExifDate> taken;
    std::optional<double> latitude;  // degrees, north positive
    std::optional<double> longitude; // degrees, east positive
    bool empty() const;
};

struct PhotoFacts {
    std::uint64_t fileSize = 0;
    std::optional<std::int64_t> modified; // seconds since 1970 (UTC)
    ImageFormat format = ImageFormat::Unknown;
    int width = 0; // as shown: the EXIF orientation applied; 0 when unknown
    int height = 0;
    int bitsPerSample = 0; // 0 when unknown
    int bitsPerPixel = 0;
    bool embeddedProfile = false;
    std::string profileName; // the embedded profile's description, printable
    int frames = 1;          // frames, pages or images
    CameraFacts camera;
    // Why the file or its picture could not be described; empty when it could.
    std::string error;
};

// The facts of the file at `path`. Never throws: a file that cannot be read, or whose
// header is damaged, gets what could be read and the reason in `error`; damaged camera
// data only loses its lines. Safe on any thread.
PhotoFacts readPhotoFacts(const std::string& path);

// The camera's record in an EXIF block: "Exif\0\0" and a TIFF structure, or the TIFF
// structure alone. Any bytes are safe.
CameraFacts readCameraFacts(std::span<const std::uint8_t> exif);

struct FactLine {
    std::string label;
    std::string value;
    bool operator==(const FactLine&) const = default;
};

struct FactGroup {
    std::string title; // "File", "Image", "Camera"
    std::vector<FactLine> lines;
};

// The panel's lines, grouped. `name` and `folder` (UTF-8, as the caller shows them) head the
// file's group. A line without a value is left out, and so is a group without a line.
std::vector<FactGroup> describePhotoFacts(const PhotoFacts& facts, const std::string& name,
                                          const std::string& folder);

} // namespace vistorn::imaging
