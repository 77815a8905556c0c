#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vistorn::imaging {

// Replaces `path` with `bytes` so that readers only ever see the old or the new file:
// the bytes go to a temporary file in the same folder, are flushed to disk and renamed
// over the target, which keeps its permissions, owner and group. A symbolic link (or a
// chain of them) stays as it is: the file it finally names is replaced, in that file's
// folder. A file with several hard links, or whose owner or group a new file could not
// take, is rewritten in place instead (a reader may then meet it half written), with a
// copy of its old bytes beside it until the new ones are on disk. On any failure the
// target keeps its old bytes, no temporary file is left and ImagingError(CannotWrite) is
// thrown.
void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace vistorn::imaging
