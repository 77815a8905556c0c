#pragma once
// Which file a path named when an image was loaded, so that an edit is never written
// over a file that was replaced or changed on disk since.

#include <cstdint>
#include <optional>
#include <string>

namespace vistorn::imaging {

struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file a path leads to (links followed); none when there is none.
std::optional<FileStamp> stampOf(const std::string& path);

} // namespace vistorn::imaging
