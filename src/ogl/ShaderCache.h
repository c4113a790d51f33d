// Shader objects compiled on first use, one per vertex- and fragment-shader
// id, shared by every program linked from them.
#pragma once

#include <GL/glew.h>

// The compiled shader of an id, 0 when it does not compile or the id is
// outside the catalogue (a failure is tried again at the next request).
GLuint OGLShader_Id2VS(int vsId);
GLuint OGLShader_Id2FS(int fsId);

// Compiles VS 0, VS 1, FS 0, FS 1, FS 2, FS 4 and FS 6 in advance.
void OGLShader_Precompile();
// Deletes every linked sprite program and every cached shader object.
void OGLShader_DeleteAll();
