// The handlers on the OpenGL back end: an archive's textures registered
// through the resource handler, draw records filled by hand and drawn by the
// render pass into the host's framebuffer; pixels against blends computed by
// hand.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DeviceFixture.h"
#include "OrvelDriver/MOrvelPlayer.h"
#include "Zantrel/MMotionPlayer.h"
#include "core/MotionRenderer/BlendModes.h"
#include "kvd/KVDObject.h"
#include "ogl/MKVDTex.h"
#include "ogl/MMotionRenderer.h"
#include "ogl/MOGLRenderHandler.h"
#include "ogl/MOGLResourceHandler.h"
#include "support/ArchiveBuilder.h"

namespace orvel_test {
namespace {

using Bytes = std::vector<unsigned char>;
using DrawFrameInfo = MMotionPlayer::DrawFrameInfo;

// One DXT5 block: alpha 255 everywhere (a0 = 255 > a1 = 0, index 0); colour
// c0 = pure red > c1 = pure blue, every index 2: (2 c0 + c1) / 3.
KVDWriterValue Dxt5Block()
{
    return textureNode(4, 4, "DXT5", {255, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0xAA, 0xAA, 0xAA, 0xAA});
}

class HandlerTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        mResources = std::make_unique<MOGLResourceHandler>(&device());
        mRenderer = std::make_unique<MOGLRenderHandler>(mResources.get());
    }

    void TearDown() override
    {
        {
            OglLines quiet;
            mRenderer.reset();
            mResources.reset();
        }
        mMeshes.clear();
        mRecords.clear();
        mArchives.clear();
        DeviceTest::TearDown();
    }

    KVDObject* Archive(ArchiveBuilder& builder)
    {
        builder.root()["spec"] = "win";
        mArchives.push_back(std::make_unique<KVDObject>(builder.image(), nullptr));
        EXPECT_TRUE(mArchives.back()->isOpen());
        return mArchives.back().get();
    }

    // The texture node of a one-source archive.
    KVDValue Node(const KVDWriterValue& texture)
    {
        ArchiveBuilder builder;
        builder.source("tex", texture);
        return Archive(builder)->root()["source"]["tex"]["texture"];
    }

    // A record drawing the whole texture over a model rectangle (y down).
    DrawFrameInfo& Record(int texId, const Rect& r, int texSize, std::uint32_t color = 0xFFFFFFFFu)
    {
        auto mesh = std::make_unique<MMotionPlayer::MeshChain>();
        mesh->tw = mesh->th = 1;
        mesh->points.assign({{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}});
        auto record = std::make_unique<DrawFrameInfo>();
        record->texId = texId;
        record->opacity = 255;
        record->width = record->height = static_cast<float>(texSize);
        for (std::uint32_t& c : record->colors)
            c = color;
        record->mesh = mesh.get();
        mMeshes.push_back(std::move(mesh));
        mRecords.push_back(std::move(record));
        return *mRecords.back();
    }

    // The frame of the records made since the last one, over the background.
    std::vector<std::uint32_t> Render(std::uint32_t background)
    {
        host().WritePixels(std::vector<std::uint32_t>(kWidth * kHeight, background));
        MMotionRenderManager::DrawList list;
        for (const auto& record : mRecords)
            list.push_back(record.get());
        mRenderer->Append(list);
        EXPECT_EQ(mRenderer->Render(), 0);
        mRecords.clear();
        mMeshes.clear();
        return host().ReadPixels();
    }

