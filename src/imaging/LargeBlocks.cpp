#include "imaging/LargeBlocks.h"

#include <cstdint>
#include <sys/mman.h>

namespace vistorn::imaging {

namespace {
constexpr std::size_t kHugePage = 2u << 20;
constexpr std::size_t kPage = 4096;

// A block of a few megabytes would take a page fault for every 4 KB as it is first written,
// each a trip through the kernel; one call maps it all at once. Kernels before 5.14 refuse,
// and the block then fills as before.
void prefault(void* memory, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    if (bytes < 64 * kPage)
        return;
    const auto start = (reinterpret_cast<std::uintptr_t>(memory) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(kPage - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)bytes;
#endif
}
} // namespace

void prepareForWriting(void* memory, std::size_t bytes) noexcept {
    if (bytes < 4 * kHugePage) {
        prefault(memory, bytes);
        return;
    }
    const auto start =
        (reinterpret_cast<std::uintptr_t>(memory) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(kHugePage - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

} // namespace vistorn::imaging
