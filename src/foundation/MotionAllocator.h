// Allocator of the library's strings and node-based standard containers,
// allocating through the allocation table.
#pragma once

#include <cstddef>
#include <type_traits>

#include "foundation/MemoryHooks.h"

namespace motion {

// A stateless allocator for standard containers that draws every block from the allocation table.
template <class T>
class allocator {
public:
    typedef T value_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;
    // Instances carry no state, so any one of them can free blocks another allocated.
    typedef std::true_type is_always_equal;
    typedef std::true_type propagate_on_container_move_assignment;

    template <class U>
    struct rebind {
        typedef allocator<U> other;
    };

    allocator() noexcept = default;
    template <class U>
    allocator(const allocator<U>&) noexcept {}

    // Limited by the table's 32-bit byte count, not by the address space.
    static constexpr size_type max_size() noexcept { return hookMaxCount<T>(); }

    // Never throws. It returns null when n exceeds max_size or when the table's function fails.
    // The hint is ignored.
    T* allocate(size_type n, const void* = nullptr) noexcept {
        return hookAllocArray<T>(n);
    }

    // The size is not needed, because hookFree takes only the block.
    void deallocate(T* p, size_type) noexcept { hookFree(p); }

    // Every instance compares equal, for any pair of types.
    template <class U>
    bool operator==(const allocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const allocator<U>&) const noexcept { return false; }
};

} // namespace motion
