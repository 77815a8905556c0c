#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vistorn::imaging {

// How far a write has gone when it returns. A file the program can tell is damaged and make
// again (a cached thumbnail, checked against the size its list holds) skips the flush to
// disk, which costs a round trip to the disk each; readers still see the old or the new file.
enum class Flush { ToDisk, ToKernel };

// Replaces `path` with `bytes` so that readers only ever see the old or the new file:
// the bytes go to a temporary file in the same folder, are flushed to disk (the file and
// then its folder, unless Flush::ToKernel) and renamed over the target, which keeps its
// permissions, owner and group. A symbolic link (or a chain of them) stays as it is: the
// file it finally names is replaced, in that file's folder. A file with several hard links,
// or whose owner or group a new file could not take, is rewritten in place instead (a
// reader may then meet it half written), with a copy of its old bytes beside it until the
// new ones are on disk. On any failure the target keeps its old bytes, no temporary file is
// left and ImagingError(CannotWrite) is thrown.
void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         Flush flush = Flush::ToDisk);

} // namespace vistorn::imaging
