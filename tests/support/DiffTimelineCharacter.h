// Characters whose clamps, diff tracks and eased variables are many while
// the archive stays small: one clamp entry and one track are listed again
// and again, and the writer stores each once.
#pragma once

#include <vector>

// The diff timeline "tl" (looping over frames 0 to 1,000) holds tracks
// tracks of "lr", each a key of 0.5 at frame 0 lasting to frame 30; clamps
// clamp entries (type 0, -1 to 1) pair "lr" with "ud"; variables transition
// controls "v0", "v1" ... keep that many more variables stored. Base motion
// "idle" of chara "chara".
struct DiffTimelineSpec {
    int clamps = 0;
    int tracks = 0;
    int variables = 0;
};
std::vector<unsigned char> diffTimelineCharacter(const DiffTimelineSpec& spec);
