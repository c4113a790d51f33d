// MOGLBase's choice of the sprite program and the blend configuration of a
// batch.
#include "ogl/BlendModes.h"
#include "ogl/GlNumbers.h"
#include "ogl/MOGLBase.h"
#include "ogl/MOGLShader.h"
#include "ogl/MOGLTexture.h"
#include "ogl/ShaderIds.h"
#include "ogl/SpriteBlend.h"

namespace {

// 1 only for a texture that stores alpha side by side with its color; a null texture gives 0.
int getpixelOf(const MOGLTexture* tex)
{
    return tex != nullptr && tex->HasSideBySideAlpha() ? 1 : 0;
}

// GL_ALPHA is tested before opacity, so an alpha-only texture flagged opaque still gives 1; an
// opaque texture gives 2 and any other, null included, 0.
int preprocessOf(const MOGLTexture* tex)
{
    if (tex == nullptr)
        return 0;
    if (tex->GetInternalFormat() == GL_ALPHA)
        return 1;
    return tex->IsOpaque() ? 2 : 0;
}

// DRAW_FLAG_NO_MODULATE wins over the double-color flag: the result is 0 even when both are set,
// else 2 with double color and 1 without.
int modulateOf(int drawFlags, int blendWord)
{
    if (drawFlags & DRAW_FLAG_NO_MODULATE)
        return 0;
    return blendWord & BLEND_FLAG_DOUBLE_COLOR ? 2 : 1;
}

int prefilterOf(int filterType)
{
    return filterType == FILTER_TYPE_GRAYSCALE ? 1 : 0;
}

// The effect of a blend-buffer mode (the bbmblend module); 0 for values of
// the group that name no effect.
int effectOf(int mode, float blendParam)
{
    // Each mode in this range maps to its distance from BLEND_MODE_LINEAR_DODGE plus one, so
    // LINEAR_DODGE gives 1 and the mode after it 2.
    if (mode >= BLEND_MODE_LINEAR_DODGE && mode <= BLEND_MODE_MOSAIC)
        return mode - BLEND_MODE_LINEAR_DODGE + 1;
    // The blur pass count is taken mod 5 and added to 14; for example a pass count of 7 gives 14 +
    // 2 = 16.
    if (mode == BLEND_MODE_BLUR)
        return 14 + static_cast<int>(blurPassOf(blendParam) % 5);
    return 0;
}

} // namespace

// Returns true when the mask state fixes the program itself, overriding what the caller chose. It
// returns false otherwise, leaving both outputs untouched. In alpha-buffer mode the alpha mul-add
// switch picks the second FSMOD index.
bool MOGLBase::SelectMaskItemProgram(int& programNo, int& blendNo) const
{
    if (mMaskMode == MASK_MODE_ALPHA_BUFFER) {
        const int a = mAlphaMulAddEnabled ? 1 : 0;
        // States other than the three below, MASK_STATE_NONE and MASK_STATE_APPLY among them,
        // return false, so the ordinary program draws.
        switch (mMaskState) {
        case MASK_STATE_INNER:
            programNo = SPRITE2_ID_MOD_BASE + calc_Shd_FSMOD_index(0, a);
            blendNo = SPRITE_BLEND_MASK_ADD;
            return true;
        case MASK_STATE_INNER_NEXT:
            // The next inner mask uses first index 1 and still adds into the alpha buffer.
            programNo = SPRITE2_ID_MOD_BASE + calc_Shd_FSMOD_index(1, a);
            blendNo = SPRITE_BLEND_MASK_ADD;
            return true;
        case MASK_STATE_OUTER:
            // The outer mask uses the same program as the inner one but subtracts.
            programNo = SPRITE2_ID_MOD_BASE + calc_Shd_FSMOD_index(0, a);
            blendNo = SPRITE_BLEND_MASK_SUBTRACT;
            return true;
        default:
            return false;
        }
    }
    // A stencil mask is being written: the alpha test decides coverage.
    if (mMaskState != MASK_STATE_NONE && mMaskState != MASK_STATE_STENCIL_APPLY) {
        // Only the program changes here; blendNo stays as the caller set it.
        programNo = SPRITE2_ID_ALPHATEST;
        return true;
    }
    return false;
}

