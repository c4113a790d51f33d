/*
 * Records the active unit's 2D texture binding on construction and binds it again on destruction.
 */
#include "ogl/KeptUnitBinding.h"

#include "ogl/MOGLShader.h"

KeptUnitBinding::KeptUnitBinding()
{
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &mSaved);
    OGL_CHECK("glGetIntegerv");
}

KeptUnitBinding::~KeptUnitBinding()
{
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mSaved));
    OGL_CHECK("glBindTexture");
}
