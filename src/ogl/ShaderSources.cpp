/*
 * Holds GLSL text fragments for every shader family and builds a source by picking one fragment
 * per module selector. The fragments are concatenated section by section, so each fragment's
 * declarations land before main and its statements inside main, in selector order. Vertex sources
 * join position, texture-coordinate and colour pieces. Fragment sources go head, module pieces,
 * tail. An id outside the catalogue yields an empty string.
 */
#include "ogl/ShaderSources.h"

#include "ogl/ShaderIds.h"

namespace {

// Only the first fragment of each list (kFS3Head through its own copy) puts a version line in
// section 0, so it leads every source exactly once.
const char* const kVersion = "#version 150\n";
// Section 2 of exactly one fragment per list opens main and section 4 of one closes it, so every
// declaration lands before main and every statement inside it.
const char* const kMainOpen = "void main()\n{\n";
const char* const kMainClose = "}\n";

// ---- vertex shaders

const ShaderFragment kVSNull = {{kVersion, "", kMainOpen,
                                 "    gl_Position.x = 0.0;\n    gl_Position.y = 0.0;\n"
                                 "    gl_Position.z = 0.0;\n    gl_Position.w = 0.0;\n",
                                 kMainClose}};

// This piece alone carries the version line and the opening and closing of main; the
// texture-coordinate and colour pieces add only declarations and statements.
const ShaderFragment kVSSpritePosition = {{kVersion,
                                           "in vec4 a_pos;\n"
                                           "uniform mat4 u_mvpMat;\n",
                                           kMainOpen, "    gl_Position = u_mvpMat * a_pos;\n", kMainClose}};
// Texture coordinates arrive in texels, rows counted from the top.
const ShaderFragment kVSSpriteTexCoord = {{"",
                                           "in vec2 a_texCoord;\n"
                                           "uniform vec2 u_texSize;\n"
                                           "out vec2 v_texCoord;\n",
                                           "",
                                           "    v_texCoord.x = a_texCoord.x / u_texSize.x;\n"
                                           "    v_texCoord.y = (u_texSize.y - a_texCoord.y) / u_texSize.y;\n",
                                           ""}};
// Colours arrive in 0..255.
const ShaderFragment kVSSpriteColor = {{"",
                                        "in mediump vec4 a_color;\n"
                                        "out mediump vec4 v_color;\n",
                                        "", "    v_color = a_color / 255.0;\n", ""}};

// ---- fragment shaders outside the two module families

const ShaderFragment kFSDiscard = {{kVersion, "", kMainOpen, "    discard;\n", kMainClose}};

// Discards texels whose alpha is at or below u_testAlpha, so a threshold of 0.0 drops only fully
// transparent texels and passes the rest unchanged.
const ShaderFragment kFSAlphaTest = {{kVersion,
                                      "in highp vec2 v_texCoord;\n"
                                      "uniform sampler2D u_texUnitId;\n"
                                      "uniform float u_testAlpha;\n"
                                      "out lowp vec4 fragColor;\n",
                                      kMainOpen,
                                      "    lowp vec4 tmp = texture(u_texUnitId, v_texCoord);\n"
                                      "    if (tmp.a <= u_testAlpha)\n"
                                      "        discard;\n"
                                      "    fragColor = tmp;\n",
                                      kMainClose}};

// Alpha-mask building: the mask value goes to the green channel.
const ShaderFragment kFSModHead = {{kVersion,
                                    "in highp vec2 v_texCoord;\n"
                                    "uniform sampler2D u_texUnitId;\n"
                                    "uniform highp vec2 u_texSizeAlpha;\n"
                                    "uniform sampler2D u_texUnitIdAlpha;\n"
                                    "uniform vec2 u_alphaMulAdd;\n"
                                    "out lowp vec4 fragColor;\n",
                                    kMainOpen, "", ""}};
// Selector 0 takes the texel as it is. Selector 1 also multiplies its alpha by the green channel
// of the current mask at this fragment's window position divided by u_texSizeAlpha, so the new
// mask is intersected with the existing one.
const ShaderFragment kFSModBuild[2] = {
    {{"", "", "", "    lowp vec4 tmp = texture(u_texUnitId, v_texCoord);\n", ""}},
    {{"", "", "",
      "    highp vec2 alphaCoord = vec2((gl_FragCoord.x + 0.0) / u_texSizeAlpha.x,\n"
      "                                 (gl_FragCoord.y + 0.0) / u_texSizeAlpha.y);\n"
      "    lowp vec4 tmp = texture(u_texUnitId, v_texCoord);\n"
      "    tmp.a = tmp.a * texture(u_texUnitIdAlpha, alphaCoord).g;\n",
      ""}},
};
// Selector 1 rescales alpha as clamp(a * x + y, 0, 1) with x and y from u_alphaMulAdd; e.g. x =
// -1, y = 1 turns alpha 0.25 into 0.75.
const ShaderFragment kFSModMulAdd[2] = {
    {{"", "", "", "", ""}},
    {{"", "", "", "    tmp.a = clamp(tmp.a * u_alphaMulAdd.x + u_alphaMulAdd.y, 0.0, 1.0);\n", ""}},
};
// Alpha is copied into green, the channel that kFSModBuild selector 1 and the masking modules of
// FS2 and FS3 read back from the mask.
const ShaderFragment kFSModTail = {{"", "", "", "    tmp.g = tmp.a;\n    fragColor = tmp;\n", kMainClose}};

// ---- FS2: ordinary sprite programs

const ShaderFragment kFS2Head = {{kVersion, "", kMainOpen, "", ""}};
// Both variants declare v_texCoord, u_texUnitId and fragColor, which kFS2Head leaves out, so every
// FS2 source gets them once. Variant 1 reads alpha from the same row half the texture width to the
// right: at x 0.2 the alpha comes from x 0.7.
const ShaderFragment kFS2Getpixel[2] = {
    {{"",
      "in highp vec2 v_texCoord;\n"
      "uniform sampler2D u_texUnitId;\n"
      "out lowp vec4 fragColor;\n",
      "", "    lowp vec4 tmp = texture(u_texUnitId, v_texCoord);\n", ""}},
    // Side-by-side alpha: the alpha image is the right half, in its green channel.
    {{"",
      "in highp vec2 v_texCoord;\n"
      "uniform sampler2D u_texUnitId;\n"
      "out lowp vec4 fragColor;\n",
      "",
      "    lowp vec4 tmp;\n"
      "    tmp.rgb = texture(u_texUnitId, v_texCoord).rgb;\n"
      "    tmp.a = texture(u_texUnitId, vec2(v_texCoord.x + 0.5, v_texCoord.y)).g;\n",
      ""}},
};
// Selector 1 keeps only the shape by forcing colour to white; selector 2 keeps only the colour by
// forcing alpha to 1.
const ShaderFragment kFS2Preprocess[3] = {
    {{"", "", "", "", ""}},
    {{"", "", "", "    tmp.rgb = vec3(1.0, 1.0, 1.0);\n", ""}},
    {{"", "", "", "    tmp.a = 1.0;\n", ""}},
};
// The weights sum to about 1, so white stays white; u_preFilterColor.a blends from the original
// colour at 0 to grey at 1, e.g. pure red becomes 0.298912 in each channel at 1.
const ShaderFragment kFS2Prefilter[2] = {
    {{"", "", "", "", ""}},
    {{"", "uniform vec4 u_preFilterColor;\n", "",
      "    float v = 0.298912 * tmp.r + 0.586611 * tmp.g + 0.114478 * tmp.b;\n"
      "    tmp.rgb = mix(tmp.rgb, vec3(v, v, v), u_preFilterColor.a);\n",
      ""}},
};
// Selector 2 doubles the colour after the multiply, so a vertex colour of (0.5, 0.5, 0.5, 1.0)
// gives back the texel's colour unchanged, while alpha is multiplied only once.
const ShaderFragment kFS2Modulate[3] = {
    {{"", "", "", "", ""}},
    {{"", "in vec4 v_color;\n", "", "    tmp = tmp * v_color;\n", ""}},
    {{"", "in vec4 v_color;\n", "", "    tmp = tmp * v_color;\n    tmp.rgb = tmp.rgb + tmp.rgb;\n", ""}},
};
// The mask is read at the fragment's window position divided by u_scrSize, and only its green
// channel scales alpha, the channel where kFSModTail stores mask values.
const ShaderFragment kFS2Masking[2] = {
    {{"", "", "", "", ""}},
    {{"",
      "uniform sampler2D u_texUnitIdAlpha;\n"
      "uniform highp vec2 u_scrSize;\n",
      "",
      "    highp vec2 alphaCoord = vec2((gl_FragCoord.x + 0.0) / u_scrSize.x,\n"
      "                                 (gl_FragCoord.y + 0.0) / u_scrSize.y);\n"
      "    tmp.a = tmp.a * texture(u_texUnitIdAlpha, alphaCoord).g;\n",
      ""}},
};
// Selector 1 inverts colour, 2 multiplies colour by alpha, and 3 discards fragments whose alpha is
// below 0.0000001.
const ShaderFragment kFS2Postprocess[4] = {
    {{"", "", "", "", ""}},
    {{"", "", "", "    tmp.rgb = vec3(1.0, 1.0, 1.0) - tmp.rgb;\n", ""}},
    {{"", "", "", "    tmp.rgb = tmp.rgb * tmp.a;\n", ""}},
    {{"", "", "", "    if (tmp.a < 0.0000001)\n        discard;\n", ""}},
};
const ShaderFragment kFS2Tail = {{"", "", "", "    fragColor = tmp;\n", kMainClose}};

// ---- FS3: blend-buffer programs

const ShaderFragment kFS3Head = {{"#version 150\n"
                                  "#define HIGHP highp\n"
                                  "#define LOWP lowp\n"
                                  "#define IN in\n"
                                  "#define OUT out\n"
                                  "vec4 texture2D(sampler2D tex, HIGHP vec2 coord)\n"
                                  "{\n"
                                  "    return texture(tex, coord);\n"
                                  "}\n",
                                  "IN HIGHP vec2 v_texCoord;\n"
                                  "uniform HIGHP vec2 u_texCoordDest;\n"
                                  "uniform HIGHP vec2 u_texSizeDest;\n"
                                  "uniform HIGHP vec2 u_scrSize;\n"
                                  "uniform HIGHP vec4 u_texMosaicParam;\n"
                                  "uniform HIGHP vec4 u_texBlurParam;\n"
                                  "uniform sampler2D u_texUnitIdDest;\n"
                                  "uniform sampler2D u_texUnitId;\n"
                                  "OUT LOWP vec4 fragColor;\n",
                                  kMainOpen, "", ""}};
// kFS3Head already declares the inputs and output, so these variants add body lines only; variant
// 1 reads alpha half a texture to the right, as in FS2.
const ShaderFragment kFS3Getpixel[2] = {
    {{"", "", "", "    LOWP vec4 src = texture2D(u_texUnitId, v_texCoord);\n", ""}},
    {{"", "", "",
      "    LOWP vec4 src;\n"
      "    src.rgb = texture2D(u_texUnitId, v_texCoord).rgb;\n"
      "    src.a = texture2D(u_texUnitId, vec2(v_texCoord.x + 0.5, v_texCoord.y)).g;\n",
      ""}},
};
// IN expands to in through kFS3Head's defines; these modules otherwise match their FS2
// counterparts, with src in place of tmp.
const ShaderFragment kFS3Preprocess[3] = {
    {{"", "", "", "", ""}},
    {{"", "", "", "    src.rgb = vec3(1.0, 1.0, 1.0);\n", ""}},
    {{"", "", "", "    src.a = 1.0;\n", ""}},
};
const ShaderFragment kFS3Prefilter[2] = {
    {{"", "", "", "", ""}},
    {{"", "uniform vec4 u_preFilterColor;\n", "",
      "    float v = 0.298912 * src.r + 0.586611 * src.g + 0.114478 * src.b;\n"
      "    src.rgb = mix(src.rgb, vec3(v, v, v), u_preFilterColor.a);\n",
      ""}},
};
const ShaderFragment kFS3Modulate[3] = {
    {{"", "", "", "", ""}},
    {{"", "IN vec4 v_color;\n", "", "    src = src * v_color;\n", ""}},
    {{"", "IN vec4 v_color;\n", "", "    src = src * v_color;\n    src.rgb = src.rgb + src.rgb;\n", ""}},
};
// u_scrSize comes from kFS3Head, so this masking variant declares only the mask sampler.
const ShaderFragment kFS3Masking[2] = {
    {{"", "", "", "", ""}},
    {{"", "uniform sampler2D u_texUnitIdAlpha;\n", "",
      "    HIGHP vec2 alphaCoord = vec2((gl_FragCoord.x + 0.0) / u_scrSize.x,\n"
      "                                 (gl_FragCoord.y + 0.0) / u_scrSize.y);\n"
      "    src.a = src.a * texture(u_texUnitIdAlpha, alphaCoord).g;\n",
      ""}},
};

// Every effect samples the captured colour under the fragment first and
// mixes its result r over it by the source alpha last.
#define BBM_DEST                                                                       \
    "    HIGHP vec2 texCoordDest = (gl_FragCoord.xy - u_texCoordDest) / u_texSizeDest;\n" \
    "    LOWP vec4 dest = texture2D(u_texUnitIdDest, texCoordDest);\n"
// Mixes by source alpha: alpha 0 keeps the captured colour and 1 takes the effect's result; e.g.
// dest 0.2, r 0.6 and alpha 0.5 give 0.4. Only rgb changes, so the written alpha stays the source
// alpha.
#define BBM_MIX "    src.rgb = mix(dest.rgb, r, src.a);\n"
// Applies the named GLSL function to each of r, g and b with the destination channel first, so
// every per-channel function takes (d, s).
#define BBM_PER_CHANNEL(f) "    vec3 r = vec3(" f "(dest.r, src.r), " f "(dest.g, src.g), " f "(dest.b, src.b));\n"
// Adds one symmetric pair of destination samples at plus and minus f times u_texBlurParam.xy, both
// weighted w.
#define BBM_TAP(w, f)                                                                                \
    "    r += " w " * (texture2D(u_texUnitIdDest, texCoordDest + u_texBlurParam.xy * " f ").rgb\n" \
    "              + texture2D(u_texUnitIdDest, texCoordDest - u_texBlurParam.xy * " f ").rgb);\n"

const ShaderFragment kFS3Blend[BBMBLEND_COUNT] = {
    {{"", "", "", "", ""}},
    {{"", "", "", BBM_DEST "    vec3 r = min(vec3(1.0), dest.rgb + src.rgb);\n" BBM_MIX, ""}},
    {{"", "", "", BBM_DEST "    vec3 r = max(vec3(0.0), dest.rgb + src.rgb - 1.0);\n" BBM_MIX, ""}},
    {{"",
      "float overlay(float d, float s)\n"
      "{\n"
      "    return d < 0.5 ? 2.0 * d * s : 1.0 - 2.0 * (1.0 - d) * (1.0 - s);\n"
      "}\n",
      "", BBM_DEST BBM_PER_CHANNEL("overlay") BBM_MIX, ""}},
    {{"",
      "float hardLight(float d, float s)\n"
      "{\n"
      "    return s < 0.5 ? 2.0 * d * s : 1.0 - 2.0 * (1.0 - d) * (1.0 - s);\n"
      "}\n",
      "", BBM_DEST BBM_PER_CHANNEL("hardLight") BBM_MIX, ""}},
    {{"",
      "float softLight(float d, float s)\n"
      "{\n"
      "    return pow(d, s > 0.5 ? 0.5 / s : 2.0 * (1.0 - s));\n"
      "}\n",
      "", BBM_DEST BBM_PER_CHANNEL("softLight") BBM_MIX, ""}},
    {{"",
      "float colorDodge(float d, float s)\n"
      "{\n"
      "    return min(1.0, s < 1.0 ? d / (1.0 - s) : 1.0);\n"
      "}\n",
      "", BBM_DEST BBM_PER_CHANNEL("colorDodge") BBM_MIX, ""}},
    {{"",
      "float colorBurn(float d, float s)\n"
      "{\n"
      "    return max(0.0, s > 0.0 ? 1.0 - (1.0 - d) / s : 0.0);\n"
      "}\n",
      "", BBM_DEST BBM_PER_CHANNEL("colorBurn") BBM_MIX, ""}},
    {{"", "", "", BBM_DEST "    vec3 r = max(dest.rgb, src.rgb);\n" BBM_MIX, ""}},
    {{"", "", "", BBM_DEST "    vec3 r = min(dest.rgb, src.rgb);\n" BBM_MIX, ""}},
    {{"", "", "", BBM_DEST "    vec3 r = abs(dest.rgb - src.rgb);\n" BBM_MIX, ""}},
    {{"", "", "", BBM_DEST "    vec3 r = dest.rgb + src.rgb - 2.0 * src.rgb * dest.rgb;\n" BBM_MIX, ""}},
    {{"", "", "",
      BBM_DEST "    float destLuma = 0.298912 * dest.r + 0.586611 * dest.g + 0.114478 * dest.b;\n"
               "    vec3 r = destLuma * src.rgb;\n" BBM_MIX,
      ""}},
    {{"", "", "",
      BBM_DEST "    HIGHP vec4 P = u_texMosaicParam;\n"
               "    texCoordDest.x = ceil(texCoordDest.x * P.x) / P.x + P.z;\n"
               "    texCoordDest.y = ceil(texCoordDest.y * P.y) / P.y + P.w;\n"
               "    vec3 r = texture2D(u_texUnitIdDest, texCoordDest).rgb;\n" BBM_MIX,
      ""}},
    {{"", "", "", BBM_DEST "    vec3 r = vec3(0.0);\n" BBM_TAP("0.5", "0.5") BBM_MIX, ""}},
    {{"", "", "", BBM_DEST "    vec3 r = 0.375 * dest.rgb;\n" BBM_TAP("0.3125", "1.2") BBM_MIX, ""}},
    {{"", "", "",
      BBM_DEST "    vec3 r = 0.32258064516129 * dest.rgb;\n" BBM_TAP("0.338709677419355", "1.28571428571429") BBM_MIX,
      ""}},
    {{"", "", "",
      BBM_DEST "    vec3 r = 0.227027027027027 * dest.rgb;\n" BBM_TAP("0.316216216216216", "1.38461538461538")
          BBM_TAP("0.0702702702702703", "3.23076923076923") BBM_MIX,
      ""}},
    {{"", "", "",
      BBM_DEST "    vec3 r = 0.185714285714286 * dest.rgb;\n" BBM_TAP("0.288701298701299", "1.42105263157895")
          BBM_TAP("0.103636363636364", "3.31578947368421") BBM_TAP("0.0148051948051948", "5.21052631578947") BBM_MIX,
      ""}},
};

#undef BBM_DEST
#undef BBM_MIX
#undef BBM_PER_CHANNEL
#undef BBM_TAP

// Writes src as it stands after every module, so the blend entry's rgb and the alpha left by the
// earlier modules reach the output.
const ShaderFragment kFS3Tail = {{"", "", "", "    fragColor = src;\n", kMainClose}};

// The initializer list's array lives until the end of the full expression, which covers the call
// that builds the string.
std::string assemble(std::initializer_list<const ShaderFragment*> fragments)
{
    return assembleShaderSource(fragments.begin(), static_cast<int>(fragments.size()));
}

} // namespace

