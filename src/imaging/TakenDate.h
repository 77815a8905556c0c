#pragma once
// The date a photo was taken, read from the few kilobytes at the start of its file where the
// EXIF block sits, so that a folder of thousands can be put in date order without reading
// the pictures.

#include "imaging/ExifDate.h"

#include <optional>
#include <string>

namespace vistorn::imaging {

// The EXIF date (DateTimeOriginal, else DateTime) of the file at `path`: from a JPEG's APP1
// block (also the JPEG inside a Fujifilm raw file), the first directory of a TIFF or a
// TIFF-based raw file, a PNG's eXIf chunk before the image data, a WebP's EXIF chunk, or the
// Exif item of a HEIF or AVIF file. Nothing when it holds none where it is looked for, when
// it lies beyond what is read (a TIFF whose directory is at its end), or when the file cannot
// be read. Reads 16 KB and, where the format points further, a few blocks more; never the
// picture. Never throws.
std::optional<ExifDate> readTakenDate(const std::string& path);

} // namespace vistorn::imaging
