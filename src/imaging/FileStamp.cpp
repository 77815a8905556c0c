/*
 * Builds a FileStamp from stat(); a failing stat, such as for a missing path, gives none.
 */
#include "imaging/FileStamp.h"

#include <sys/stat.h>

namespace vistorn::imaging {

std::optional<FileStamp> stampOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    // Seconds times 1e9 plus nanoseconds, so two writes within one second still differ.
    return FileStamp{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino),
                     std::uint64_t(status.st_size),
                     std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

} // namespace vistorn::imaging
