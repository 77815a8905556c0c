#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistorn::imaging {

// Reads a whole image file into memory. Only regular files are read: a FIFO, socket or
// device is refused without ever blocking on it. Errors are ImagingError(CannotOpen).
std::vector<std::uint8_t> readFileBytes(const std::string& path);

// The first `count` bytes of a regular file (fewer when it is shorter), with the same
// checks and errors as readFileBytes.
std::vector<std::uint8_t> readFileStart(const std::string& path, std::size_t count);

// Size in bytes of a regular file, or throws ImagingError(CannotOpen).
std::uint64_t fileSizeOf(const std::string& path);

} // namespace vistorn::imaging
