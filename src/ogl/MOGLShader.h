// The process-wide drawing state of the sprite renderer: a vertex-array
// object of its own, a ring of vertex and index buffers, the host's bindings
// saved for the frame, the caches of the last draw, the table of linked
// programs; and the GL error check that follows every GL call of the back end.
#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "foundation/DebugOutput.h"

// One linked sprite program and the locations the draw uses; -1 for what the
// program lacks. The table is zero-filled: program 0 means not linked.
struct Sprite2ProgramInfo {
    GLuint program;
    GLint a_pos;
    GLint a_texCoord;
    GLint a_color;
    GLint u_scrSize;
    GLint u_mvpMat;
    GLint u_texSize;
    GLint u_texSizeAlpha;
    GLint u_texSizeDest;
    GLint u_texUnitId;
    GLint u_texUnitIdAlpha;
    GLint u_texUnitIdDest;
    GLint u_testAlpha;
    GLint u_filterColor;
    GLint u_preFilterColor;
    GLint u_alphaMulAdd;
    GLint u_texCoordDest;
    GLint u_texMosaicParam;
    GLint u_texBlurParam;
};

class MOGLShader {
public:
    enum : int {
        RING_PAIRS = 256,
        // Reads of glGetError per check: after a context loss some drivers
        // never run out of errors.
        MAX_ERRORS_PER_CHECK = 16,
    };

    // Bracket a frame: the own vertex-array object is bound in between, and
    // the host's vertex-array, array-buffer and element-buffer bindings are
    // handed back at the end.
    static void StartDraw();
    static void EndDraw();
    static bool InFrame() { return sInFrame; }

    static void AllocVertexBuffers();
    static void FreeVertexBuffers();
    static void Dispose();
    // After the context was lost its vertex array and buffers went with it:
    // their names are dropped, not deleted (they may name objects of the new
    // context), and the next StartDraw makes new ones.
    static void ForgetContextObjects();

    // Streams one draw's vertices and indices into the current ring pair.
    static void TransferVertexBuffer(int stride, int count, const void* vertices, int indexCount,
                                     const std::uint16_t* indices);

    // Reports every pending GL error (at most MAX_ERRORS_PER_CHECK) as
    // "file(line): function(): after call() Error [name]"; true when there
    // was one.
    static bool CheckGLErrorCore(const char* file, int line, const char* function, const char* call);

    static void ResetProgramCache() { sCurrentProgram = 0; }
    static void ResetDrawState();

    static int myGlGetAttribLocation(GLuint program, const char* name);
    static int myGlGetUniformLocation(GLuint program, const char* name);

    // The linked programs: deleted and the table freed (OGLShader_DeleteAll).
    static void DeletePrograms();

    // Effect parameters of the blend-buffer programs: 0 effect number,
    // 1 mosaic parameter, 2 blur parameter.
    static void SetParam(int slot, float value);
    static float GetParam(int slot);

    static int RingIndex() { return sRingIndex; }
    static GLuint VertexArray() { return sVertexArray; }

protected:
    inline static GLuint sVertexArray = 0;
    inline static GLuint sSavedVertexArray = 0;
    inline static GLuint sSavedArrayBuffer = 0;
    inline static GLuint sSavedElementBuffer = 0;
    // Pair i is (sRing[2i] array buffer, sRing[2i + 1] element buffer).
    inline static GLuint sRing[2 * RING_PAIRS] = {};
    inline static int sRingIndex = 0;
    inline static bool sInFrame = false;
    inline static GLuint sCurrentProgram = 0;
    inline static int sCachedProgram = -1;
    inline static int sCachedBlend = -1;
    inline static int sCachedStride = -1;
    inline static Sprite2ProgramInfo* sPrograms = nullptr;
    inline static float sEffectParams[3] = {0.0f, 0.0f, 0.0f};
};

void OGLShader_SetParam(int slot, float value);
float OGLShader_GetParam(int slot);

// The error check after a GL call, labelled with the call.
#define OGL_CHECK(call)                                                                           \
    do {                                                                                          \
        ORVEL_FUNCTION_DECLARE(oglFunction_);                                                     \
        MOGLShader::CheckGLErrorCore(__FILE__, __LINE__, oglFunction_, call);                     \
    } while (0)
// The same, keeping whether an error was reported.
#define OGL_CHECK_INTO(failed, call)                                                              \
    do {                                                                                          \
        ORVEL_FUNCTION_DECLARE(oglFunction_);                                                     \
        (failed) = MOGLShader::CheckGLErrorCore(__FILE__, __LINE__, oglFunction_, call);          \
    } while (0)
