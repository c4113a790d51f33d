// Any bytes as a sequence of host operations on a player tree whose draw
// records many lists name (mask groups and composites, two render managers,
// a pending join record, clones): steps, draws and flushes into either
// manager, loads from the host and from listeners on the tree's sync and
// action events, clones, and deletions of players and managers. A record
// touched after it was freed is a sanitizer report; an assertion other than
// the step of a tree drawn but not flushed is a fault.
#include <cstddef>
#include <cstdint>

#include "support/RecordLifetimeScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    lifetime::Script script;
    script.Run(data, size);
    if (script.faults() != 0)
        __builtin_trap();
    return 0;
}
