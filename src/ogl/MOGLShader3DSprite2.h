// The sprite renderer: links a sprite program on first use and draws one
// indexed batch with it (vertices, attributes, textures, uniforms, blend
// state). It has no state of its own beyond MOGLShader's.
#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "foundation/Matrix.h"
#include "ogl/MOGLShader.h"
#include "ogl/SpriteVertex.h"

class MOGLTexture;

class MOGLShader3DSprite2 : public MOGLShader {
public:
    // Links program n (and records its locations) unless it is linked;
    // reports ids outside the catalogue and programs that cannot be built.
    static void LoadProgramOne(int programNo);
    // The record of a linked program, null when n is outside the catalogue
    // or not linked.
    static const Sprite2ProgramInfo* GetProgramInfo(int programNo);

    // One draw. programNo or blendNo below 0 repeat the last draw's; the
    // draw is skipped outside StartDraw/EndDraw, without a texture, for a
    // program that is refused or cannot be built, and for negative counts.
    void Draw(GLenum primitive, MOGLTexture* tex, int programNo, int blendNo, const void* vertices, int stride,
              int count, const std::uint16_t* indices, int indexCount, const Mat4f& mvp, std::uint32_t filterColor,
              bool stateUnchanged);

    // The batch flush's strip of 44-byte vertices.
    void DrawStrip(MOGLTexture* tex, int programNo, int blendNo, const SpriteVertex* vertices, int count,
                   const std::uint16_t* indices, int indexCount, const Mat4f& mvp, std::uint32_t filterColor,
                   bool stateUnchanged);
    // Four vertices as the triangles 0, 1, 2 and 0, 2, 3.
    void DrawQuad(MOGLTexture* tex, int programNo, int blendNo, const SpriteVertexNoColor* vertices,
                  const Mat4f& mvp, std::uint32_t filterColor, bool stateUnchanged);
    void DrawQuad(MOGLTexture* tex, int programNo, int blendNo, const SpriteVertex* vertices, const Mat4f& mvp,
                  std::uint32_t filterColor, bool stateUnchanged);
    void DrawStrip(MOGLTexture* tex, int programNo, int blendNo, const SpriteVertexNoColor* vertices, int count,
                   const std::uint16_t* indices, int indexCount, const Mat4f& mvp, std::uint32_t filterColor,
                   bool stateUnchanged);
    void DrawTriangles(MOGLTexture* tex, int programNo, int blendNo, const SpriteVertexNoColor* vertices,
                       int count, const std::uint16_t* indices, int indexCount, const Mat4f& mvp,
                       std::uint32_t filterColor, bool stateUnchanged);
    void DrawTriangles(MOGLTexture* tex, int programNo, int blendNo, const SpriteVertex* vertices, int count,
                       const std::uint16_t* indices, int indexCount, const Mat4f& mvp, std::uint32_t filterColor,
                       bool stateUnchanged);
};
