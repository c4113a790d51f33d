// The character that the player and host tests draw: its idle motion shows
// one opaque red 16 x 16 sprite with its top-left corner at the origin,
// moved right by the variable "x" (0 to 16 model units). The looping
// timeline "sway" sets "x" to 4 at its frame 0 and to 12 at its frame 2 and
// wraps at frame 4; the difference timeline "nod", 6 frames long and not
// looping, adds 0 to "x". The character profile has the pixel marker
// "mouth" at 8.
// Its hair, a pendulum of two links of 10 hung from the origin (its base
// layer names none), feels no gravity and has no spring or wobble, only a
// sideways friction of 1/2: it hangs still until the wind or an outer force
// moves it, and its outputs "hair_lr", "hair_lrm" and "hair_ud" drive
// nothing the frame shows.
#pragma once

class ArchiveBuilder;

// Fills an empty builder with the character, for this platform's texel
// order (B, G, R, A).
void buildRedSquareCharacter(ArchiveBuilder& data);
