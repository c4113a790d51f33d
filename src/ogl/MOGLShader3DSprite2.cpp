/*
 * Draws sprite batches through the shared state of MOGLShader. Each call to Draw uploads a dirty
 * texture, picks a program from the zero-filled table (linking it if needed) and streams the
 * vertices into the current ring pair. It then sets attributes, mask, texture, blend and uniforms
 * and issues one glDrawElements. The caches sCurrentProgram, sCachedProgram, sCachedBlend and
 * sCachedStride, together with the caller's stateUnchanged flag, decide which GL state is sent
 * again; a change of program clears the flag for every later step, while a change of blend clears
 * it only for the blend step. Draw does anything only between StartDraw and EndDraw with the ring
 * allocated. The typed DrawStrip, DrawQuad and DrawTriangles overloads fix the primitive and the
 * stride, and so whether the colour attribute is fed.
 */
#include "ogl/MOGLShader3DSprite2.h"

#include <cmath>
#include <cstring>

#include "foundation/MemoryHooks.h"
#include "ogl/BlendModes.h"
#include "ogl/GlNumbers.h"
#include "ogl/MOGLBase.h"
#include "ogl/MOGLTexture.h"
#include "ogl/OGLCounters.h"
#include "ogl/ShaderCache.h"
#include "ogl/ShaderIds.h"
#include "ogl/SpriteBlend.h"
#include "ogl/TextureFormats.h"
#include "ogl/WindowRect.h"
#include "ogl/esShader.h"

namespace {

// One row of kBlends: separate colour and alpha equations and source and destination factors for
// glBlendEquationSeparate and glBlendFuncSeparate, plus the two labels that OGL_CHECK prints after
// those calls.
struct BlendState {
    GLenum colorEquation;
    GLenum alphaEquation;
    GLenum srcColor;
    GLenum dstColor;
    GLenum srcAlpha;
    GLenum dstAlpha;
    const char* equationLabel;
    const char* funcLabel;
};

// Indexed by the blend number b of Draw, which reads a row only when b is below SPRITE_BLEND_COUNT
// and is not SPRITE_BLEND_NONE, so the all-zero row is never handed to GL. The labels are only
// text for error reports and take no part in the state that is set.
const BlendState kBlends[SPRITE_BLEND_COUNT] = {
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA,
     "GL_FUNC_ADD: glBlendEquation", "GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA: glBlendFunc"},
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE, "GL_FUNC_ADD: glBlendEquation",
     "GL_SRC_ALPHA, GL_ONE: glBlendFunc"},
    {GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE,
     "GL_FUNC_REVERSE_SUBTRACT: glBlendEquation", "GL_SRC_ALPHA, GL_ONE: glBlendFunc"},
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE,
     "GL_FUNC_ADD: glBlendEquation", "GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA: glBlendFunc"},
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE_MINUS_DST_COLOR, GL_ONE, GL_ZERO, GL_ONE, "GL_FUNC_ADD: glBlendEquation",
     "GL_ONE_MINUS_DST_COLOR, GL_ONE: glBlendFunc"},
    {GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE,
     "GL_FUNC_REVERSE_SUBTRACT: glBlendEquation", "GL_SRC_ALPHA, GL_ONE: glBlendFunc"},
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA, GL_ZERO, GL_ONE,
     "GL_FUNC_EMBED: glBlendEquation", "GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA, GL_ONE: glBlendFunc"},
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE,
     "GL_FUNC_ADD: glBlendEquation", "GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA: glBlendFunc"},
    {0, 0, 0, 0, 0, 0, nullptr, nullptr},  // SPRITE_BLEND_NONE: blending off
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ZERO, GL_ONE, "GL_FUNC_ADD: glBlendEquation",
     "GL_ONE, GL_ONE_MINUS_SRC_COLOR: glBlendFunc"},
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_ZERO, GL_ONE_MINUS_SRC_COLOR, GL_ZERO, GL_ONE, "GL_FUNC_ADD: glBlendEquation",
     "GL_ZERO, GL_ONE_MINUS_SRC_COLOR: glBlendFunc"},
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE, GL_ZERO, GL_ZERO, GL_ONE, "GL_FUNC_ADD: glBlendEquation",
     "GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA: glBlendFunc"},
};

