#include "ogl/HostDrawState.h"

#include "ogl/CapabilitySwitch.h"
#include "ogl/ContextFeatures.h"
#include "ogl/MOGLShader.h"

namespace {

// Switches that change or drop the library's fragments. The library's
// stencil masks turn the depth and stencil tests on for a while; the
// compatibility context's switches come last.
struct Switch {
    GLenum cap;
    bool libraryTurnsOn;
};
constexpr Switch kSwitches[] = {
    {GL_DEPTH_TEST, true},           {GL_STENCIL_TEST, true},        {GL_CULL_FACE, false},
    {GL_COLOR_LOGIC_OP, false},      {GL_RASTERIZER_DISCARD, false}, {GL_PRIMITIVE_RESTART, false},
    {GL_ALPHA_TEST, false},          {GL_POLYGON_STIPPLE, false},
};
constexpr int CORE_SWITCH_COUNT = 6;

// Sampler objects come with GL 3.3 or ARB_sampler_objects; a 3.2 context
// may have neither, and then no unit holds one.
bool samplerObjects()
{
    return (GLEW_VERSION_3_3 || GLEW_ARB_sampler_objects) && glBindSampler != nullptr;
}

} // namespace

void HostDrawState::SetAside(int units)
{
    static_assert(sizeof kSwitches / sizeof kSwitches[0] == SWITCH_COUNT, "one saved flag per switch");
    mUnits = samplerObjects() ? (units < MAX_UNITS ? units : MAX_UNITS) : 0;
    // The binding is read on the active unit: the last unit read is 0.
    for (int unit = mUnits - 1; unit >= 0; --unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        OGL_CHECK("glActiveTexture");
        GLint sampler = 0;
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        OGL_CHECK("glGetIntegerv");
        mSamplers[unit] = static_cast<GLuint>(sampler);
        if (sampler != 0) {
            glBindSampler(static_cast<GLuint>(unit), 0);
            OGL_CHECK("glBindSampler");
        }
    }
    if (mUnits == 0) {
        glActiveTexture(GL_TEXTURE0);
        OGL_CHECK("glActiveTexture");
    }
    const ContextFeatures features = currentContextFeatures();
    mSwitchCount = features.fixedFunctionState ? SWITCH_COUNT : CORE_SWITCH_COUNT;
    for (int i = 0; i < mSwitchCount; ++i) {
        mSwitches[i] = glIsEnabled(kSwitches[i].cap) == GL_TRUE;
        OGL_CHECK("glIsEnabled");
        if (mSwitches[i]) {
            glDisable(kSwitches[i].cap);
            OGL_CHECK("glDisable");
        }
    }
    glGetIntegerv(GL_DEPTH_FUNC, &mDepthFunc);
    OGL_CHECK("glGetIntegerv");
    // A depth pre-pass leaves every channel off; a channel off keeps the
    // host's value in it.
    glGetBooleani_v(GL_COLOR_WRITEMASK, 0, mColourMask);
    OGL_CHECK("glGetBooleani_v");
    if (!(mColourMask[0] && mColourMask[1] && mColourMask[2] && mColourMask[3])) {
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        OGL_CHECK("glColorMaski");
    }
    // A depth range of zero to one clips away the sprites' depth, an upper
    // left origin turns the picture upside down.
    mClipControlSet = false;
    if (features.clipControl) {
        glGetIntegerv(GL_CLIP_ORIGIN, &mClipOrigin);
        glGetIntegerv(GL_CLIP_DEPTH_MODE, &mClipDepthMode);
        OGL_CHECK("glGetIntegerv");
        mClipControlSet = mClipOrigin != GL_LOWER_LEFT || mClipDepthMode != GL_NEGATIVE_ONE_TO_ONE;
        if (mClipControlSet) {
            glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
            OGL_CHECK("glClipControl");
        }
    }
}

void HostDrawState::GiveBack()
{
    for (int unit = 0; unit < mUnits; ++unit) {
        if (mSamplers[unit] != 0) {
            glBindSampler(static_cast<GLuint>(unit), mSamplers[unit]);
            OGL_CHECK("glBindSampler");
            mSamplers[unit] = 0;
        }
    }
    mUnits = 0;
    for (int i = 0; i < mSwitchCount; ++i) {
        if (mSwitches[i] || kSwitches[i].libraryTurnsOn)
            setCapabilityEnabled(kSwitches[i].cap, mSwitches[i]);
        mSwitches[i] = false;
    }
    mSwitchCount = 0;
    glDepthFunc(static_cast<GLenum>(mDepthFunc));
    OGL_CHECK("glDepthFunc");
    glColorMaski(0, mColourMask[0], mColourMask[1], mColourMask[2], mColourMask[3]);
    OGL_CHECK("glColorMaski");
    if (mClipControlSet) {
        glClipControl(static_cast<GLenum>(mClipOrigin), static_cast<GLenum>(mClipDepthMode));
        OGL_CHECK("glClipControl");
        mClipControlSet = false;
    }
}
