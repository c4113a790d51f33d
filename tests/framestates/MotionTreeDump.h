// The state of a motion player tree as its public queries show it: every
// player, every layer of each (composed state, matrix, colours, image,
// meshes, links), the variables and parameters, and the top player's draw
// list record by record. Links between layers and records are written as
// positions in the tree (player k, layer or record j), never as addresses.
#pragma once

#include "StateWriter.h"
#include "Zantrel/MMotionPlayer.h"

namespace framestates {

// Caps on what one tree writes; past them a count says how much was left out.
enum : unsigned {
    MAX_TREE_PLAYERS = 64,
    MAX_PLAYER_LAYERS = 256,
    MAX_DRAW_RECORDS = 1024,
    MAX_MESH_POINTS = 64,
};

void dumpMotionTree(StateWriter& out, const char* name, MMotionPlayer& top);

// Writes each event the player (and its tree, through it) raises.
class EventLog : public MMotionPlayer::Listener {
public:
    explicit EventLog(StateWriter& out) : mOut(out) {}
    void OnAction(MMotionPlayer* player, const char* label, const char* action) override;
    void OnSync(MMotionPlayer* player) override;

private:
    StateWriter& mOut;
};

} // namespace framestates
