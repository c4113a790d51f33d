// Allocator of every Boost.Container vector of the library, allocating
// through the allocation table.
#pragma once

#include <cstddef>
#include <type_traits>

#include "foundation/MemoryHooks.h"

template <class T>
class VectorAllocator {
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
        typedef VectorAllocator<U> other;
    };

    VectorAllocator() noexcept = default;
    template <class U>
    VectorAllocator(const VectorAllocator<U>&) noexcept {}

    // As motion::allocator: no count whose byte size exceeds 32 bits.
    static constexpr size_type max_size() noexcept { return 0xFFFFFFFFu / sizeof(T); }

    T* allocate(size_type n) noexcept {
        static_assert(alignof(T) <= alignof(std::max_align_t), "the table gives no stronger alignment");
        if (n > max_size())
            return nullptr;
        return static_cast<T*>(hookAlloc(n * sizeof(T)));
    }

    void deallocate(T* p, size_type) noexcept { hookFree(p); }

    template <class U>
    bool operator==(const VectorAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const VectorAllocator<U>&) const noexcept { return false; }
};
