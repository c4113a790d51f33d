/* The Windows hosts' glew32.dll, which Debian does not ship for MinGW: it
 * exports GLEW's function pointers under GLEW's names, and glewInit fills
 * each through wglGetProcAddress in the current context, as GLEW's own does,
 * and sets the flags of the version and extension that the DLL asks for.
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

/* The flags the DLL reads, set as GLEW sets them: the context's version or
 * extension is there and its functions were found. */
GLboolean __GLEW_VERSION_3_3 = 0;
GLboolean __GLEW_ARB_sampler_objects = 0;

static int sameText(const char* a, const char* b)
{
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

static int hasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* extension = __glewGetStringi(GL_EXTENSIONS, (GLuint)i);
        if (extension != 0 && sameText((const char*)extension, name))
            return 1;
    }
    return 0;
}

GLenum GLEWAPIENTRY glewInit(void)
{
    for (unsigned i = 0; i < sizeof kFunctions / sizeof kFunctions[0]; ++i) {
        *kFunctions[i].pointer = wglGetProcAddress(kFunctions[i].name);
    }
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    const GLboolean samplers = __glewGenSamplers != 0 && __glewBindSampler != 0;
    __GLEW_VERSION_3_3 = (major > 3 || (major == 3 && minor >= 3)) && __glewVertexAttribDivisor != 0;
    __GLEW_ARB_sampler_objects = __glewGetStringi != 0 && samplers && hasExtension("GL_ARB_sampler_objects");
    return __glewGenVertexArrays != 0 && __glewGenFramebuffers != 0 ? GLEW_OK : GLEW_ERROR_NO_GL_VERSION;
}
