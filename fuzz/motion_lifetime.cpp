// Any bytes as a sequence of host operations on player trees whose draw
// records many lists name (mask groups and composites, masked and
// mesh-chained children, particles, three render managers, pending join
// records, clones): steps of any length and direction, direct steps of
// child players, draws and flushes into any manager, loads from the host
// (delayed, joined, time-keeping) and from listeners, listeners that step,
// draw, flush, clone or delete, render passes that draw, flush or clone,
// SetTime and SetSpeed, clones and deletions of players and managers. A
// record touched after it was freed is a sanitizer report; an assertion
// other than the step of a tree drawn but not flushed is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/RecordLifetimeScript.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The archive reader's lines on the standard output would only slow the runs.
    std::freopen("/dev/null", "w", stdout);
    // Bytes past the script's end are never read: inputs stay within it
    // unless the run says otherwise.
    static std::vector<char*> args;
    static std::string maxLen = "-max_len=" + std::to_string(lifetime::Script::MAX_BYTES);
    for (int i = 0; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0)
            return 0;
    }
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + (*argc > 0 ? 1 : 0), maxLen.data());
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    lifetime::Script script;
    script.Run(data, size);
    if (script.faults() != 0)
        __builtin_trap();
    return 0;
}
