#include "ogl/ContextFeatures.h"

#include <GL/glew.h>

#include "ogl/MOGLShader.h"

ContextFeatures currentContextFeatures()
{
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    OGL_CHECK("glGetIntegerv");
    // The flags come with 3.0 and the profile with 3.2.
    GLint flags = 0;
    if (major >= 3) {
        glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
        OGL_CHECK("glGetIntegerv");
    }
    GLint profile = 0;
    if (major > 3 || (major == 3 && minor >= 2)) {
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        OGL_CHECK("glGetIntegerv");
    }
    ContextFeatures features;
    features.fixedFunctionState =
        (profile & GL_CONTEXT_CORE_PROFILE_BIT) == 0 && (flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) == 0;
    // Read from the version rather than from GLEW's flags, so that the
    // library asks no more of the host's GLEW than its function pointers.
    features.clipControl = (major > 4 || (major == 4 && minor >= 5)) && glClipControl != nullptr;
    return features;
}
