// The state of a character player: its placement, every variable value,
// the playing timelines, then the tree of each of its motion players.
#pragma once

#include "OrvelDriver/MOrvelPlayer.h"
#include "StateWriter.h"

namespace framestates {

void dumpCharacter(StateWriter& out, const MOrvelPlayer& player);

} // namespace framestates
