// Allocator of every Boost.Container vector of the library, allocating
// through the allocation table.
#pragma once

#include <cstddef>
#include <type_traits>

#include "foundation/MemoryHooks.h"

// Holds no state: every instance compares equal and is_always_equal is true, so a container may
// free through any copy and move buffers between containers without reallocating.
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

    static constexpr size_type max_size() noexcept { return hookMaxCount<T>(); }

    // Being noexcept, it reports no failure by exception; the result of hookAllocArray<T>(n) goes
    // to the container as is.
    T* allocate(size_type n) noexcept {
        return hookAllocArray<T>(n);
    }

    // The element count is dropped; hookFree receives only the pointer.
    void deallocate(T* p, size_type) noexcept { hookFree(p); }

    template <class U>
    bool operator==(const VectorAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const VectorAllocator<U>&) const noexcept { return false; }
};
