// Character player state and work counts that the public calls do not show.
#pragma once

#include <cstdint>

#include "OrvelDriver/MOrvelPlayer.h"

struct CharacterPlayerProbe {
    // The diff sums' work so far: label lookups in the diff index, terms
    // added, tracks entered by the index's rebuilds.
    struct DiffWork {
        std::uint64_t lookups = 0;
        std::uint64_t terms = 0;
        std::uint64_t indexed = 0;
    };
    static DiffWork Work(const MOrvelPlayer& player)
    {
        return {player.mDiffLookups, player.mDiffTermsAdded, player.mDiffTracksIndexed};
    }
    // Layer searches of the bust and pendulum controls so far.
    static std::uint64_t PositionLookups(const MOrvelPlayer& player) { return player.mPositionLookups; }
    static DiffWork Since(const MOrvelPlayer& player, const DiffWork& before)
    {
        const DiffWork now = Work(player);
        return {now.lookups - before.lookups, now.terms - before.terms, now.indexed - before.indexed};
    }
};