// Two triangles over a quad's four vertices that share the diagonal 0-2; both DrawQuad overloads
// use them with a vertex count of 4 and an index count of 6.
const std::uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// a / b, 0 where b is 0: the effect parameters may be anything.
float ratio(float a, float b)
{
    return b != 0.0f ? a / b : 0.0f;
}

// Sets the sampler filters of whatever texture is bound to GL_TEXTURE_2D on the active unit, so
// callers must bind the texture and select the unit first; Draw relies on this for units 0, 1 and
// 2.
void setFilters(GLenum minFilter, GLenum magFilter)
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    OGL_CHECK("GL_TEXTURE_MIN_FILTER: glTexParameteri");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    OGL_CHECK("GL_TEXTURE_MAG_FILTER: glTexParameteri");
}

// Same rule as setFilters: it acts on the texture bound to the active unit's GL_TEXTURE_2D target.
void setWraps(GLenum s, GLenum t)
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(s));
    OGL_CHECK("GL_TEXTURE_WRAP_S: glTexParameteri");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(t));
    OGL_CHECK("GL_TEXTURE_WRAP_T: glTexParameteri");
}

} // namespace

// Links lazily. The first call allocates the table of SPRITE2_ID_MAX records and zero-fills it, so
// program 0 marks every slot as unlinked. A failed build leaves the slot at 0, which makes the
// next call for the same number try again.
void MOGLShader3DSprite2::LoadProgramOne(int n)
{
    if (sPrograms == nullptr) {
        sPrograms = hookAllocArray<Sprite2ProgramInfo>(SPRITE2_ID_MAX);
        // When the allocation fails there is no table, so GetProgramInfo yields null and Draw
        // skips the draw.
        if (sPrograms == nullptr)
            return;
        std::memset(sPrograms, 0, sizeof(Sprite2ProgramInfo) * SPRITE2_ID_MAX);
    }
    int vsId = 0;
    int fsId = 0;
    // Maps the program number to its vertex and fragment shader ids; the slot is indexed only
    // after this accepts n.
    if (!extract_Shd_Sprite2_id(n, vsId, fsId)) {
        OGL_ERROR_PRINTF("failed: extract_Shd_Sprite2_id(%d)\n", n);
        return;
    }
    Sprite2ProgramInfo& u = sPrograms[n];
    // Already linked: nothing is done, so repeated calls for a linked number cost only this test.
    if (u.program != 0)
        return;
    // The shaders are fetched by id, already compiled; 0 means the id has no shader, and no
    // program is attempted.
    const GLuint fs = OGLShader_Id2FS(fsId);
    const GLuint vs = OGLShader_Id2VS(vsId);
    if (fs == 0 || vs == 0) {
        OGL_ERROR_PRINTF("failed: esCreateProgram(%d) <= 0\n", n);
        return;
    }
    const GLuint program = esCreateProgram("", "", vs, fs);
    if (program == 0) {
        OGL_ERROR_PRINTF("failed: esCreateProgram(%d) <= 0\n", n);
        return;
    }
    u.program = program;
    // Inputs the program lacks get location -1. Draw tests most locations before use; the ones it
    // passes unchecked (u_texSize, u_texUnitId, u_texSizeAlpha, u_texUnitIdAlpha, u_alphaMulAdd,
    // u_texUnitIdDest, u_texSizeDest, u_texCoordDest, u_mvpMat) are ignored by glUniform when the
    // location is -1.
    u.a_pos = myGlGetAttribLocation(program, "a_pos");
    u.a_texCoord = myGlGetAttribLocation(program, "a_texCoord");
    u.a_color = myGlGetAttribLocation(program, "a_color");
    u.u_scrSize = myGlGetUniformLocation(program, "u_scrSize");
    u.u_texSize = myGlGetUniformLocation(program, "u_texSize");
    u.u_texSizeAlpha = myGlGetUniformLocation(program, "u_texSizeAlpha");
    u.u_texSizeDest = myGlGetUniformLocation(program, "u_texSizeDest");
    u.u_texUnitId = myGlGetUniformLocation(program, "u_texUnitId");
    u.u_texUnitIdAlpha = myGlGetUniformLocation(program, "u_texUnitIdAlpha");
    u.u_texUnitIdDest = myGlGetUniformLocation(program, "u_texUnitIdDest");
    u.u_mvpMat = myGlGetUniformLocation(program, "u_mvpMat");
    u.u_testAlpha = myGlGetUniformLocation(program, "u_testAlpha");
    u.u_filterColor = myGlGetUniformLocation(program, "u_filterColor");
    u.u_preFilterColor = myGlGetUniformLocation(program, "u_preFilterColor");
    u.u_alphaMulAdd = myGlGetUniformLocation(program, "u_alphaMulAdd");
    u.u_texCoordDest = myGlGetUniformLocation(program, "u_texCoordDest");
    u.u_texMosaicParam = myGlGetUniformLocation(program, "u_texMosaicParam");
    u.u_texBlurParam = myGlGetUniformLocation(program, "u_texBlurParam");
}

