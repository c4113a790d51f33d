// motion_lifetime_seeds OUTDIR: writes host-operation scripts for the
// lifetime fuzz target, each aimed at one route: a clone's children stepped
// after their source is gone, delayed plays every frame, listeners that
// delete, step, draw, flush or clone, loads while the tree waits in every
// manager, render passes that act, joins of the top player and nested ones,
// SetTime and SetSpeed, particles, clones drawn before their first step; then
// seeded random scripts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "SeedFile.h"
#include "support/RecordLifetimeScript.h"

namespace {

using lifetime::Script;
using Bytes = std::vector<unsigned char>;

// One operation on a slot (or manager) with the rest of its argument.
void op(Bytes& out, unsigned operation, unsigned slot, unsigned rest = 0)
{
    out.push_back(static_cast<unsigned char>(operation));
    out.push_back(static_cast<unsigned char>(slot + Script::SLOTS * rest));
}

void frames(Bytes& out, unsigned slot, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        op(out, Script::OP_FRAME, slot, i % Script::MANAGERS);
}

unsigned listen(unsigned reaction, bool sync)
{
    return (reaction << 1) | (sync ? 1u : 0u);
}

// A load of kind k (1 .. LOAD_KINDS - 1) as OP_LOAD's argument.
unsigned load(unsigned kind)
{
    return kind - 1u;
}

// A script longer than the target reads is written in pieces that it reads
// whole, each starting on an operation.
bool writeSeed(const std::string& dir, const std::string& name, const Bytes& bytes)
{
    if (bytes.size() <= Script::MAX_BYTES)
        return writeSeedFile(dir, name, bytes);
    bool ok = true;
    for (std::size_t first = 0, piece = 0; first < bytes.size(); first += Script::MAX_BYTES, ++piece) {
        const std::size_t end = std::min(bytes.size(), first + Script::MAX_BYTES);
        ok = writeSeedFile(dir, name + "-" + std::to_string(piece), Bytes(bytes.begin() + first, bytes.begin() + end)) &&
             ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: motion_lifetime_seeds OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    Bytes clones;
    frames(clones, 0, 3);
    for (unsigned which = 0; which < lifetime::TREE_PLAYERS; ++which) {
        op(clones, Script::OP_CLONE, (which & 1u) != 0 ? 1u : 0u, 2u);
        const unsigned slot = (which & 1u) != 0 ? 2u : 1u;
        op(clones, Script::OP_STEP_CHILD, slot, which);
        op(clones, Script::OP_DRAW, slot, 0);
        op(clones, Script::OP_FLUSH, 0);
        op(clones, Script::OP_NEW, (which & 1u) != 0 ? 1u : 0u);
        frames(clones, slot, 2);
    }
    ok = writeSeed(dir, "clone-children", clones) && ok;

    Bytes delayed;
    for (unsigned i = 0; i < 40; ++i) {
        op(delayed, Script::OP_LOAD, 0, load(i % 3 == 0 ? lifetime::LOAD_TOP_DELAY : lifetime::LOAD_TOP_DELAY_ONLY));
        op(delayed, Script::OP_FRAME, 0, i % Script::MANAGERS);
    }
    ok = writeSeed(dir, "delayed-plays", delayed) && ok;

    for (unsigned reaction = lifetime::REACT_STEP; reaction < lifetime::REACTIONS; ++reaction) {
        Bytes listeners;
        op(listeners, Script::OP_NEW, 1);
        op(listeners, Script::OP_LISTEN, 0, listen(reaction, false));
        op(listeners, Script::OP_LISTEN, 1, listen(reaction, true));
        for (unsigned i = 0; i < 6; ++i) {
            op(listeners, Script::OP_RUN, i % 2u, i);
            op(listeners, Script::OP_NEW, i % 2u);
        }
        ok = writeSeed(dir, "listener-" + std::to_string(reaction), listeners) && ok;
    }

    Bytes waiting;
    for (unsigned kind = 1; kind < lifetime::LOAD_KINDS; ++kind) {
        frames(waiting, 0, 2);
        op(waiting, Script::OP_LOAD_WAITING, 0, load(kind));
        op(waiting, Script::OP_FLUSH, kind % Script::MANAGERS);
        op(waiting, Script::OP_STEP, 0);
    }
    ok = writeSeed(dir, "load-waiting", waiting) && ok;

    Bytes passes;
    op(passes, Script::OP_NEW, 1);
    for (unsigned action = 1; action < 8; ++action) {
        op(passes, Script::OP_PASS, action % Script::MANAGERS, action);
        op(passes, Script::OP_DRAW, 1, action % Script::MANAGERS);
        frames(passes, 0, 3);
    }
    ok = writeSeed(dir, "render-passes", passes) && ok;

    Bytes joins;
    frames(joins, 0, 2);
    for (unsigned i = 0; i < 6; ++i) {
        op(joins, Script::OP_LOAD, 0, load(lifetime::LOAD_JOIN));
        op(joins, Script::OP_LOAD, 0, load(lifetime::LOAD_VEIL_JOIN));
        op(joins, Script::OP_DRAW, 0, i % Script::MANAGERS);
        op(joins, Script::OP_LOAD, 0, load(lifetime::LOAD_TOP_JOIN));
        op(joins, Script::OP_CLONE, 0, i % 4u);
        frames(joins, 0, 2);
    }
    ok = writeSeed(dir, "joins", joins) && ok;

    Bytes times;
    for (unsigned rest = 0; rest < (lifetime::TREE_PLAYERS + 1u) * 10u; rest += 3) {
        op(times, Script::OP_TIME, 0, rest);
        op(times, Script::OP_STEP, 0, rest % 10u);
        op(times, Script::OP_FRAME, 0, rest % Script::MANAGERS);
    }
    ok = writeSeed(dir, "times-and-speeds", times) && ok;

    Bytes fresh;
    for (unsigned kind = 1; kind < lifetime::LOAD_KINDS; ++kind) {
        frames(fresh, 0, 2);
        op(fresh, Script::OP_LOAD, 0, load(kind));
        op(fresh, Script::OP_FRESH_CLONE, 0, kind);
        op(fresh, Script::OP_FRESH_CLONE, 1u + kind % 2u, 2u * kind);
    }
    ok = writeSeed(dir, "fresh-clones", fresh) && ok;

    std::mt19937 random(20261214u);
    for (int i = 0; i < 8; ++i) {
        Bytes bytes(Script::MAX_BYTES);
        for (unsigned char& byte : bytes)
            byte = static_cast<unsigned char>(random());
        ok = writeSeed(dir, "random-" + std::to_string(i), bytes) && ok;
    }
    return ok ? 0 : 1;
}
