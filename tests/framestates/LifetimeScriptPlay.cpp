// The record-lifetime target's scripts, operation by operation, with every
// slot's tree written after each.
#include <string>

#include "MotionTreeDump.h"
#include "Plays.h"
#include "PrivateMember.h"
#include "support/RecordLifetimeScript.h"

// In the global namespace, where the instantiation defines the friend.
struct ScriptPlayers {
    using type = MMotionPlayer* (lifetime::Script::*)[lifetime::Script::SLOTS];
    // Declared here as a friend; the explicit instantiation below defines it.
    friend type memberOf(ScriptPlayers);
};

// An explicit instantiation may name a private member, so this gives memberOf, which yields a
// pointer to the script's private player array.
template struct PrivateMember<ScriptPlayers, &lifetime::Script::mPlayers>;

namespace framestates {

bool playLifetimeScript(StateWriter& out, const Bytes& input)
{
    lifetime::Script script;
    // A reference to the script's slots, read after each operation.
    MMotionPlayer* (&players)[lifetime::Script::SLOTS] = script.*memberOf(ScriptPlayers());
    // Bytes are taken in pairs, an operation then its argument, with each pair starting below
    // MAX_BYTES. An odd trailing byte is ignored, so 5 bytes give 2 operations.
    for (std::size_t i = 0; i + 1 < input.size() && i < lifetime::Script::MAX_BYTES; i += 2) {
        script.Apply(input[i], input[i + 1]);
        // The frame name shows the operation byte reduced modulo OPERATIONS, next to the raw
        // argument.
        out.BeginFrame("operation " + std::to_string(i / 2) + " " + std::to_string(input[i] % lifetime::Script::OPERATIONS) +
                       " " + std::to_string(input[i + 1]));
        out.Put(Line("script").u("faults", script.faults()).u("waiting", script.waitingStops())
                    .u("deletedInDispatch", script.deletionsInDispatch()).u("freshCloneFaults", script.freshCloneFaults())
                    .f("read", script.readSum()));
        // Every slot is written, empty ones as a marker, so slot numbers line up from frame to
        // frame.
        for (unsigned slot = 0; slot < lifetime::Script::SLOTS; ++slot) {
            if (players[slot] == nullptr)
                out.Put(Line("slot").u("s", slot).raw("empty"));
            else
                dumpMotionTree(out, ("slot " + std::to_string(slot)).c_str(), *players[slot]);
        }
    }
    return true;
}

} // namespace framestates
