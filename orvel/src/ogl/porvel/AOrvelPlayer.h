// The public player's character player: its motion-player factories make
// AMotionPlayer objects, so the motion players of its copies and of its
// second stereo screen each have a generator of their own.
#pragma once

#include <cstdint>

#include "OrvelDriver/MOrvelPlayer.h"

class AOrvelPlayer : public MOrvelPlayer {
public:
    AOrvelPlayer(MMotionResourceManager* resource, MMotionRenderManager* renderer, KVDObject* characterArchive,
                 std::int32_t flags);
    AOrvelPlayer(const AOrvelPlayer& source);
    AOrvelPlayer& operator=(const AOrvelPlayer&) = delete;
    ~AOrvelPlayer() override;

    // A new AMotionPlayer, or null when the table gives no memory.
    MMotionPlayer* CreateMotionPlayer(MMotionResourceManager* resource, MMotionRenderManager* renderer,
                                      const string& name) override;
    // An AMotionPlayer copied from source, or null when the table gives no
    // memory or there is no source (a copy that failed earlier).
    MMotionPlayer* CloneMotionPlayer(const MMotionPlayer* source) const override;
};