// Returns null for a missing table, a number outside 0 to SPRITE2_ID_MAX - 1 or an unlinked slot.
// Draw uses it both to test a slot and to fetch it.
const Sprite2ProgramInfo* MOGLShader3DSprite2::GetProgramInfo(int n)
{
    if (sPrograms == nullptr || n < 0 || n >= SPRITE2_ID_MAX || sPrograms[n].program == 0)
        return nullptr;
    return &sPrograms[n];
}

// The guard returns silently on a missing base or texture, a call outside the frame, a ring never
// allocated (sRing[0] is the first array buffer), a stride of 0 or less, a negative count, and a
// null array whose count is above 0. A count of 0 with null data passes.
void MOGLShader3DSprite2::Draw(GLenum primitive, MOGLTexture* tex, int n, int b, const void* vertices, int stride,
                               int count, const std::uint16_t* indices, int indexCount, const Mat4f& mvp,
                               std::uint32_t filterColor, bool unchanged)
{
    MOGLBase* base = gOGLBase;
    if (base == nullptr || tex == nullptr || !sInFrame || sRing[0] == 0 || stride <= 0 || count < 0 ||
        indexCount < 0 || (count > 0 && vertices == nullptr) || (indexCount > 0 && indices == nullptr))
        return;

    // 1. The texture is uploaded before it is drawn.
    if (tex->IsDirty())
        tex->AttachTexture();

    // 2. Program: a refused number is reported and neither cached nor drawn.
    if (n < 0) {
        // A negative number repeats the last draw's program; when there is none yet (-1), program
        // 0 is used and all state is sent.
        n = sCachedProgram;
        if (n == -1) {
            n = 0;
            sCachedProgram = 0;
            unchanged = false;
        }
    }
    // A different number, or the same number whose link failed earlier, goes to LoadProgramOne,
    // which returns at once for a number that is already linked.
    if (n != sCachedProgram || GetProgramInfo(n) == nullptr) {
        LoadProgramOne(n);
        // Out-of-range numbers return before they are cached, so sCachedProgram still names the
        // last accepted program.
        if (n < 0 || n >= SPRITE2_ID_MAX)
            return;
        // An in-range number that failed to link is still cached here. The GetProgramInfo test
        // above sends the next draw of that number back to LoadProgramOne, and the null check
        // below skips this draw.
        sCachedProgram = n;
        unchanged = false;
    }
    const Sprite2ProgramInfo* u = GetProgramInfo(n);
    if (u == nullptr)
        return;

    // 3.
    if (u->program != sCurrentProgram) {
        glUseProgram(u->program);
        OGL_CHECK("glUseProgram");
        sCurrentProgram = u->program;
        unchanged = false;
    }

    // 4.
    TransferVertexBuffer(stride, count, vertices, indexCount, indices);

    // 5. - 7. Attributes.
    if (!unchanged) {
        // Enabling is part of the own vertex-array object's state, so it is repeated only when the
        // state may have changed. Clearing sCachedStride makes the colour attribute be
        // reconsidered below.
        if (u->a_pos >= 0) {
            glEnableVertexAttribArray(static_cast<GLuint>(u->a_pos));
            OGL_CHECK("u->a_pos: glEnableVertexAttribArray");
        }
        if (u->a_texCoord >= 0) {
            glEnableVertexAttribArray(static_cast<GLuint>(u->a_texCoord));
            OGL_CHECK("u->a_texCoord: glEnableVertexAttribArray");
        }
        sCachedStride = -1;
    }
    // The colour attribute follows the stride: a stride smaller than SpriteVertex disables it. The
    // test runs only when the stride differs from the last one, and a program without a_color
    // leaves the cached stride as it was.
    if (stride != sCachedStride && u->a_color >= 0) {
        sCachedStride = stride;
        if (stride < static_cast<int>(sizeof(SpriteVertex))) {
            glDisableVertexAttribArray(static_cast<GLuint>(u->a_color));
            OGL_CHECK("u->a_color: glDisableVertexAttribArray");
        } else {
            glEnableVertexAttribArray(static_cast<GLuint>(u->a_color));
            OGL_CHECK("u->a_color: glEnableVertexAttribArray");
        }
    }
    // Pointers are set on every draw, unlike the enables. Each draw streams into a new ring pair,
    // and glVertexAttribPointer records the array buffer bound at the time of the call, so the
    // offsets 0, 12 and 28 refer to this draw's buffer. Position is three floats at byte 0;
    // texture coordinates are two floats at byte 12.
    if (u->a_pos >= 0) {
        glVertexAttribPointer(static_cast<GLuint>(u->a_pos), 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        OGL_CHECK("vertex->x: glVertexAttribPointer");
    }
    if (u->a_texCoord >= 0) {
        glVertexAttribPointer(static_cast<GLuint>(u->a_texCoord), 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(12)));
        OGL_CHECK("vertex->u: glVertexAttribPointer");
    }
    // Colour is four floats at byte 28, so it ends at byte 44, the size of the 44-byte
    // SpriteVertex.
    if (stride >= static_cast<int>(sizeof(SpriteVertex)) && u->a_color >= 0) {
        glVertexAttribPointer(static_cast<GLuint>(u->a_color), 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(28)));
        OGL_CHECK("vertex->u: glVertexAttribPointer");
    }

    // 8. The alpha mask on unit 1.
    const int s = base->GetMaskState();
    // MASK_STATE_INNER_NEXT samples alpha-mask buffer 1 with nearest filtering, and
    // MASK_STATE_APPLY samples buffer 0 with linear filtering; any other state binds nothing to
    // unit 1. This step runs on every draw, whatever unchanged says.
    MOGLTexture* mask = s == MASK_STATE_INNER_NEXT ? base->GetAlphaMaskBuffer(1)
                        : s == MASK_STATE_APPLY    ? base->GetAlphaMaskBuffer(0)
                                                   : nullptr;
    if (mask != nullptr) {
        const GLenum filter = s == MASK_STATE_INNER_NEXT ? GL_NEAREST : GL_LINEAR;
        glActiveTexture(GL_TEXTURE1);
        OGL_CHECK("GL_TEXTURE1: glActiveTexture");
        glBindTexture(GL_TEXTURE_2D, mask->GetTextureName());
        OGL_CHECK("texAlpha: glBindTexture");
        glUniform1i(u->u_texUnitIdAlpha, 1);
        OGL_CHECK("u->u_texUnitIdAlpha: glUniform1i");
        glUniform2f(u->u_texSizeAlpha, static_cast<float>(mask->GetWidth()), static_cast<float>(mask->GetHeight()));
        OGL_CHECK("u->u_texSizeAlpha: glUniform2f");
        // These settings apply to the mask just bound on unit 1, not to the sprite texture.
        setFilters(filter, filter);
        setWraps(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    }

    // 9.
    glActiveTexture(GL_TEXTURE0);
    OGL_CHECK("glActiveTexture");

    // 10. - 11. The texture and the screen.
    const bool maskBuilding = s == MASK_STATE_INNER || s == MASK_STATE_INNER_NEXT || s == MASK_STATE_OUTER;
    // Unit 0 is active from here on, so this binding and the sampler state of step 17 land on the
    // sprite texture. With unchanged set, unit 0 keeps the previous draw's texture and the program
    // keeps its texture-size, unit and screen-size uniforms. While a mask is being built (inner,
    // inner-next or outer state), the screen size is the one saved for the mask.
    if (!unchanged) {
        glBindTexture(GL_TEXTURE_2D, tex->GetTextureName());
        OGL_CHECK("glBindTexture");
        glUniform2f(u->u_texSize, static_cast<float>(tex->GetWidth()), static_cast<float>(tex->GetHeight()));
        OGL_CHECK("u->u_texSize: glUniform2f");
        glUniform1i(u->u_texUnitId, 0);
        OGL_CHECK("u->u_texUnitId: glUniform1i");
        if (u->u_scrSize >= 0) {
            const unsigned w = maskBuilding ? unsignedFromFloat(base->GetMaskSavedScreenWidth()) : base->GetScreenWidth();
            const unsigned h = maskBuilding ? unsignedFromFloat(base->GetMaskSavedScreenHeight()) : base->GetScreenHeight();
            glUniform2f(u->u_scrSize, static_cast<float>(w), static_cast<float>(h));
            OGL_CHECK("u->u_scrSize: glUniform2f");
        }
        // u_alphaMulAdd is sent only while a mask is being built with multiply-add enabled;
        // otherwise the program keeps whatever value it had.
        if (maskBuilding && base->IsAlphaMulAddEnabled()) {
            glUniform2f(u->u_alphaMulAdd, base->GetAlphaMul(), base->GetAlphaAdd());
            OGL_CHECK("u->u_alphaMulAdd: glUniform2f");
        }
    }

    // 12. Blend number.
    if (b < 0) {
        // Same rule as the program number: a negative value repeats the last blend, and when there
        // is none yet, blend 0 is used and sent.
        b = sCachedBlend;
        if (b == -1) {
            b = 0;
            sCachedBlend = 0;
            unchanged = false;
        }
    } else if (b != sCachedBlend) {
        // A change here forces step 13 only, because steps 5 to 11 have already run with the
        // caller's flag.
        sCachedBlend = b;
        unchanged = false;
    }

    // 13. Blend state, and for the replacing blend the captured screen on unit 2.
    if (!unchanged && b < SPRITE_BLEND_COUNT) {
        // Reached only when b is below SPRITE_BLEND_COUNT. Larger numbers are cached above but
        // leave the previous blend state in effect. SPRITE_BLEND_NONE turns blending off rather
        // than reading its all-zero row.
        if (b == SPRITE_BLEND_NONE) {
            glDisable(GL_BLEND);
            OGL_CHECK("GL_BLEND: glDisable");
        } else {
            const BlendState& bs = kBlends[b];
            glBlendEquationSeparate(bs.colorEquation, bs.alphaEquation);
            OGL_CHECK(bs.equationLabel);
            glBlendFuncSeparate(bs.srcColor, bs.dstColor, bs.srcAlpha, bs.dstAlpha);
            OGL_CHECK(bs.funcLabel);
            glEnable(GL_BLEND);
            OGL_CHECK("GL_BLEND: glEnable");
        }
        // The captured screen is bound only for SPRITE_BLEND_REPLACE with a blend buffer present.
        // Like the rest of step 13 it is skipped when unchanged holds, which leaves unit 2 as the
        // last draw set it.
        MOGLTexture* dest = base->GetBlendBuffer();
        if (b == SPRITE_BLEND_REPLACE && dest != nullptr) {
            const Rect& cap = base->GetCaptureRect();
            glActiveTexture(GL_TEXTURE2);
            OGL_CHECK("GL_TEXTURE2: glActiveTexture");
            glBindTexture(GL_TEXTURE_2D, dest->GetTextureName());
            OGL_CHECK("texDest: glBindTexture");
            glUniform1i(u->u_texUnitIdDest, 2);
            OGL_CHECK("u->u_texUnitIdDest: glUniform1i");
            // The size uniform comes from the captured rectangle, not from the blend buffer
            // texture.
            glUniform2f(u->u_texSizeDest, cap.Width(), cap.Height());
            OGL_CHECK("u->u_texSizeDest: glUniform2f");
            setWraps(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);

            // Parameter 0 holds the effect number set through SetParam; it chooses which effect
            // uniform is filled and which filter unit 2 gets.
            const int e = glIntFromFloat(GetParam(0));
            const Rect sb = base->GetScreenBounds();
            // The captured rectangle's lower-left corner in window coordinates,
            // where the copy took it from (gl_FragCoord's space).
            const WindowBox box = windowBoxFromScreenRect(cap, base->GetScreenHeight());
            glUniform2f(u->u_texCoordDest, static_cast<float>(box.x), static_cast<float>(box.y));
            OGL_CHECK("u->u_texCoordDest: glUniform2f");
            GLenum filter = GL_NEAREST;
            // The cell is -p for a negative parameter; otherwise it is the longer screen side
            // divided by max(p, 1), rounded up. For a 1280 by 720 screen and p = 40, cell =
            // ceil(1280 / 40) = 32, and a capture 640 wide gives P[0] = 640 / 32 = 20. dx and dy
            // shift the offset by p when the projected blend bounds start below 0. With cap.left
            // 100, pb.left 0 and p 40, P[2] = (100 / 40) / 640 = 0.00390625.
            if (e == 13) {
                const Rect pb = base->ProjectRect(base->GetBlendBounds());
                const float p = GetParam(1);
                const float longer = sb.Width() > sb.Height() ? sb.Width() : sb.Height();
                const float cell = p < 0.0f ? -p : std::ceil(longer / (p > 1.0f ? p : 1.0f));
                const float dx = pb.left < 0.0f ? p : 0.0f;
                const float dy = pb.top < 0.0f ? p : 0.0f;
                // A parameter of 0 has no offsets (the cell is the longer side).
                const float P[4] = {ratio(cap.Width(), cell), ratio(cap.Height(), cell),
                                    ratio(ratio(cap.left - pb.left - dx, p), cap.Width()),
                                    ratio(ratio(cap.top - pb.top - dy, p), cap.Height())};
                if (u->u_texMosaicParam >= 0) {
                    glUniform4fv(u->u_texMosaicParam, 1, P);
                    OGL_CHECK("u->u_texMosaicParam: glUniform4fv");
                }
            } else if (e >= 14 && e <= 18) {
                // Effects 14 to 18 sample the capture with linear filtering; every other effect,
                // 13 included, uses nearest.
                filter = GL_LINEAR;
                // A pass number below 5 steps one texel horizontally, and any other steps one
                // texel vertically. A capture 640 wide gives B = (1/640, 0, 0, 0) = (0.0015625, 0,
                // 0, 0); one 360 high gives (0, 1/360, 0, 0).
                const unsigned k = blurPassOf(GetParam(2));
                const float B[4] = {k < 5 ? ratio(1.0f, cap.Width()) : 0.0f, k < 5 ? 0.0f : ratio(1.0f, cap.Height()),
                                    0.0f, 0.0f};
                if (u->u_texBlurParam >= 0) {
                    glUniform4fv(u->u_texBlurParam, 1, B);
                    OGL_CHECK("u->u_texBlurParam: glUniform4fv");
                }
            }
            // Sets the sampler state of the captured texture on unit 2, then makes unit 0 active
            // again so that step 17 reaches the sprite texture.
            setFilters(filter, filter);
            glActiveTexture(GL_TEXTURE0);
            OGL_CHECK("glActiveTexture");
        }
    }

    // 14. - 16. Uniforms.
    const float color[4] = {static_cast<float>(filterColor >> 24) / 255.0f,
                            static_cast<float>((filterColor >> 16) & 255) / 255.0f,
                            static_cast<float>((filterColor >> 8) & 255) / 255.0f,
                            static_cast<float>(filterColor & 255) / 255.0f};
    // filterColor is unpacked from the high byte down into four components in 0 to 1: 0xFF800000
    // gives (1.0, 128/255 = 0.502, 0.0, 0.0). The same colour goes to both the pre-filter and the
    // filter uniform. Unlike the texture uniforms, these are sent on every draw.
    if (u->u_preFilterColor >= 0) {
        glUniform4f(u->u_preFilterColor, color[0], color[1], color[2], color[3]);
        OGL_CHECK("u->u_preFilterColor: glUniform4f");
    }
    if (u->u_filterColor >= 0) {
        glUniform4f(u->u_filterColor, color[0], color[1], color[2], color[3]);
        OGL_CHECK("u->u_filterColor: glUniform4f");
    }
    if (u->u_testAlpha >= 0) {
        // The alpha-test reference is divided by 255, so 128 becomes about 0.502.
        glUniform1f(u->u_testAlpha, static_cast<float>(base->GetAlphaTestRef()) / 255.0f);
        OGL_CHECK("u->u_testAlpha: glUniform1f");
    }
    // Sent on every draw and not transposed, so GL reads mvp.m in column-major order.
    glUniformMatrix4fv(u->u_mvpMat, 1, GL_FALSE, mvp.m);
    OGL_CHECK("u->u_mvpMat: glUniformMatrix4fv");

    // 17. The texture's sampler state on unit 0.
    setFilters(filterForSelector(tex->GetMinFilter()), filterForSelector(tex->GetMagFilter()));
    // The texture's filter and wrap selectors, stored by SetFilter and SetWrap, are converted to
    // GL values and applied on every draw, even when unchanged holds, so a selector change needs
    // no other notice.
    setWraps(wrapForSelector(tex->GetWrapS()), wrapForSelector(tex->GetWrapT()));

    // 18. - 19.
    glDrawElements(primitive, indexCount, GL_UNSIGNED_SHORT, nullptr);
    OGL_CHECK("glDrawElements");
    // Counts every draw that reaches glDrawElements, including one with an index count of 0.
    ++gOGLCounters.drawCalls;
    // The next draw streams into the following ring pair, with 255 wrapping to 0; the early
    // returns above leave the index where it was.
    sRingIndex = (sRingIndex + 1) % RING_PAIRS;
}