// Walks the five sections in the outer loop and the fragments in the inner one. For an FS2 source,
// section 0 yields the version line and section 1 every module's declarations in module order,
// followed by main's opening, the bodies and the closing. Count 0 gives an empty string. All 5 ×
// count section pointers are appended, so none may be null.
std::string assembleShaderSource(const ShaderFragment* const* fragments, int count)
{
    std::string source;
    for (int section = 0; section < 5; ++section) {
        for (int i = 0; i < count; ++i)
            source += fragments[i]->sections[section];
    }
    return source;
}

std::string OGLShader_BuildVS(int id)
{
    switch (id) {
    case VS_ID_NULL:
        return assemble({&kVSNull});
    case VS_ID_SPRITE:
        // With u_texSize (256, 128), texel (64, 32) becomes v_texCoord (0.25, 0.75), rows flipped
        // to bottom-up, and colour (255, 128, 0, 255) becomes about (1.0, 0.5, 0.0, 1.0).
        return assemble({&kVSSpritePosition, &kVSSpriteTexCoord, &kVSSpriteColor});
    default:
        return std::string();
    }
}

std::string OGLShader_BuildFS(int id)
{
    const int family = OGLShader_FSFamily(id);
    switch (family) {
    case FS_ID_DISCARD:
        return assemble({&kFSDiscard});
    case FS_ID_ALPHATEST:
        return assemble({&kFSAlphaTest});
    case FS_ID_MOD_BASE: {
        // id - family is the family-relative index: FS 4 gives index 2, which is buildalphamask 1
        // with alphamuladd 0.
        FSModModules m = extract_Shd_FSMOD_id(id - family);
        return assemble({&kFSModHead, &kFSModBuild[m.buildalphamask], &kFSModMulAdd[m.alphamuladd], &kFSModTail});
    }
    case FS_ID_FS2_BASE: {
        // FS 153 gives index 147: getpixel 1, postprocess 3, every other selector 0.
        FS2Modules m = extract_Shd_FS2_id(id - family);
        // Modules run in list order, so e.g. postprocess 2 multiplies colour by the alpha that
        // masking has already reduced.
        return assemble({&kFS2Head, &kFS2Getpixel[m.getpixel], &kFS2Preprocess[m.preprocess],
                         &kFS2Prefilter[m.prefilter], &kFS2Modulate[m.modulate], &kFS2Masking[m.masking],
                         &kFS2Postprocess[m.postprocess], &kFS2Tail});
    }
    case FS_ID_FS3_BASE: {
        // FS 313 gives index 19: masking 1, with bbmblend and every other selector 0.
        FS3Modules m = extract_Shd_FS3_id(id - family);
        return assemble({&kFS3Head, &kFS3Getpixel[m.getpixel], &kFS3Preprocess[m.preprocess],
                         &kFS3Prefilter[m.prefilter], &kFS3Modulate[m.modulate], &kFS3Masking[m.masking],
                         &kFS3Blend[m.bbmblend], &kFS3Tail});
    }
    default:
        return std::string();
    }
}
