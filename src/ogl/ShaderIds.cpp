/*
 * Packs module selectors into family-relative fragment indices as mixed-radix numbers and unpacks
 * them again. It also maps a fragment id to the base of its family and converts between program
 * ids and the shader pairs they use. Program ids run FS2 first, then the alpha test, the four mod
 * shaders and FS3, each family in its own order.
 */
#include "ogl/ShaderIds.h"

int calc_Shd_FS2_index(int getpixel, int preprocess, int prefilter, int modulate, int masking, int postprocess)
{
    // Postprocess is the fastest digit (4 values), then masking (2), modulate (3), prefilter (2),
    // preprocess (3) and getpixel (2), giving place values 1, 4, 8, 24, 48 and 144; e.g. getpixel
    // 1 with postprocess 3 gives 147.
    return 144 * getpixel + 48 * preprocess + 24 * prefilter + 8 * modulate + 4 * masking + postprocess;
}

int calc_Shd_FS3_index(int getpixel, int preprocess, int prefilter, int modulate, int masking, int bbmblend)
{
    // Same order with bbmblend (19 values) as the fastest digit: place values 1, 19, 38, 114, 228
    // and 684, for 1368 combinations.
    return 684 * getpixel + 228 * preprocess + 114 * prefilter + 38 * modulate + 19 * masking + bbmblend;
}

int calc_Shd_FSMOD_index(int buildalphamask, int alphamuladd)
{
    return 2 * buildalphamask + alphamuladd;
}

FS2Modules extract_Shd_FS2_id(int i)
{
    FS2Modules m;
    m.postprocess = i % 4;
    m.masking = (i / 4) % 2;
    m.modulate = (i / 8) % 3;
    m.prefilter = (i / 24) % 2;
    m.preprocess = (i / 48) % 3;
    m.getpixel = (i / 144) % 2;
    return m;
}

FS3Modules extract_Shd_FS3_id(int i)
{
    FS3Modules m;
    m.bbmblend = i % 19;
    m.masking = (i / 19) % 2;
    m.modulate = (i / 38) % 3;
    m.prefilter = (i / 114) % 2;
    m.preprocess = (i / 228) % 3;
    m.getpixel = (i / 684) % 2;
    return m;
}

FSModModules extract_Shd_FSMOD_id(int i)
{
    FSModModules m;
    m.alphamuladd = i % 2;
    m.buildalphamask = (i / 2) % 2;
    return m;
}

int OGLShader_FSFamily(int id)
{
    if (id == FS_ID_DISCARD)
        return FS_ID_DISCARD;
    if (id == FS_ID_ALPHATEST)
        return FS_ID_ALPHATEST;
    if (id >= FS_ID_MOD_BASE && id < FS_ID_FS2_BASE)
        return FS_ID_MOD_BASE;
    if (id >= FS_ID_FS2_BASE && id < FS_ID_FS3_BASE)
        return FS_ID_FS2_BASE;
    if (id >= FS_ID_FS3_BASE && id < FS_ID_MAX)
        return FS_ID_FS3_BASE;
    return -1;
}

int OGLShader_VSFamily(int id)
{
    return id >= 0 && id < VS_ID_MAX ? id : -1;
}

bool extract_Shd_Sprite2_id(int n, int& vsId, int& fsId)
{
    if (n < 0 || n >= SPRITE2_ID_MAX)
        return false;
    vsId = VS_ID_SPRITE;
    // E.g. n 0..287 gives FS 6..293, n 289..292 gives FS 2..5, and n 300 gives FS 301.
    if (n < SPRITE2_ID_ALPHATEST)
        fsId = n + FS_ID_FS2_BASE;
    else if (n == SPRITE2_ID_ALPHATEST)
        fsId = FS_ID_ALPHATEST;
    else if (n < SPRITE2_ID_FS3_BASE)
        fsId = n - SPRITE2_ID_MOD_BASE + FS_ID_MOD_BASE;
    else
        fsId = n - SPRITE2_ID_FS3_BASE + FS_ID_FS3_BASE;
    return true;
}

int make_Shd_Sprite2_id(int vsId, int fsId)
{
    if (vsId != VS_ID_SPRITE)
        return -1;
    // FS_ID_DISCARD's family is 0, which no case matches, so it pairs with no program.
    switch (OGLShader_FSFamily(fsId)) {
    case FS_ID_ALPHATEST:
        return SPRITE2_ID_ALPHATEST;
    case FS_ID_MOD_BASE:
        return fsId - FS_ID_MOD_BASE + SPRITE2_ID_MOD_BASE;
    case FS_ID_FS2_BASE:
        return fsId - FS_ID_FS2_BASE + SPRITE2_ID_FS2_BASE;
    case FS_ID_FS3_BASE:
        return fsId - FS_ID_FS3_BASE + SPRITE2_ID_FS3_BASE;
    default:
        return -1;
    }
}