// Non-finite blendParam becomes 0 before anything reads it. Blends of the buffer group go to the
// FS3 path; all others pick an FS2 program from texture, filter, modulation, masking and mode
// indices.
void MOGLBase::SelectProgram(MOGLTexture* tex, int drawFlags, int blendWord, float blendParam, int filterType,
                             int& programNo, int& blendNo)
{
    blendParam = finiteOrZero(blendParam);
    if ((blendWord & BLEND_GROUP_MASK) == BLEND_GROUP_BUFFER) {
        SelectBlendBufferProgram(tex, drawFlags, blendWord, blendParam, filterType, programNo, blendNo);
        return;
    }
    const int getpixel = getpixelOf(tex);
    int preprocess = preprocessOf(tex);
    const int mode = blendWord & BLEND_MODE_MASK;
    // Postprocess table: multiply and screen 2, inverse subtract 1, embed 3, any other mode 0.
    int postprocess = 0;
    if (mode == BLEND_MODE_MULTIPLY || mode == BLEND_MODE_SCREEN)
        postprocess = 2;
    else if (mode == BLEND_MODE_INVERSE_SUBTRACT)
        postprocess = 1;
    else if (mode == BLEND_MODE_EMBED)
        postprocess = 3;

    if (mode >= BLEND_MODE_ADD && mode <= BLEND_MODE_INVERSE_SUBTRACT) {
        // For modes from ADD to INVERSE_SUBTRACT the mode value itself is used as the blend
        // number.
        blendNo = mode;
    } else if (mode == BLEND_MODE_EMBED) {
        blendNo = SPRITE_BLEND_EMBED;
    } else {
        blendNo = SPRITE_BLEND_ALPHA;
        // With the opaque draw flag, blending is turned off, and an opaque texture's preprocess 2
        // drops to 0.
        if (drawFlags & DRAW_FLAG_OPAQUE) {
            blendNo = SPRITE_BLEND_NONE;
            if (preprocess == 2)
                preprocess = 0;
        }
    }

    // Runs after blendNo is chosen, so an alpha-buffer mask item replaces that blend, while a
    // stencil write keeps it.
    if (SelectMaskItemProgram(programNo, blendNo))
        return;
    // The masking index is 1 only in MASK_STATE_APPLY.
    const int masking = mMaskState == MASK_STATE_APPLY ? 1 : 0;
    programNo = calc_Shd_FS2_index(getpixel, preprocess, prefilterOf(filterType), modulateOf(drawFlags, blendWord),
                                   masking, postprocess);
}

// Captures the region named by the blend word first. If that fails, it redraws through
// SelectProgram with blendWord 0, dropping the mode and every flag, so modulation cannot double.
void MOGLBase::SelectBlendBufferProgram(MOGLTexture* tex, int drawFlags, int blendWord, float blendParam,
                                        int filterType, int& programNo, int& blendNo)
{
    // Sanitised again because this method can be reached without going through SelectProgram.
    blendParam = finiteOrZero(blendParam);
    if (!CaptureBlendRegion(blendWord, blendParam)) {
        SelectProgram(tex, drawFlags, 0, blendParam, filterType, programNo, blendNo);
        return;
    }
    const int getpixel = getpixelOf(tex);
    const int preprocess = preprocessOf(tex);
    const int mode = blendWord & BLEND_MODE_MASK;
    const int effect = effectOf(mode, blendParam);
    // The shader parameters are set before the mask check, so they are written even when a mask
    // item program then takes over.
    if (mode == BLEND_MODE_MOSAIC)
        OGLShader_SetParam(1, blendParam);
    else if (mode == BLEND_MODE_BLUR)
        OGLShader_SetParam(2, blendParam);
    // Slot 0 always holds the effect number, 0 for modes with no effect.
    OGLShader_SetParam(0, static_cast<float>(effect));

    // Default for a mask item program; the alpha-buffer branch may replace it, and a stencil write
    // keeps it.
    blendNo = SPRITE_BLEND_ALPHA;
    if (SelectMaskItemProgram(programNo, blendNo))
        return;
    const int masking = mMaskState == MASK_STATE_APPLY ? 1 : 0;
    programNo = SPRITE2_ID_FS3_BASE + calc_Shd_FS3_index(getpixel, preprocess, prefilterOf(filterType),
                                                         modulateOf(drawFlags, blendWord), masking, effect);
    // Only reached by an FS3 program, whose result is written with the replace blend rather than
    // blended with alpha.
    blendNo = SPRITE_BLEND_REPLACE;
}
