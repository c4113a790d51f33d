// Characters whose motions name again what the format names once: draw
// orders that list each layer several times, and stencil composite lists
// that name one masking motion layer again and again, or composites that
// each name the same large one. The screen is 64 x 64 with its centre at
// the origin.
#pragma once

class ArchiveBuilder;

// Motion "nest": a translucent red 4 x 4 sprite "body" at the player's
// origin, and a motion layer "next" 2 units right and down playing the next
// level's motion: "nest1", "nest2" and so on to levels in all, the last with
// no "next"; with levels 0, "nest" itself, so that the tree nests as deep as
// it may. With particles, the base motion is "sparks": a particle layer
// whose particles (at most 2 alive, one born each frame, standing at the
// emitter) play "nest". Every draw order lists its layers orderRepeats
// times over.
struct NestedOrderSpec {
    int orderRepeats = 1;
    int levels = 0;
    bool particles = false;
};
void buildNestedOrderCharacter(ArchiveBuilder& data, const NestedOrderSpec& spec = NestedOrderSpec());

// Base motion "masked": the motion layer "cloud", playing "quads" (quads
// hidden white 16 x 16 objects at the screen's top-left corner), and
// composites stencil composite layers (inner masks), each with a red 32 x 32
// object "red" at the screen's top-left corner below it and a 1 x 1 image
// of its own at (30, 30), away from the red. The first composite's list
// names "cloud" names times, every other composite's once. Drawn, the red
// shows in the 16 x 16 pixels the quads cover.
struct CompositeListSpec {
    int quads = 8;
    int names = 1;
    int composites = 1;
};
void buildCompositeListCharacter(ArchiveBuilder& data, const CompositeListSpec& spec = CompositeListSpec());
