// The numbering of the sprite shaders and the assembled sources, without GL.
#include <gtest/gtest.h>

#include <string>

#include "ogl/ShaderIds.h"
#include "ogl/ShaderSources.h"

namespace {

int occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    // The search resumes one character past each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Each catalogue id splits into the sprite vertex shader and a fragment shader of a known family,
// and joining the two gives the id back.
TEST(ShaderIds, EveryProgramIdMapsToItsShadersAndBack)
{
    for (int n = 0; n < SPRITE2_ID_MAX; ++n) {
        int vs = -1;
        int fs = -1;
        ASSERT_TRUE(extract_Shd_Sprite2_id(n, vs, fs)) << n;
        EXPECT_EQ(vs, VS_ID_SPRITE);
        EXPECT_NE(OGLShader_FSFamily(fs), -1) << n;
        EXPECT_EQ(make_Shd_Sprite2_id(vs, fs), n);
    }
    // The cases pin the edges of the ranges: programs 0 and 287 take the fragment shader six
    // above, 288, 289 and 292 take 1, 2 and 5, and 293 and 1660 take the fragment id one above.
    struct Case {
        int program;
        int fs;
    } cases[] = {{0, 6}, {287, 293}, {288, 1}, {289, 2}, {292, 5}, {293, 294}, {1660, 1661}};
    for (const Case& c : cases) {
        int vs = -1;
        int fs = -1;
        ASSERT_TRUE(extract_Shd_Sprite2_id(c.program, vs, fs));
        EXPECT_EQ(fs, c.fs) << c.program;
    }
    // Both outputs start at 7, so the check after the two refused ids shows that a failed split
    // leaves vs untouched.
    int vs = 7;
    int fs = 7;
    EXPECT_FALSE(extract_Shd_Sprite2_id(SPRITE2_ID_MAX, vs, fs));
    EXPECT_FALSE(extract_Shd_Sprite2_id(-1, vs, fs));
    EXPECT_EQ(vs, 7);
    // Joining refuses the discard shader, the null vertex shader and a fragment id at or past
    // FS_ID_MAX.
    EXPECT_EQ(make_Shd_Sprite2_id(VS_ID_SPRITE, FS_ID_DISCARD), -1);
    EXPECT_EQ(make_Shd_Sprite2_id(VS_ID_NULL, 6), -1);
    EXPECT_EQ(make_Shd_Sprite2_id(VS_ID_SPRITE, FS_ID_MAX), -1);
}

TEST(ShaderIds, SelectorsAndFamilies)
{
    EXPECT_EQ(calc_Shd_FS2_index(1, 0, 1, 1, 0, 0), 176);  // FS id 182
    EXPECT_EQ(calc_Shd_FS2_index(1, 2, 1, 2, 1, 3), 287);
    EXPECT_EQ(calc_Shd_FS3_index(1, 2, 1, 2, 1, 18), 1367);
    EXPECT_EQ(calc_Shd_FS3_index(0, 0, 0, 1, 0, 16), 54);  // blur pass 7 on RGBA: program 347
    EXPECT_EQ(calc_Shd_FSMOD_index(1, 1), 3);
    // Every index round-trips through extract and calc, so no two selector sets share an index.
    for (int i = 0; i < FS2_COUNT; ++i) {
        FS2Modules m = extract_Shd_FS2_id(i);
        ASSERT_EQ(calc_Shd_FS2_index(m.getpixel, m.preprocess, m.prefilter, m.modulate, m.masking, m.postprocess), i);
    }
    for (int i = 0; i < FS3_COUNT; ++i) {
        FS3Modules m = extract_Shd_FS3_id(i);
        ASSERT_EQ(calc_Shd_FS3_index(m.getpixel, m.preprocess, m.prefilter, m.modulate, m.masking, m.bbmblend), i);
    }
    // A family is the first id of its range: 2 and 5 belong to 2, 6 and 293 to 6, 294 and 1661 to
    // 294, and -1 and 1662 to none.
    struct Case {
        int id;
        int family;
    } cases[] = {{-1, -1}, {0, 0}, {1, 1}, {2, 2}, {5, 2}, {6, 6}, {293, 6}, {294, 294}, {1661, 294}, {1662, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(OGLShader_FSFamily(c.id), c.family) << c.id;
    EXPECT_EQ(OGLShader_VSFamily(1), 1);
    EXPECT_EQ(OGLShader_VSFamily(2), -1);
}

TEST(ShaderSources, SectionsAreAssembledInOrder)
{
    const std::string vs = OGLShader_BuildVS(VS_ID_SPRITE);
    const size_t main = vs.find("void main()");
    ASSERT_NE(main, std::string::npos);
    // rfind with start 0 can only match at position 0, so this asserts that the source begins with
    // the version line.
    EXPECT_EQ(vs.rfind("#version 150\n", 0), 0u);
    for (const char* declaration : {"in vec4 a_pos;", "uniform mat4 u_mvpMat;", "in vec2 a_texCoord;",
                                    "uniform vec2 u_texSize;", "out vec2 v_texCoord;", "in mediump vec4 a_color;",
                                    "out mediump vec4 v_color;"}) {
        EXPECT_LT(vs.find(declaration), main) << declaration;
    }
    const size_t pos = vs.find("gl_Position = u_mvpMat * a_pos;");
    const size_t tex = vs.find("v_texCoord.x = a_texCoord.x / u_texSize.x;");
    const size_t color = vs.find("v_color = a_color / 255.0;");
    EXPECT_LT(main, pos);
    EXPECT_LT(pos, tex);
    EXPECT_LT(tex, color);
    // The source is assembled from several fragments, yet the version directive must appear
    // exactly once.
    EXPECT_EQ(occurrences(vs, "#version"), 1);

    // Sections are joined slot by slot across the list and empty strings add nothing: h1 and h2,
    // then d1 (b has none), then m2 (a has none), then b1 and b2, then c1.
    ShaderFragment a = {{"h1\n", "d1\n", "", "b1\n", "c1\n"}};
    ShaderFragment b = {{"h2\n", "", "m2\n", "b2\n", ""}};
    const ShaderFragment* list[] = {&a, &b};
    EXPECT_EQ(assembleShaderSource(list, 2), "h1\nh2\nd1\nm2\nb1\nb2\nc1\n");
}

TEST(ShaderSources, FragmentShadersDeclareWhatTheyUseOnce)
{
    // FS 182 is FS2 index 176 from SelectorsAndFamilies, with getpixel, prefilter and modulate
    // set, so several modules contribute and each declaration must still appear once.
    const std::string fs182 = OGLShader_BuildFS(182);
    EXPECT_EQ(occurrences(fs182, "uniform vec4 u_preFilterColor;"), 1);
    EXPECT_EQ(occurrences(fs182, "in vec4 v_color;"), 1);
    EXPECT_NE(fs182.find(".g;"), std::string::npos);  // side-by-side alpha
    for (int id = 0; id < FS_ID_MAX; ++id) {
        const std::string fs = OGLShader_BuildFS(id);
        ASSERT_EQ(fs.rfind("#version 150\n", 0), 0u) << id;
        // A core profile has no gl_FragColor: every program writes the
        // output bound to draw buffer 0.
        EXPECT_EQ(fs.find("gl_FragColor"), std::string::npos) << id;
        // From FS_ID_ALPHATEST on, each shader declares fragColor once and assigns it.
        if (id >= FS_ID_ALPHATEST) {
            EXPECT_EQ(occurrences(fs, "vec4 fragColor;"), 1) << id;
            EXPECT_NE(fs.find("fragColor = "), std::string::npos) << id;
        }
    }
    // Ids outside the catalogue give an empty string, not a source.
    EXPECT_TRUE(OGLShader_BuildFS(FS_ID_MAX).empty());
    EXPECT_TRUE(OGLShader_BuildFS(-1).empty());
    EXPECT_TRUE(OGLShader_BuildVS(VS_ID_MAX).empty());
}

}  // namespace
