#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vistorn::imaging {

// Replaces `path` with `bytes` so that readers only ever see the old or the new file:
// the bytes go to a temporary file in the same folder, are flushed to disk and renamed
// over the target, which keeps its permissions. On any failure the temporary file is
// removed, the target is untouched and ImagingError(CannotWrite) is thrown.
void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace vistorn::imaging
