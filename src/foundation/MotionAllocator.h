// Allocator of the library's strings and node-based standard containers,
// allocating through the allocation table.
#pragma once

#include <cstddef>
#include <type_traits>

#include "foundation/MemoryHooks.h"

namespace motion {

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
    typedef std::true_type is_always_equal;
    typedef std::true_type propagate_on_container_move_assignment;

    template <class U>
    struct rebind {
        typedef allocator<U> other;
    };

    allocator() noexcept = default;
    template <class U>
    allocator(const allocator<U>&) noexcept {}

    // The table's byte count is 32 bits wide: a count above max_size is
    // refused before the byte count is formed, so it can never wrap.
    static constexpr size_type max_size() noexcept { return 0xFFFFFFFFu / sizeof(T); }

    T* allocate(size_type n, const void* = nullptr) noexcept {
        static_assert(alignof(T) <= alignof(std::max_align_t), "the table gives no stronger alignment");
        if (n > max_size())
            return nullptr;
        return static_cast<T*>(hookAlloc(n * sizeof(T)));
    }

    void deallocate(T* p, size_type) noexcept { hookFree(p); }

    template <class U>
    bool operator==(const allocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const allocator<U>&) const noexcept { return false; }
};

} // namespace motion
