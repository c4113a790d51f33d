// Characters whose clamps, diff tracks and eased variables are many while
// the archive stays small: one clamp entry and one track are listed again
// and again, and the writer stores each once.
#pragma once

#include <vector>

class KVDFilter;

// The diff timeline "tl" (looping over frames 0 to 1,000) holds tracks
// tracks of "lr", each a key of 0.5 at frame 0 lasting to frame 30; clamps
// clamp entries (type 0, -1 to 1) pair "lr" with "ud"; variables transition
// controls "v0", "v1" ... keep that many more variables stored. Base motion
// "idle" of chara "chara". Listed as a main timeline, "tl" comes third,
// after the empty "a" and "b", where a host playing the n-th main timeline
// with flags n plays it additively.
struct DiffTimelineSpec {
    int clamps = 0;
    int tracks = 0;
    int variables = 0;
    bool listedAsMain = false;
};
// The image, enciphered by filter when one is given.
std::vector<unsigned char> diffTimelineCharacter(const DiffTimelineSpec& spec, KVDFilter* filter = nullptr,
                                                 int flags = 0);
