#pragma once

#include <string>

#include "foundation/MotionAllocator.h"

namespace motion {

// The library's string type: allocates through the allocation table.
using string = std::basic_string<char, std::char_traits<char>, allocator<char>>;

} // namespace motion
