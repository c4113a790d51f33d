// The host's GL state that would change what the library draws and that the
// library sets aside around its draws, then gives back: the sampler objects
// on the texture units it reads, the logic operation, rasterizer discard and
// primitive restart. Only what the host had set is changed and given back,
// so a host at GL's defaults costs a query per unit and per switch.
#pragma once

#include <GL/glew.h>

class HostDrawState {
public:
    static constexpr int MAX_UNITS = 3;

    // Units 0..units - 1 lose the host's sampler objects (none without
    // sampler objects in the context); unit 0 is left active.
    void SetAside(int units);
    void GiveBack();

private:
    static constexpr int SWITCH_COUNT = 3;

    GLuint mSamplers[MAX_UNITS] = {};
    int mUnits = 0;
    bool mSwitches[SWITCH_COUNT] = {};
};
