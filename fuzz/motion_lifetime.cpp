// Any bytes as a sequence of host operations on player trees whose draw
// records many lists name (mask groups and composites, masked and
// mesh-chained children, particles, three render managers, pending join
// records, clones): steps of any length and direction, direct steps of
// child players, draws and flushes into any manager, loads from the host
// (delayed, joined, time-keeping) and from listeners, listeners that step,
// draw, flush, clone or delete, render passes that draw, flush or clone,
// SetTime and SetSpeed, clones and deletions of players and managers, clones
// drawn before their first step. A record touched after it was freed is a
// sanitizer report; an assertion other than the step of a tree drawn but not
// flushed is a fault, and so is a clone drawn before its first step that
// lists other records than its source or links outside its tree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "support/RecordLifetimeScript.h"

// Flags the run does not set itself: inputs no longer than the script
// reads, and the plain power schedule. Every script touches most of the
// motion player, and the entropic schedule's bookkeeping of that many
// features would cost about a third of the run.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The archive reader's lines on the standard output would only slow the runs.
    std::freopen("/dev/null", "w", stdout);
    static std::vector<char*> args;
    static std::string defaults[] = {"-max_len=" + std::to_string(lifetime::Script::MAX_BYTES), "-entropic=0"};
    args.assign(*argv, *argv + *argc);
    for (std::string& flag : defaults) {
        const std::size_t name = flag.find('=') + 1;
        bool given = false;
        for (int i = 1; i < *argc; ++i)
            given = given || std::strncmp((*argv)[i], flag.c_str(), name) == 0;
        if (!given)
            args.push_back(flag.data());
    }
    *argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    *argv = args.data();
    return 0;
}

ORVEL_FUZZ_TARGET(data, size)
{
    lifetime::Script script;
    script.Run(data, size);
    if (script.faults() != 0 || script.freshCloneFaults() != 0)
        __builtin_trap();
    return 0;
}
