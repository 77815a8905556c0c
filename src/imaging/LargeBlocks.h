#pragma once
// Large blocks of memory for pixels and file contents. A block of many megabytes comes
// straight from the kernel untouched; offered transparent huge pages, it then costs dozens
// of page faults instead of tens of thousands as it is first written. A block of a few
// megabytes is mapped whole in one call instead.

#include <cstddef>
#include <new>
#include <utility>

namespace vistorn::imaging {

// Readies a block that is about to be written: huge pages over the whole 2 MB pages inside
// a large one, every page mapped at once in a mid-sized one; small blocks are left.
void prepareForWriting(void* memory, std::size_t bytes) noexcept;

// An allocator for a vector that is filled right after it is sized: its elements are left
// uninitialised instead of zeroed, and large blocks are readied for writing.
template <typename T> struct FillAllocator {
    using value_type = T;
    FillAllocator() = default;
    template <typename U> FillAllocator(const FillAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) {
        void* memory = ::operator new(count * sizeof(T));
        prepareForWriting(memory, count * sizeof(T));
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) noexcept { ::operator delete(memory); }
    template <typename U> void construct(U* at) noexcept { ::new (static_cast<void*>(at)) U; }
    template <typename U, typename... Args> void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    template <typename U> bool operator==(const FillAllocator<U>&) const noexcept { return true; }
};

} // namespace vistorn::imaging
