// The motion player that the public player's character player makes for
// its copies and its second stereo screen: it answers Random from a
// generator of its own, which a copy of it continues.
#pragma once

#include "Zantrel/MMotionPlayer.h"
#include "foundation/XorShift128Random.h"

class AMotionPlayer : public MMotionPlayer {
public:
    // A new top player; the generator is seeded from the time.
    AMotionPlayer(MMotionResourceManager* resource, MMotionRenderManager* renderer, const motion::string& name);
    // A deep copy of source on source's resource manager, as a top player.
    // From an AMotionPlayer the generator goes on with source's sequence;
    // a plain source has none, and the copy's is seeded from the time.
    explicit AMotionPlayer(const MMotionPlayer& source);
    ~AMotionPlayer() override;

    // A float in [0, 1) from this player's own generator.
    float Random() override;
    void SkipRandom(std::uint32_t draws) override;

private:
    // The generator a copy of source starts with.
    static XorShift128Random GeneratorFor(const MMotionPlayer& source);

    XorShift128Random mGenerator;
};
