#include "ogl/HostDrawState.h"

#include "ogl/MOGLShader.h"

namespace {

// Switches the library never turns on; each changes or drops its fragments.
constexpr GLenum kSwitches[] = {GL_COLOR_LOGIC_OP, GL_RASTERIZER_DISCARD, GL_PRIMITIVE_RESTART};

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
    for (int i = 0; i < SWITCH_COUNT; ++i) {
        mSwitches[i] = glIsEnabled(kSwitches[i]) == GL_TRUE;
        OGL_CHECK("glIsEnabled");
        if (mSwitches[i]) {
            glDisable(kSwitches[i]);
            OGL_CHECK("glDisable");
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
    for (int i = 0; i < SWITCH_COUNT; ++i) {
        if (mSwitches[i]) {
            glEnable(kSwitches[i]);
            OGL_CHECK("glEnable");
            mSwitches[i] = false;
        }
    }
}