void MOGLShader3DSprite2::DrawStrip(MOGLTexture* tex, int programNo, int blendNo, const SpriteVertex* vertices,
                                    int count, const std::uint16_t* indices, int indexCount, const Mat4f& mvp,
                                    std::uint32_t filterColor, bool stateUnchanged)
{
    // The stride is the vertex type's size; Draw uses it to decide whether the colour attribute is
    // fed.
    Draw(GL_TRIANGLE_STRIP, tex, programNo, blendNo, vertices, sizeof(SpriteVertex), count, indices, indexCount, mvp,
         filterColor, stateUnchanged);
}

void MOGLShader3DSprite2::DrawQuad(MOGLTexture* tex, int programNo, int blendNo, const SpriteVertexNoColor* vertices,
                                   const Mat4f& mvp, std::uint32_t filterColor, bool stateUnchanged)
{
    // Four vertices drawn with kQuadIndices as two triangles.
    Draw(GL_TRIANGLES, tex, programNo, blendNo, vertices, sizeof(SpriteVertexNoColor), 4, kQuadIndices, 6, mvp,
         filterColor, stateUnchanged);
}

void MOGLShader3DSprite2::DrawQuad(MOGLTexture* tex, int programNo, int blendNo, const SpriteVertex* vertices,
                                   const Mat4f& mvp, std::uint32_t filterColor, bool stateUnchanged)
{
    // The same quad with the colour-carrying vertex type, whose stride enables the colour
    // attribute when the program has one.
    Draw(GL_TRIANGLES, tex, programNo, blendNo, vertices, sizeof(SpriteVertex), 4, kQuadIndices, 6, mvp,
         filterColor, stateUnchanged);
}

