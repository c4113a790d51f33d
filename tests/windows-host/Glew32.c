/* The Windows hosts' glew32.dll, which Debian does not ship for MinGW: it
 * exports GLEW's function pointers under GLEW's names, and glewInit fills
 * each through wglGetProcAddress in the current context, as GLEW's own does.
 * The entries come from GLEW's header (glew-functions.inc, written at build
 * time). */
#define GLEW_BUILD
#include <GL/glew.h>

__declspec(dllimport) void* __stdcall wglGetProcAddress(const char* name);

#define ORVEL_GLEW_FUNCTION(type, name) type __glew##name = 0;
#include "glew-functions.inc"
#undef ORVEL_GLEW_FUNCTION

static const struct {
    void** pointer;
    const char* name;
} kFunctions[] = {
#define ORVEL_GLEW_FUNCTION(type, name) {(void**)&__glew##name, "gl" #name},
#include "glew-functions.inc"
#undef ORVEL_GLEW_FUNCTION
};

GLenum GLEWAPIENTRY glewInit(void)
{
    for (unsigned i = 0; i < sizeof kFunctions / sizeof kFunctions[0]; ++i) {
        *kFunctions[i].pointer = wglGetProcAddress(kFunctions[i].name);
    }
    return __glewGenVertexArrays != 0 && __glewGenFramebuffers != 0 ? GLEW_OK : GLEW_ERROR_NO_GL_VERSION;
}
