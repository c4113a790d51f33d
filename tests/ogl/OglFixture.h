// What the back end's tests share: a state object on the test's context set up
// as the device sets it up, quads built as the device builds its meshes, and
// the lines the back end reports.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/DebugOutput.h"
#include "ogl/MOGLBase.h"
#include "ogl/MOGLTexture.h"
#include "ogl/OGLCounters.h"
#include "ogl/SpriteVertex.h"
#include "support/gl/GlTest.h"

namespace orvel_test {

// Every line reported while it lives; those sent on the error channel are
// kept apart (the back end counts them as it sends them).
class OglLines {
public:
    OglLines() : mPrevious(setDebugSink(DebugSinkBinding{&OglLines::Collect, this})), mSeen(gOGLCounters.errorLines) {}
    ~OglLines() { setDebugSink(mPrevious); }
    OglLines(const OglLines&) = delete;
    OglLines& operator=(const OglLines&) = delete;

    const std::vector<std::string>& lines() const { return mLines; }
    const std::vector<std::string>& errors() const { return mErrors; }
    // Whether some line (some error line) ends with the text.
    bool has(const std::string& text) const { return find(mLines, text); }
    bool hasError(const std::string& text) const { return find(mErrors, text); }

private:
    static bool find(const std::vector<std::string>& lines, const std::string& text)
    {
        for (const std::string& line : lines) {
            if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
                return true;
        }
        return false;
    }

    static void Collect(void* context, const char* line)
    {
        OglLines* self = static_cast<OglLines*>(context);
        self->mLines.emplace_back(line);
        if (gOGLCounters.errorLines != self->mSeen) {
            self->mSeen = gOGLCounters.errorLines;
            self->mErrors.emplace_back(line);
        }
    }

    DebugSinkBinding mPrevious;
    std::uint32_t mSeen;
    std::vector<std::string> mLines;
    std::vector<std::string> mErrors;
};

// A quad as the device's meshes come: model space (y down), texture
// coordinates in texels with the rows counted as the vertex shader expects
// them (the top edge at the texture's height), colour in 0..255.
inline std::array<SpriteVertex, 4> ModelQuad(float left, float top, float right, float bottom, int texWidth,
                                             int texHeight, std::uint32_t rgba = 0xFFFFFFFFu)
{
    const float r = static_cast<float>(rgba >> 24);
    const float g = static_cast<float>((rgba >> 16) & 255);
    const float b = static_cast<float>((rgba >> 8) & 255);
    const float a = static_cast<float>(rgba & 255);
    const float w = static_cast<float>(texWidth);
    const float h = static_cast<float>(texHeight);
    return {{
        {left, top, 0.0f, 0.0f, h, {0.0f, 0.0f}, r, g, b, a},
        {right, top, 0.0f, w, h, {0.0f, 0.0f}, r, g, b, a},
        {right, bottom, 0.0f, w, 0.0f, {0.0f, 0.0f}, r, g, b, a},
        {left, bottom, 0.0f, 0.0f, 0.0f, {0.0f, 0.0f}, r, g, b, a},
    }};
}

// The fixture: a state object made current as gOGLBase, the screen of the
// host's size with the default matrices and the viewport over the host.
template <class Context>
class OglTestBase : public Context {
protected:
    void SetUp() override
    {
        Context::SetUp();
        if (this->HasFatalFailure())
            return;
        {
            OglLines construction;  // the probe's trace lines
            mBase = new MOGLBase();
        }
        gOGLBase = mBase;
        mBase->SetScreenOrigin(0, 0);
        mBase->SetScreenSize(Context::kWidth, Context::kHeight);
        mBase->InitMatrices();
        mBase->SetViewportRect(Rect(0.0f, 0.0f, Context::kWidth, Context::kHeight));
    }

    void TearDown() override
    {
        delete mBase;
        gOGLBase = nullptr;
        Context::TearDown();
    }

    MOGLBase& base() { return *mBase; }

    // An RGBA texture of 0xRRGGBBAA texels, top row first.
    MOGLTexture* RgbaTexture(int width, int height, const std::vector<std::uint32_t>& texels)
    {
        MOGLTexture* tex = mBase->CreateTexture(width, height, 1, false, false, false, false, false, false);
        if (tex == nullptr)
            return nullptr;
        for (size_t i = 0; i < texels.size(); ++i) {
            tex->GetPixels()[i * 4 + 0] = static_cast<std::uint8_t>(texels[i] >> 24);
            tex->GetPixels()[i * 4 + 1] = static_cast<std::uint8_t>(texels[i] >> 16);
            tex->GetPixels()[i * 4 + 2] = static_cast<std::uint8_t>(texels[i] >> 8);
            tex->GetPixels()[i * 4 + 3] = static_cast<std::uint8_t>(texels[i]);
        }
        return tex;
    }

    void DrawQuad(MOGLTexture* tex, int program, int blend, const std::array<SpriteVertex, 4>& quad)
    {
        mBase->GetSprite().DrawQuad(tex, program, blend, quad.data(), mBase->GetMVP(), 0, false);
    }

    // The host's pixel at screen (x, y), y down, as 0xRRGGBBAA.
    std::uint32_t ScreenPixel(const std::vector<std::uint32_t>& pixels, int x, int y) const
    {
        return pixels[static_cast<size_t>(Context::kHeight - 1 - y) * Context::kWidth + x];
    }

private:
    MOGLBase* mBase = nullptr;
};

typedef OglTestBase<GlTest> OglTest;
typedef OglTestBase<CoreGlTest> CoreOglTest;

}  // namespace orvel_test
