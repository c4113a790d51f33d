/*
 * Enables or disables one GL capability, then checks the GL error.
 */
#include "ogl/CapabilitySwitch.h"

#include "ogl/MOGLShader.h"

void setCapabilityEnabled(GLenum cap, bool on)
{
    if (on) {
        glEnable(cap);
        OGL_CHECK("glEnable");
    } else {
        glDisable(cap);
        OGL_CHECK("glDisable");
    }
}