void MOGLShader3DSprite2::DrawStrip(MOGLTexture* tex, int programNo, int blendNo, const SpriteVertexNoColor* vertices,
                                    int count, const std::uint16_t* indices, int indexCount, const Mat4f& mvp,
                                    std::uint32_t filterColor, bool stateUnchanged)
{
    Draw(GL_TRIANGLE_STRIP, tex, programNo, blendNo, vertices, sizeof(SpriteVertexNoColor), count, indices,
         indexCount, mvp, filterColor, stateUnchanged);
}

void MOGLShader3DSprite2::DrawTriangles(MOGLTexture* tex, int programNo, int blendNo,
                                        const SpriteVertexNoColor* vertices, int count, const std::uint16_t* indices,
                                        int indexCount, const Mat4f& mvp, std::uint32_t filterColor,
                                        bool stateUnchanged)
{
    Draw(GL_TRIANGLES, tex, programNo, blendNo, vertices, sizeof(SpriteVertexNoColor), count, indices, indexCount,
         mvp, filterColor, stateUnchanged);
}

void MOGLShader3DSprite2::DrawTriangles(MOGLTexture* tex, int programNo, int blendNo, const SpriteVertex* vertices,
                                        int count, const std::uint16_t* indices, int indexCount, const Mat4f& mvp,
                                        std::uint32_t filterColor, bool stateUnchanged)
{
    // Indexed triangles of colour-carrying vertices; the indices are 16-bit, so one batch can
    // address at most 65536 vertices.
    Draw(GL_TRIANGLES, tex, programNo, blendNo, vertices, sizeof(SpriteVertex), count, indices, indexCount, mvp,
         filterColor, stateUnchanged);
}