    // Every pixel (screen x, y, y down) against its expected colour.
    void ExpectFrame(const std::vector<std::uint32_t>& pixels, const std::function<std::uint32_t(int, int)>& expected)
    {
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const ::testing::AssertionResult near = NearColor(At(pixels, x, y), expected(x, y));
                if (!near && ++wrong <= 4)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << near.message();
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    void SetS3tc(bool on)
    {
        MOGLCapabilities caps = gOGLBase->GetCapabilities();
        caps.dxt1 = caps.dxt3 = caps.dxt5 = on;
        gOGLBase->SetCapabilities(caps);
    }

    std::unique_ptr<MOGLResourceHandler> mResources;
    std::unique_ptr<MOGLRenderHandler> mRenderer;

private:
    std::vector<std::unique_ptr<KVDObject>> mArchives;
    std::vector<std::unique_ptr<MMotionPlayer::MeshChain>> mMeshes;
    std::vector<std::unique_ptr<DrawFrameInfo>> mRecords;
};

bool Inside(int x, int y, int left, int top, int right, int bottom)
{
    return x >= left && x < right && y >= top && y < bottom;
}

// Model space has its origin at the screen's centre (32, 32), y down.
TEST_F(HandlerTest, RenderPassDrawsAnArchivesTexturesWithBlendsAndClip)
{
    const std::uint32_t background = 0x6080A0FFu;  // (96, 128, 160, 255)
    // Normal, texel (200, 100, 50, 128): c = src a + dst (1 - a), a = 128 / 255;
    // alpha 128 + 255 (1 - a) = 255.
    const std::uint32_t normal = 0x947269FFu;  // (148, 114, 105, 255)
    // Multiply, texel (170, 0, 85, 255): c = src dst / 255; alpha kept.
    const std::uint32_t multiplied = 0x400035FFu;  // (64, 0, 53, 255)
    std::vector<std::uint32_t> frames[2];
    for (bool s3tc : {true, false}) {
        SCOPED_TRACE(s3tc ? "S3TC on the GPU" : "S3TC decoded in software");
        SetS3tc(s3tc);
        ArchiveBuilder builder;
        builder.source("body", solidTextureNode(4, 4, 0xC8643280u));
        builder.source("face", Dxt5Block());
        OglLines lines;
        KVDObject* archive = Archive(builder);
        const int id = mResources->RegisterArchive(archive);
        int bodyTex = -1;
        int faceTex = -1;
        for (const auto& record : mResources->GetArchives()) {
            if (record.id == id) {
                bodyTex = record.sources.at(motion::string("body")).texId;
                faceTex = record.sources.at(motion::string("face")).texId;
            }
        }
        ASSERT_GE(bodyTex, 0);
        ASSERT_GE(faceTex, 0);
        ASSERT_NE(mResources->GetTexture(faceTex), nullptr);
        EXPECT_EQ(static_cast<MKVDTex*>(mResources->GetTexture(faceTex))->GetTexture()->IsCompressed(), s3tc);

        Record(bodyTex, Rect(-24.0f, -24.0f, -8.0f, -8.0f), 4);  // screen (8, 8)-(24, 24)
        // Screen (16, 16)-(48, 48), clipped to (30.5, 31.4)-(56, 56), which
        // the scissor rounds to (31, 31)-(56, 56): a half goes away from zero.
        DrawFrameInfo& multiply = Record(faceTex, Rect(-16.0f, -16.0f, 16.0f, 16.0f), 4);
        multiply.blend = BLEND_MODE_MULTIPLY;
        Rect clip(-1.5f, -0.6f, 24.0f, 24.0f);
        multiply.clipRect = &clip;
        frames[s3tc ? 0 : 1] = Render(background);
        ExpectFrame(frames[s3tc ? 0 : 1], [&](int x, int y) {
            if (Inside(x, y, 8, 8, 24, 24))
                return normal;
            if (Inside(x, y, 31, 31, 48, 48))
                return multiplied;
            return background;
        });
        EXPECT_TRUE(lines.errors().empty()) << lines.errors().front();
        mResources->UnregisterArchive(id);
    }
    ExpectFrame(frames[1], [&](int x, int y) { return At(frames[0], x, y); });
}

// One object is both the player's resource manager and its render manager:
// the player's texture comes from its resource part and its frame is drawn by
// its render part.
TEST_F(HandlerTest, OneRendererServesAPlayerAsBothManagers)
{
    const std::uint32_t background = 0x6080A0FFu;
    const std::uint32_t texel = 0xC86432FFu;
    ArchiveBuilder builder;
    builder.source("face", solidTextureNode(16, 16, texel));
    builder.icon("face", "body", 0, 0, 16, 16, 0.0f, 0.0f);
    MotionBuilder& motion = builder.motion("chara", "idle", 10.0f);
    // Model (-24, -24)-(-8, -8): screen (8, 8)-(24, 24).
    motion.layer("body", LAYER_TYPE_OBJECT).keyframe(0.0f, 2).source("face", "body").coord(-24.0f, -24.0f, 0.0f);
    motion.priority(0.0f, {0});
    builder.metadata("chara", "idle");
    KVDObject* archive = Archive(builder);

    OglLines lines;
    MMotionRenderer* renderer = new MMotionRenderer(&device());
    ASSERT_NE(renderer, nullptr);
    MMotionResourceManager* resources = renderer;
    EXPECT_EQ(resources->GetRenderManager(), static_cast<MMotionRenderHandler*>(renderer));
    EXPECT_EQ(renderer->GetResources(), static_cast<MMotionResourceHandler*>(renderer));
    EXPECT_EQ(renderer->MMotionRenderHandler::GetDevice(), &device());
    EXPECT_EQ(renderer->MMotionResourceHandler::GetDevice(), &device());
    resources->RegisterArchive(archive);
    ASSERT_EQ(resources->GetArchives().size(), 1u);
    const int texId = resources->GetArchives().front().sources.at(motion::string("face")).texId;
    ASSERT_NE(renderer->GetTexture(texId), nullptr);
    const GLuint name = static_cast<MKVDTex*>(renderer->GetTexture(texId))->GetTexture()->GetTextureName();
    EXPECT_TRUE(glIsTexture(name));
    {
        MMotionPlayer player(resources, motion::string("chara"));
        EXPECT_EQ(player.GetRenderManager(), resources->GetRenderManager());
        player.Show();
        player.Play("idle", 0);
        player.Progress(1.0f);
        host().WritePixels(std::vector<std::uint32_t>(kWidth * kHeight, background));
        player.Draw(nullptr);
        EXPECT_EQ(renderer->Render(), 0);
        ExpectFrame(host().ReadPixels(),
                    [&](int x, int y) { return Inside(x, y, 8, 8, 24, 24) ? texel : background; });
    }
    // A character player made on the renderer alone draws through its
    // render part as well.
    {
        MOrvelPlayer character(renderer, archive, 1);
        ASSERT_NE(character.GetMotionPlayer(), nullptr);
        EXPECT_EQ(character.GetMotionPlayer()->GetResourceManager(), resources);
        EXPECT_EQ(character.GetMotionPlayer()->GetRenderManager(), resources->GetRenderManager());
        character.Show();
        character.CalcLayerFrameInfo(1.0f);
        host().WritePixels(std::vector<std::uint32_t>(kWidth * kHeight, background));
        character.DrawPlayer(0, nullptr);
        EXPECT_EQ(renderer->Render(), 0);
        ExpectFrame(host().ReadPixels(),
                    [&](int x, int y) { return Inside(x, y, 8, 8, 24, 24) ? texel : background; });
    }
    // Through the resource part's virtual destructor, as a holder of the
    // registry deletes it: both parts and the texture go.
    delete resources;
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_TRUE(lines.errors().empty()) << lines.errors().front();
}

TEST_F(HandlerTest, TranslucentEmbedPassKeepsTheColourOnTransparentBlack)
{
    const int tex = mResources->OnLoadTex(Node(solidTextureNode(4, 4, 0xFF0000FFu)));
    ASSERT_GE(tex, 0);
    for (bool embed : {false, true}) {
        SCOPED_TRACE(embed ? "embed pass on" : "embed pass off");
        device().SetTranslucentEmbedPass(embed);
        Record(tex, Rect(-32.0f, -32.0f, 32.0f, 32.0f), 4, 0xFFFFFF80u);
        const std::vector<std::uint32_t> pixels = Render(0x00000000u);
        const std::uint32_t expected = embed ? 0xFF000080u : 0x80000080u;
        ExpectFrame(pixels, [&](int, int) { return expected; });
    }
}

TEST_F(HandlerTest, TextureIdsFillTheFirstFreeSlotAndTheListDoubles)
{
    std::vector<KVDValue> nodes;
    for (int i = 0; i < 10; ++i)
        nodes.push_back(Node(solidTextureNode(1, 1, 0x000000FFu | (std::uint32_t(i * 20) << 24))));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(mResources->OnLoadTex(nodes[i]), i);
    EXPECT_EQ(mResources->GetTextureSlotCount(), 16u);
    mResources->OnDeleteTex(3);
    EXPECT_EQ(mResources->GetTexture(3), nullptr);
    EXPECT_EQ(mResources->OnLoadTex(nodes[9]), 3);
    EXPECT_EQ(mResources->GetTextureSlotCount(), 16u);

    // Id 3 draws the new texture (red 180); ids that name no texture draw
    // nothing and leave none current.
    Record(3, Rect(-32.0f, -32.0f, 0.0f, 0.0f), 1);
    for (int none : {-1, 9, 16, 1000}) {
        SCOPED_TRACE(none);
        Record(none, Rect(0.0f, 0.0f, 32.0f, 32.0f), 1);
    }
    const std::vector<std::uint32_t> pixels = Render(0x102030FFu);
    EXPECT_EQ(mRenderer->GetCurrentTexture(), nullptr);
    ExpectFrame(pixels, [&](int x, int y) { return Inside(x, y, 0, 0, 32, 32) ? 0xB40000FFu : 0x102030FFu; });

    {
        OglLines lines;
        mResources->OnDeleteTex(9);
        EXPECT_TRUE(lines.has("assert(mTexList.size() > u32(texId) && mTexList[u32(texId)] != NULL)"));
    }
}

TEST_F(HandlerTest, TextureFilterFlagChoosesLinearOrNearest)
{
    for (bool linear : {true, false}) {
        mResources->SetTextureFilter(linear);
        const int tex = mResources->OnLoadTex(Node(solidTextureNode(2, 2, 0xFFFFFFFFu)));
        ASSERT_GE(tex, 0);
        mRenderer->SetTexture(tex);
        ASSERT_NE(mRenderer->GetCurrentTexture(), nullptr);
        // Selector 1 is GL_LINEAR, 0 GL_NEAREST.
        const MOGLTexture* texture = mRenderer->GetCurrentTexture()->GetTexture();
        EXPECT_EQ(texture->GetMinFilter(), linear ? 1 : 0);
        EXPECT_EQ(texture->GetMagFilter(), linear ? 1 : 0);
    }
}

// Two archives of 3 and 2 sources, with a third registered between them and
// gone again: the second's textures sit in slots 4 and 5, not where a running
// index would look (3 and 4). Each source is reloaded into its own texture,
// and the running index ends at 5.
TEST_F(HandlerTest, ReloadFollowsTheTexturesRegisteredForEachArchive)
{
    const char* names[5] = {"a", "b", "c", "d", "e"};
    ArchiveBuilder first;
    ArchiveBuilder second;
    ArchiveBuilder between;
    for (int i = 0; i < 5; ++i)
        (i < 3 ? first : second).source(names[i], solidTextureNode(1, 1, 0x000000FFu));
    between.source("z", solidTextureNode(1, 1, 0x000000FFu));
    OglLines quiet;
    mResources->RegisterArchive(Archive(first));
    const int betweenId = mResources->RegisterArchive(Archive(between));
    mResources->RegisterArchive(Archive(second));
    mResources->UnregisterArchive(betweenId);
    EXPECT_EQ(mResources->GetTexture(3), nullptr);

    // The archives handed in again: source i red 10 (i + 1).
    ArchiveBuilder again[2];
    for (int i = 0; i < 5; ++i)
        again[i < 3 ? 0 : 1].source(names[i], solidTextureNode(1, 1, 0x000000FFu | (std::uint32_t(10 * (i + 1)) << 24)));
    int index = 0;
    mResources->ReloadTextures(index, Archive(again[0]));
    EXPECT_EQ(index, 3);
    mResources->ReloadTextures(index, Archive(again[1]));
    EXPECT_EQ(index, 5);

    for (const auto& record : mResources->GetArchives()) {
        for (const auto& source : record.sources) {
            const int i = source.first[0] - 'a';
            SCOPED_TRACE(source.first.c_str());
            auto* tex = static_cast<MKVDTex*>(mResources->GetTexture(source.second.texId));
            ASSERT_NE(tex, nullptr);
            glBindTexture(GL_TEXTURE_2D, tex->GetTexture()->GetTextureName());
            std::uint8_t texel[4] = {0, 0, 0, 0};
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
            EXPECT_EQ(texel[0], 10 * (i + 1));
        }
    }
}

}  // namespace
}  // namespace orvel_test
