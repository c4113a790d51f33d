// Every sprite program of the catalogue compiles and links, in the
// compatibility and in the core profile, and exposes the attributes and
// uniforms its modules use. The slow check of the suite: one test, each
// program linked once per profile.
#include "OglFixture.h"
#include "ogl/ShaderCache.h"
#include "ogl/ShaderIds.h"

namespace orvel_test {
namespace {

// What each program must have found (location >= 0) and what its sources
// never declare (location -1); what a module declares but may leave unused
// is not checked.
struct Expectation {
    std::vector<const char*> found;
    std::vector<const char*> absent;
};

Expectation expectationOf(int n)
{
    Expectation e;
    e.found = {"a_pos", "u_mvpMat"};
    e.absent = {"u_filterColor"};
    auto need = [&e](bool used, const char* name) {
        if (used)
            e.found.push_back(name);
    };
    // Mosaic and blur keep only the source's alpha, which preprocess 2
    // replaces: such programs read no texel of their own texture.
    bool texture = true;
    if (n >= SPRITE2_ID_FS3_BASE) {
        const FS3Modules m = extract_Shd_FS3_id(n - SPRITE2_ID_FS3_BASE);
        texture = !(m.bbmblend >= 13 && m.preprocess == 2);
    }
    need(texture, "a_texCoord");
    need(texture, "u_texSize");
    need(texture, "u_texUnitId");
    if (n < SPRITE2_ID_ALPHATEST) {
        const FS2Modules m = extract_Shd_FS2_id(n);
        need(m.modulate > 0, "a_color");
        need(m.prefilter == 1, "u_preFilterColor");
        need(m.masking == 1, "u_texUnitIdAlpha");
        need(m.masking == 1, "u_scrSize");
        e.absent.insert(e.absent.end(), {"u_texSizeAlpha", "u_texSizeDest", "u_texUnitIdDest", "u_testAlpha",
                                         "u_alphaMulAdd", "u_texCoordDest", "u_texMosaicParam", "u_texBlurParam"});
    } else if (n == SPRITE2_ID_ALPHATEST) {
        e.found.push_back("u_testAlpha");
        e.absent.insert(e.absent.end(), {"u_scrSize", "u_preFilterColor", "u_texUnitIdAlpha", "u_texUnitIdDest"});
    } else if (n < SPRITE2_ID_FS3_BASE) {
        const FSModModules m = extract_Shd_FSMOD_id(n - SPRITE2_ID_MOD_BASE);
        need(m.buildalphamask == 1, "u_texUnitIdAlpha");
        need(m.buildalphamask == 1, "u_texSizeAlpha");
        need(m.alphamuladd == 1, "u_alphaMulAdd");
        e.absent.insert(e.absent.end(), {"u_scrSize", "u_preFilterColor", "u_testAlpha", "u_texUnitIdDest"});
    } else {
        const FS3Modules m = extract_Shd_FS3_id(n - SPRITE2_ID_FS3_BASE);
        need(m.modulate > 0, "a_color");
        need(m.prefilter == 1 && m.bbmblend < 13, "u_preFilterColor");
        need(m.masking == 1, "u_texUnitIdAlpha");
        need(m.masking == 1, "u_scrSize");
        need(m.bbmblend > 0, "u_texUnitIdDest");
        need(m.bbmblend > 0, "u_texSizeDest");
        need(m.bbmblend > 0, "u_texCoordDest");
        need(m.bbmblend == 13, "u_texMosaicParam");
        need(m.bbmblend >= 14, "u_texBlurParam");
        e.absent.insert(e.absent.end(), {"u_texSizeAlpha", "u_testAlpha", "u_alphaMulAdd"});
    }
    return e;
}

GLint locationOf(const Sprite2ProgramInfo& u, const char* name)
{
    const struct {
        const char* name;
        GLint value;
    } all[] = {
        {"a_pos", u.a_pos},
        {"a_texCoord", u.a_texCoord},
        {"a_color", u.a_color},
        {"u_scrSize", u.u_scrSize},
        {"u_mvpMat", u.u_mvpMat},
        {"u_texSize", u.u_texSize},
        {"u_texSizeAlpha", u.u_texSizeAlpha},
        {"u_texSizeDest", u.u_texSizeDest},
        {"u_texUnitId", u.u_texUnitId},
        {"u_texUnitIdAlpha", u.u_texUnitIdAlpha},
        {"u_texUnitIdDest", u.u_texUnitIdDest},
        {"u_testAlpha", u.u_testAlpha},
        {"u_filterColor", u.u_filterColor},
        {"u_preFilterColor", u.u_preFilterColor},
        {"u_alphaMulAdd", u.u_alphaMulAdd},
        {"u_texCoordDest", u.u_texCoordDest},
        {"u_texMosaicParam", u.u_texMosaicParam},
        {"u_texBlurParam", u.u_texBlurParam},
    };
    for (const auto& entry : all) {
        if (std::string(entry.name) == name)
            return entry.value;
    }
    ADD_FAILURE() << "no location named " << name;
    return -2;
}

void LinkEveryProgram(const char* profile)
{
    OglLines lines;
    // The shaders compiled in advance are there, and their ids stay cached.
    OGLShader_Precompile();
    const GLuint precompiled = OGLShader_Id2FS(FS_ID_FS2_BASE);
    EXPECT_NE(OGLShader_Id2VS(VS_ID_NULL), 0u) << profile;
    EXPECT_NE(OGLShader_Id2FS(FS_ID_DISCARD), 0u) << profile;
    int failures = 0;
    for (int n = 0; n < SPRITE2_ID_MAX; ++n) {
        MOGLShader3DSprite2::LoadProgramOne(n);
        const Sprite2ProgramInfo* u = MOGLShader3DSprite2::GetProgramInfo(n);
        if (u == nullptr) {
            ADD_FAILURE() << profile << ": program " << n << " did not link";
            if (++failures > 5)
                break;
            continue;
        }
        const Expectation e = expectationOf(n);
        for (const char* name : e.found)
            EXPECT_GE(locationOf(*u, name), 0) << profile << ": program " << n << " " << name;
        for (const char* name : e.absent)
            EXPECT_EQ(locationOf(*u, name), -1) << profile << ": program " << n << " " << name;
    }
    EXPECT_EQ(OGLShader_Id2FS(FS_ID_FS2_BASE), precompiled);
    EXPECT_TRUE(lines.errors().empty()) << profile << ": " << (lines.errors().empty() ? "" : lines.errors()[0]);
    EXPECT_EQ(TakeGlError(), GLenum(GL_NO_ERROR)) << profile;
}

class CatalogueTest : public GlTest {};

TEST_F(CatalogueTest, EveryProgramLinksInBothProfiles)
{
    {
        MOGLBase* base = new MOGLBase();
        LinkEveryProgram("compatibility");
        delete base;  // deletes every program and shader of this context
    }
    HeadlessGl& gl = HeadlessGl::Get();
    ASSERT_TRUE(gl.MakeCurrent(GlProfile::Core)) << gl.error();
    {
        MOGLBase* base = new MOGLBase();
        EXPECT_FALSE(base->GetCapabilities().legacyFormats);
        LinkEveryProgram("core");
        delete base;
    }
    gl.MakeCurrent(GlProfile::Compatibility);
}

}  // namespace
}  // namespace orvel_test
