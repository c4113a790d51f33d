// The character that the player and host tests draw: its idle motion shows
// one opaque red 16 x 16 sprite with its top-left corner at the origin.
#pragma once

class ArchiveBuilder;

// Fills an empty builder with the character, for this platform's texel
// order (B, G, R, A).
void buildRedSquareCharacter(ArchiveBuilder& data);
