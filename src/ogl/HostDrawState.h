// The host's GL state that would change what the library draws and that the
// library sets aside around its draws, then gives back: the sampler objects
// on the texture units it reads; the depth test, the stencil test, face
// culling, the logic operation, rasterizer discard and primitive restart (and
// in a compatibility context the alpha test and polygon stipple); the depth
// function, which a stencil mask changes; the clip control. Only what the
// host had set is turned off, so a host at GL's defaults costs a query per
// unit and per item, and the depth function and the two tests the masks use
// set again at the end. The colour mask of draw buffer 0, the one buffer the
// library writes, is all on while it draws (its stencil masks turn it off
// for a while) and the host's at the end; the masks of further draw buffers
// are never touched.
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
    static constexpr int SWITCH_COUNT = 8;

    GLuint mSamplers[MAX_UNITS] = {};
    int mUnits = 0;
    bool mSwitches[SWITCH_COUNT] = {};
    int mSwitchCount = 0;
    GLint mDepthFunc = GL_LESS;
    GLboolean mColourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    // Set while the host's clip control was not GL's initial one.
    bool mClipControlSet = false;
    GLint mClipOrigin = GL_LOWER_LEFT;
    GLint mClipDepthMode = GL_NEGATIVE_ONE_TO_ONE;
};
