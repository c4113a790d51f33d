// Built only in the Windows tree: a DLL that calls through GLEW's pointers,
// to prove that the import library resolves them in the host's glew32.dll.
#include <GL/glew.h>

extern "C" __declspec(dllexport) void orvelGlewProbe()
{
    if (GLEW_VERSION_2_0) {
        glActiveTexture(GL_TEXTURE0);
    }
}
