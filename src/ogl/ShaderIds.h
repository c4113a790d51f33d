// The numbering of the sprite shaders: vertex-shader ids, fragment-shader ids
// made of module selectors, and the program ids (sprite2 ids) that pair them.
#pragma once

enum : int {
    VS_ID_NULL = 0,
    VS_ID_SPRITE = 1,
    VS_ID_MAX = 2,
};

enum : int {
    FS_ID_DISCARD = 0,
    FS_ID_ALPHATEST = 1,
    FS_ID_MOD_BASE = 2,
    FS_ID_FS2_BASE = 6,
    FS_ID_FS3_BASE = 294,
    FS_ID_MAX = 1662,
};

enum : int {
    SPRITE2_ID_FS2_BASE = 0,
    SPRITE2_ID_ALPHATEST = 288,
    SPRITE2_ID_MOD_BASE = 289,
    SPRITE2_ID_FS3_BASE = 293,
    SPRITE2_ID_MAX = 1661,
};

// Selector counts of the three fragment families.
enum : int {
    FS2_COUNT = 288,
    FS3_COUNT = 1368,
    FSMOD_COUNT = 4,
    BBMBLEND_COUNT = 19,
};

struct FS2Modules {
    int getpixel;     // 0..1
    int preprocess;   // 0..2
    int prefilter;    // 0..1
    int modulate;     // 0..2
    int masking;      // 0..1
    int postprocess;  // 0..3
};

struct FS3Modules {
    int getpixel;     // 0..1
    int preprocess;   // 0..2
    int prefilter;    // 0..1
    int modulate;     // 0..2
    int masking;      // 0..1
    int bbmblend;     // 0..18
};

struct FSModModules {
    int buildalphamask;  // 0..1
    int alphamuladd;     // 0..1
};

int calc_Shd_FS2_index(int getpixel, int preprocess, int prefilter, int modulate, int masking, int postprocess);
int calc_Shd_FS3_index(int getpixel, int preprocess, int prefilter, int modulate, int masking, int bbmblend);
int calc_Shd_FSMOD_index(int buildalphamask, int alphamuladd);

// The selectors of a family-relative index (0..287, 0..1367, 0..3).
FS2Modules extract_Shd_FS2_id(int index);
FS3Modules extract_Shd_FS3_id(int index);
FSModModules extract_Shd_FSMOD_id(int index);

// Base id of the fragment family of an FS id (0, 1, 2, 6 or 294), -1 for an
// id outside the catalogue; the vertex family of a VS id is 0, 1 or -1.
int OGLShader_FSFamily(int fsId);
int OGLShader_VSFamily(int vsId);

// The shaders of a program id; false (outputs untouched) for an id outside
// 0..SPRITE2_ID_MAX - 1.
bool extract_Shd_Sprite2_id(int programId, int& vsId, int& fsId);
// The program id of a shader pair, -1 when no program uses the pair.
int make_Shd_Sprite2_id(int vsId, int fsId);
