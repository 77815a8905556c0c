#include "imaging/FileBytes.h"

#include "imaging/FileDescriptor.h"
#include "imaging/ImagingError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistorn::imaging {

namespace {

// Files beyond this are refused before reading: no image this program shows needs more.
constexpr std::uint64_t kMaxFileBytes = 4ull << 30;

[[noreturn]] void failOpen(const std::string& path, int error) {
    throw ImagingError(ImagingError::Kind::CannotOpen,
                       "Cannot open \"" + path + "\": " + std::strerror(error) + ".");
}

// Reads up to `count` bytes; a negative count reads the whole file.
FileBytes readFile(const std::string& path, std::int64_t count) {
    std::uint64_t fileSize = 0;
    const FileDescriptor file(openRegularFile(path, &fileSize));
    std::uint64_t size = fileSize;
    if (count >= 0)
        size = std::min(size, std::uint64_t(count));
    if (size > kMaxFileBytes)
        throw ImagingError(ImagingError::Kind::TooLarge,
                           "The file \"" + path + "\" is too large to be an image shown here.");

    FileBytes bytes(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failOpen(path, errno);
        if (got == 0)
            break; // the file shrank while we read it; decoders see the shorter data
        done += std::size_t(got);
    }
    bytes.resize(done);
    return bytes;
}

} // namespace

int openRegularFile(const std::string& path, std::uint64_t* size) {
    // O_NONBLOCK makes opening a FIFO return at once; fstat then refuses it.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        failOpen(path, errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        failOpen(path, errno);
    if (!S_ISREG(info.st_mode))
        throw ImagingError(ImagingError::Kind::CannotOpen,
                           "Cannot open \"" + path + "\": it is not a regular file.");
    if (size)
        *size = std::uint64_t(info.st_size);
    return file.release();
}

FileBytes readFileBytes(const std::string& path) {
    return readFile(path, -1);
}

FileBytes readFileStart(const std::string& path, std::size_t count) {
    return readFile(path, std::int64_t(std::min<std::size_t>(count, kMaxFileBytes)));
}

std::uint64_t fileSizeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        failOpen(path, errno);
    if (!S_ISREG(info.st_mode))
        throw ImagingError(ImagingError::Kind::CannotOpen,
                           "Cannot open \"" + path + "\": it is not a regular file.");
    return std::uint64_t(info.st_size);
}

} // namespace vistorn::imaging
