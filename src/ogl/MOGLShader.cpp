/*
 * Holds the shader module's static GL state: one vertex array, a ring of vertex/index buffer
 * pairs, cached program, blend and stride numbers, the program table and three effect parameters.
 * StartDraw saves the host's buffer and vertex-array bindings, creates the vertex array and ring
 * on first use and binds its own vertex array; EndDraw restores the saved bindings, so the two
 * must pair in each frame. Dispose deletes the GL objects, while ForgetContextObjects only zeroes
 * their names without GL calls, so the next StartDraw creates fresh ones.
 */
#include "ogl/MOGLShader.h"

#include <cstdio>

#include "foundation/MemoryHooks.h"
#include "ogl/OGLCounters.h"
#include "ogl/ShaderIds.h"

namespace {

// Four codes get their names; any other is written as hex into the caller's buffer, and
// "code:0xffffffff" is 15 characters plus the terminator, exactly 16. The returned pointer lasts
// only as long as that buffer.
const char* errorName(GLenum code, char (&buffer)[16])
{
    switch (code) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    default:
        std::snprintf(buffer, sizeof buffer, "code:0x%04x", static_cast<unsigned>(code));
        return buffer;
    }
}

GLuint getBinding(GLenum binding)
{
    GLint name = 0;
    glGetIntegerv(binding, &name);
    OGL_CHECK("glGetIntegerv");
    return static_cast<GLuint>(name);
}

} // namespace

void MOGLShader::StartDraw()
{
    // EndDraw rebinds the host vertex array before the element buffer, so the element buffer it
    // restores lands in the host's vertex array state.
    sSavedArrayBuffer = getBinding(GL_ARRAY_BUFFER_BINDING);
    sSavedElementBuffer = getBinding(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    if (sVertexArray == 0) {
        glGenVertexArrays(1, &sVertexArray);
        OGL_CHECK("glGenVertexArrays");
    }
    // The ring counts as allocated when its first name is non-zero.
    if (sRing[0] == 0)
        AllocVertexBuffers();
    sSavedVertexArray = getBinding(GL_VERTEX_ARRAY_BINDING);
    glBindVertexArray(sVertexArray);
    OGL_CHECK("glBindVertexArray");
    sInFrame = true;
    // The draw-call and mask-build counters are per frame.
    gOGLCounters.drawCalls = 0;
    gOGLCounters.maskBuilds = 0;
}

void MOGLShader::EndDraw()
{
    glBindVertexArray(sSavedVertexArray);
    OGL_CHECK("glBindVertexArray");
    glBindBuffer(GL_ARRAY_BUFFER, sSavedArrayBuffer);
    OGL_CHECK("glBindBuffer");
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sSavedElementBuffer);
    OGL_CHECK("glBindBuffer");
    sInFrame = false;
}

void MOGLShader::AllocVertexBuffers()
{
    // Names alternate: even slots take vertex buffers and odd slots index buffers.
    glGenBuffers(2 * RING_PAIRS, sRing);
    OGL_CHECK("glGenBuffers");
    sRingIndex = 0;
}

void MOGLShader::FreeVertexBuffers()
{
    // Never-allocated buffers are not deleted, but every name is zeroed so StartDraw allocates
    // again.
    if (sRing[0] != 0) {
        glDeleteBuffers(2 * RING_PAIRS, sRing);
        OGL_CHECK("glDeleteBuffers");
    }
    for (GLuint& name : sRing)
        name = 0;
}

void MOGLShader::Dispose()
{
    FreeVertexBuffers();
    if (sVertexArray != 0) {
        glDeleteVertexArrays(1, &sVertexArray);
        OGL_CHECK("glDeleteVertexArrays");
    }
    sVertexArray = 0;
    sInFrame = false;
}

void MOGLShader::ForgetContextObjects()
{
    // Neither sInFrame nor the draw caches are touched here.
    for (GLuint& name : sRing)
        name = 0;
    sRingIndex = 0;
    sVertexArray = 0;
}

void MOGLShader::TransferVertexBuffer(int stride, int count, const void* vertices, int indexCount,
                                      const std::uint16_t* indices)
{
    // Uses pair sRingIndex; this method does not advance the index.
    const GLuint* pair = &sRing[2 * sRingIndex];
    glBindBuffer(GL_ARRAY_BUFFER, pair[0]);
    OGL_CHECK("glBindBuffer");
    // Each batch respecifies the whole store; the size is multiplied as GLsizeiptr so stride ×
    // count cannot overflow int.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stride) * count, vertices, GL_STREAM_DRAW);
    OGL_CHECK("glBufferData");
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pair[1]);
    OGL_CHECK("glBindBuffer");
    // Indices are 16-bit, 2 bytes each: 600 indices upload 1200 bytes.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(2) * indexCount, indices, GL_STREAM_DRAW);
    OGL_CHECK("glBufferData");
}

bool MOGLShader::CheckGLErrorCore(const char* file, int line, const char* function, const char* call)
{
    bool any = false;
    // At most MAX_ERRORS_PER_CHECK codes are read; any left queued show up at the next check.
    // Returns true if any error was read.
    for (int i = 0; i < MAX_ERRORS_PER_CHECK; ++i) {
        GLenum code = glGetError();
        if (code == GL_NO_ERROR)
            break;
        any = true;
        char buffer[16];
        OGL_ERROR_PRINTF("%s(%d): %s(): after %s() Error [%s]\n", debugBaseName(file), line, function, call,
                         errorName(code, buffer));
    }
    return any;
}

void MOGLShader::ResetDrawState()
{
    sCurrentProgram = 0;
    // -1 marks each cache as unset.
    sCachedProgram = -1;
    sCachedBlend = -1;
    sCachedStride = -1;
}

int MOGLShader::myGlGetAttribLocation(GLuint program, const char* name)
{
    int location = glGetAttribLocation(program, name);
    OGL_CHECK("glGetAttribLocation");
    return location;
}

int MOGLShader::myGlGetUniformLocation(GLuint program, const char* name)
{
    int location = glGetUniformLocation(program, name);
    OGL_CHECK("glGetUniformLocation");
    return location;
}

void MOGLShader::DeletePrograms()
{
    // With no table there is nothing to delete, and the caches are left as they are.
    if (sPrograms == nullptr)
        return;
    for (int i = 0; i < SPRITE2_ID_MAX; ++i) {
        // Entries with program 0 are skipped.
        if (sPrograms[i].program != 0) {
            glDeleteProgram(sPrograms[i].program);
            OGL_CHECK("glDeleteProgram");
        }
    }
    hookFree(sPrograms);
    sPrograms = nullptr;
    // The caches named programs of the freed table.
    ResetDrawState();
}

void MOGLShader::SetParam(int slot, float value)
{
    // Slots outside 0..2 are ignored on write, and GetParam returns 0 for them.
    if (slot >= 0 && slot < 3)
        sEffectParams[slot] = value;
}

float MOGLShader::GetParam(int slot)
{
    return slot >= 0 && slot < 3 ? sEffectParams[slot] : 0.0f;
}

// Plain-function entry points to the parameter slots, used by MOGLBase's blend-buffer program
// selection.
void OGLShader_SetParam(int slot, float value)
{
    MOGLShader::SetParam(slot, value);
}

float OGLShader_GetParam(int slot)
{
    return MOGLShader::GetParam(slot);
}
