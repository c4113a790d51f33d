// The character that the player and host tests draw: its idle motion shows
// one opaque red 16 x 16 sprite with its top-left corner at the origin,
// moved right by the variable "x" (0 to 16 model units). The looping
// timeline "sway" sets "x" to 4 at its frame 0 and to 12 at its frame 2 and
// wraps at frame 4; the character profile has the pixel marker "mouth" at 8.
#pragma once

class ArchiveBuilder;

// Fills an empty builder with the character, for this platform's texel
// order (B, G, R, A).
void buildRedSquareCharacter(ArchiveBuilder& data);
