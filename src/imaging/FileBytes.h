#pragma once

#include "imaging/LargeBlocks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vistorn::imaging {

// A file's contents in memory. Not zeroed before the read fills it: for a large file
// that would cost as much again as the read itself.
using FileBytes = std::vector<std::uint8_t, FillAllocator<std::uint8_t>>;

// Reads a whole image file into memory. Only regular files are read: a FIFO, socket or
// device is refused without ever blocking on it. Errors are ImagingError(CannotOpen).
FileBytes readFileBytes(const std::string& path);

// The first `count` bytes of a regular file (fewer when it is shorter), with the same
// checks and errors as readFileBytes.
FileBytes readFileStart(const std::string& path, std::size_t count);

// Opens a regular file for reading as readFileBytes does, never blocking on a FIFO, and
// gives its size; the caller closes the descriptor (FileDescriptor). Throws
// ImagingError(CannotOpen).
int openRegularFile(const std::string& path, std::uint64_t* size = nullptr);

// Size in bytes of a regular file, or throws ImagingError(CannotOpen).
std::uint64_t fileSizeOf(const std::string& path);

} // namespace vistorn::imaging
