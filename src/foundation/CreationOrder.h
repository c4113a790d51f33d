// A number that tells an object from every other one made in the process,
// growing in the order they were made. A key for ordered maps and sorts of
// objects that, unlike their addresses, does not depend on where the
// allocator put them: the paths through such a map are then the same in
// every run (so a fuzz run follows its inputs alone).
#pragma once

#include <cstdint>

class CreationOrder {
public:
    CreationOrder() noexcept : mValue(Next()) {}
    // A copy is another object, with a number of its own.
    CreationOrder(const CreationOrder&) noexcept : mValue(Next()) {}
    CreationOrder& operator=(const CreationOrder&) noexcept { return *this; }

    std::uint64_t Value() const { return mValue; }

private:
    static std::uint64_t Next() noexcept;

    std::uint64_t mValue;
};
