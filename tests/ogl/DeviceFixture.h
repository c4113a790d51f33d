// The motion device on the test's context, made and finalised as a host's
// device does it, with frames bracketed as the render handler brackets them.
#pragma once

#include <cstdio>
#include <vector>

#include "OglFixture.h"
#include "ogl/MMotionDevice.h"
#include "ogl/MOGLShader.h"

namespace orvel_test {

inline GLint GlInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Channels apart by at most one.
inline ::testing::AssertionResult NearColor(std::uint32_t got, std::uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((got >> shift) & 255);
        const int b = static_cast<int>((expected >> shift) & 255);
        if (a - b > 1 || b - a > 1) {
            char text[64];
            std::snprintf(text, sizeof text, "got %08x, expected %08x", got, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// A GL window box: x, y from the bottom left, width, height.
struct GlBox {
    int x, y, width, height;
    bool Holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

template <class Context>
class DeviceTestBase : public Context {
protected:
    void SetUp() override
    {
        Context::SetUp();
        if (this->HasFatalFailure())
            return;
        OglLines quiet;
        MMotionDevice::Initialize(MMotionDevice::InitParam{0});
        mDevice = gMotionDevice;
        ASSERT_NE(mDevice, nullptr);
        mDevice->SetScreenSize(Context::kWidth, Context::kHeight);
    }

    void TearDown() override
    {
        if (gMotionDevice != nullptr) {
            OglLines quiet;
            MMotionDevice::Finalize();
        }
        Context::TearDown();
    }

    MMotionDevice& device() { return *mDevice; }

    // An RGBA texture of 0xRRGGBBAA texels, top row first.
    MOGLTexture* Texture(int width, int height, const std::vector<std::uint32_t>& texels, bool opaque = false)
    {
        MOGLTexture* tex = gOGLBase->CreateTexture(width, height, 1, opaque, false, false, false, false, false);
        for (size_t i = 0; tex != nullptr && i < texels.size(); ++i) {
            tex->GetPixels()[i * 4 + 0] = static_cast<std::uint8_t>(texels[i] >> 24);
            tex->GetPixels()[i * 4 + 1] = static_cast<std::uint8_t>(texels[i] >> 16);
            tex->GetPixels()[i * 4 + 2] = static_cast<std::uint8_t>(texels[i] >> 8);
            tex->GetPixels()[i * 4 + 3] = static_cast<std::uint8_t>(texels[i]);
        }
        return tex;
    }

    // A frame as the render handler opens and closes it.
    Rect BeginFrame()
    {
        const Rect clip = mDevice->BeforeRender();
        mDevice->SetClipRect(clip);
        MOGLShader::StartDraw();
        return clip;
    }
    void EndFrame()
    {
        mDevice->Flush();
        MOGLShader::EndDraw();
        mDevice->AfterRender();
    }

    // A one-cell mesh over a model rectangle (y down) showing the whole texture.
    void Quad(MOGLTexture* tex, const Rect& r, std::uint32_t color = 0xFFFFFFFFu, int drawFlags = 0)
    {
        const Vec2f points[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
        const std::uint32_t colors[4] = {color, color, color, color};
        mDevice->RenderMesh(tex, 0, points, 4, 0.0f, colors, 0.0f, 0.0f, static_cast<float>(tex->GetWidth()),
                            static_cast<float>(tex->GetHeight()), 1, 1, drawFlags);
    }

    // The host's pixel at screen (x, y), y down.
    std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) const
    {
        return pixels[static_cast<size_t>(Context::kHeight - 1 - y) * Context::kWidth + x];
    }

private:
    MMotionDevice* mDevice = nullptr;
};

typedef DeviceTestBase<GlTest> DeviceTest;
typedef DeviceTestBase<SizedGlTest<256, 256>> DeviceTest256;

}  // namespace orvel_test
