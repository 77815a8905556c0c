#include "imaging/LargeBlocks.h"

#include <cstdint>
#include <sys/mman.h>

namespace vistorn::imaging {

namespace {
constexpr std::size_t kHugePage = 2u << 20;
}

void offerHugePages(void* memory, std::size_t bytes) noexcept {
    if (bytes < 4 * kHugePage)
        return;
    const auto start =
        (reinterpret_cast<std::uintptr_t>(memory) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(kHugePage - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

} // namespace vistorn::imaging
