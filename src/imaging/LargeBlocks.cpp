#include "imaging/LargeBlocks.h"

#include <cstdint>
#include <sys/mman.h>

namespace vistorn::imaging {

namespace {

constexpr std::size_t kHugePage = 2u << 20;
constexpr std::size_t kPage = 4096;

// Gives `advice` over the whole pages of `pageSize` inside the block.
void adviseWholePages(void* memory, std::size_t bytes, std::size_t pageSize, int advice) noexcept {
    const auto start = (reinterpret_cast<std::uintptr_t>(memory) + pageSize - 1) & ~(pageSize - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(pageSize - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, advice);
}

} // namespace

void prepareForWriting(void* memory, std::size_t bytes) noexcept {
    if (bytes >= 4 * kHugePage) {
        adviseWholePages(memory, bytes, kHugePage, MADV_HUGEPAGE);
        return;
    }
#ifdef MADV_POPULATE_WRITE
    // A block of a few megabytes would take a page fault for every 4 KB as it is first
    // written, each a trip through the kernel; one call maps it all at once. Kernels before
    // 5.14 refuse, and the block then fills as before.
    if (bytes >= 64 * kPage)
        adviseWholePages(memory, bytes, kPage, MADV_POPULATE_WRITE);
#endif
}

} // namespace vistorn::imaging
