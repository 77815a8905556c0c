#pragma once
// EXIF blocks holding the date a photo was taken, laid out as cameras write them, and the
// small photos that carry them, for the tests of reading that date and sorting by it.

#include "imaging/Image.h"
#include "imaging/ImageSaver.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vistorn::imaging::testing {

// "Exif\0\0" and a TIFF structure: a first directory that points at an EXIF directory
// holding DateTimeOriginal ("YYYY:MM:DD HH:MM:SS"). A non-zero `makerNote` puts a maker
// note of that many bytes before the date's value, as some cameras do, so the date lies that
// far into the block.
inline std::vector<std::uint8_t> exifTaken(const char* dateTimeOriginal, std::size_t makerNote = 0,
                                           bool bigEndian = false) {
    std::vector<std::uint8_t> exif{'E', 'x', 'i', 'f', 0, 0};
    const auto u16 = [&](std::uint32_t v) {
        const std::uint8_t high = std::uint8_t(v >> 8);
        const std::uint8_t low = std::uint8_t(v);
        exif.push_back(bigEndian ? high : low);
        exif.push_back(bigEndian ? low : high);
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(bigEndian ? v >> 16 : v & 0xFFFF);
        u16(bigEndian ? v & 0xFFFF : v >> 16);
    };
    exif.push_back(bigEndian ? 'M' : 'I');
    exif.push_back(bigEndian ? 'M' : 'I');
    u16(42);
    u32(8);
    // The first directory at 8: one entry, then no next directory.
    const std::uint32_t exifDirectory = 8 + 2 + 12 + 4;
    u16(1);
    u16(0x8769), u16(4), u32(1), u32(exifDirectory);
    u32(0);
    // The EXIF directory: the date and, when asked for, the maker note (tags in order).
    const std::uint32_t entries = makerNote > 0 ? 2 : 1;
    const std::uint32_t values = exifDirectory + 2 + 12 * entries + 4;
    const std::uint32_t dateAt = values + std::uint32_t(makerNote);
    u16(entries);
    u16(0x9003), u16(2), u32(20), u32(dateAt);
    if (makerNote > 0) {
        u16(0x927C), u16(7), u32(std::uint32_t(makerNote)), u32(values);
    }
    u32(0);
    exif.insert(exif.end(), makerNote, std::uint8_t(0x5A));
    exif.insert(exif.end(), dateTimeOriginal, dateTimeOriginal + 20); // with its NUL
    return exif;
}

// A small picture of one grey level, carrying `exif` when it is not empty.
inline Image pictureWithExif(const std::vector<std::uint8_t>& exif, int grey = 128) {
    Image image(16, 12, 3);
    std::memset(image.data(), grey, image.byteCount());
    image.metadata().exif = exif;
    return image;
}

// Writes such a picture in the format its name gives.
inline void savePictureWithExif(const std::string& path, const std::vector<std::uint8_t>& exif,
                                int grey = 128) {
    saveImage(pictureWithExif(exif, grey), path);
}

} // namespace vistorn::imaging::testing
