/*
 * Compiles vertex and fragment shaders on first request from the assembled sources and keeps each
 * in a slot indexed by its id, so every program linked from the same id shares one shader object.
 * A failed compile logs the whole source through the counted error channel and leaves the slot at
 * zero, so the next request tries again. OGLShader_DeleteAll empties every slot.
 */
#include "ogl/ShaderCache.h"

#include <string>

#include "ogl/MOGLShader.h"
#include "ogl/OGLCounters.h"
#include "ogl/ShaderIds.h"
#include "ogl/ShaderSources.h"
#include "ogl/esShader.h"

namespace {

GLuint gVSCache[VS_ID_MAX] = {};
GLuint gFSCache[FS_ID_MAX] = {};

} // namespace

GLuint OGLShader_Id2VS(int id)
{
    // The family check bounds id to 0..VS_ID_MAX - 1 before it indexes the cache.
    if (OGLShader_VSFamily(id) < 0)
        return 0;
    if (gVSCache[id] != 0)
        return gVSCache[id];
    std::string source = OGLShader_BuildVS(id);
    GLuint shader = esLoadShader(GL_VERTEX_SHADER, source.c_str());
    if (shader == 0) {
        OGL_ERROR_PRINTF("failed: VS: id=%d: image=[\n%s\n]\n", id, source.c_str());
        return 0;
    }
    gVSCache[id] = shader;
    return shader;
}

GLuint OGLShader_Id2FS(int id)
{
    if (OGLShader_FSFamily(id) < 0)
        return 0;
    if (gFSCache[id] != 0)
        return gFSCache[id];
    std::string source = OGLShader_BuildFS(id);
    GLuint shader = esLoadShader(GL_FRAGMENT_SHADER, source.c_str());
    if (shader == 0) {
        OGL_ERROR_PRINTF("failed: FS: id=%d: image=[\n%s\n]\n", id, source.c_str());
        return 0;
    }
    gFSCache[id] = shader;
    return shader;
}

void OGLShader_Precompile()
{
    OGLShader_Id2VS(VS_ID_NULL);
    OGLShader_Id2VS(VS_ID_SPRITE);
    OGLShader_Id2FS(FS_ID_DISCARD);
    OGLShader_Id2FS(FS_ID_ALPHATEST);
    // calc_Shd_FSMOD_index(1, 0) is 2, so this compiles FS 4; the all-zero FS2 index is 0, giving
    // FS 6.
    OGLShader_Id2FS(FS_ID_MOD_BASE + calc_Shd_FSMOD_index(0, 0));
    OGLShader_Id2FS(FS_ID_MOD_BASE + calc_Shd_FSMOD_index(1, 0));
    OGLShader_Id2FS(FS_ID_FS2_BASE + calc_Shd_FS2_index(0, 0, 0, 0, 0, 0));
}

void OGLShader_DeleteAll()
{
    // Linked programs are deleted before the shader objects they were linked from.
    MOGLShader::DeletePrograms();
    for (GLuint& shader : gVSCache) {
        if (shader != 0)
            esDeleteShader(shader);
        shader = 0;
    }
    for (GLuint& shader : gFSCache) {
        if (shader != 0)
            esDeleteShader(shader);
        shader = 0;
    }
}
