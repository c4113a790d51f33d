// Test doubles of the back end: a render handler that records every call of
// the render pass as a line of text, with the device's mask-region clipping
// and translucent embed settings, the frame's clip, the screen and the
// projection set by the test; a resource handler whose textures count their
// deletions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/MotionRenderer/MMotionRenderHandler.h"
#include "core/MotionRenderer/MMotionResourceHandler.h"

// A stand-in device: the handlers only hold the pointer.
inline MMotionDevice* fakeDevice()
{
    static int device;
    return reinterpret_cast<MMotionDevice*>(&device);
}

inline std::string rectText(const Rect& r)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g,%g,%g,%g", r.left, r.top, r.right, r.bottom);
    return text;
}

template <class Base>
class RecordingRenderOps : public Base {
public:
    using Base::Base;

    bool ShouldSkipRender() override { return skip; }
    void BeforeRender() override
    {
        calls.push_back("BeforeRender");
        this->SetClipRect(frame);
    }
    void AfterRender() override { calls.push_back("AfterRender"); }
    // screen = model * scale + offset.
    Rect ProjectRect(const Rect& r) override
    {
        return Rect(r.left * scale + offsetX, r.top * scale + offsetY, r.right * scale + offsetX,
                    r.bottom * scale + offsetY);
    }
    Rect GetScreenBounds() override { return screen; }
    void BeginCreateMask(int ref) override { log("BeginCreateMask(%d)", ref); }
    void PrepareInnerMask(int ref) override { log("PrepareInnerMask(%d)", ref); }
    void PrepareOuterMask(int ref) override { log("PrepareOuterMask(%d)", ref); }
    void EndCreateMask(int ref) override { log("EndCreateMask(%d)", ref); }
    void ClearMask() override { calls.push_back("ClearMask"); }
    void SetAlphaMulAdd(bool enable, float mul, float add) override
    {
        log("SetAlphaMulAdd(%d,%g,%g)", enable ? 1 : 0, mul, add);
    }
    void SetTexture(int texId) override { log("SetTexture(%d)", texId); }
    void SetFilter(int type, std::uint32_t color) override { log("SetFilter(%d,%X)", type, color); }
    void SetBlendMode(int blend, float param) override { log("SetBlendMode(%X,%g)", blend, param); }
    void SetBlendBounds(const Rect& r) override { calls.push_back("SetBlendBounds(" + rectText(r) + ")"); }
    std::uint32_t ConvertColor(std::uint32_t color) override { return color; }
    // "RenderMesh(first,colours,flags)"; the rest goes to meshes.
    void RenderMesh(int first, const Vec2f* points, std::size_t count, float z, const std::uint32_t colors[4],
                    float left, float top, float width, float height, int tw, int th, int flags) override
    {
        log("RenderMesh(%d,%08X %08X %08X %08X,%d)", first, colors[0], colors[1], colors[2], colors[3], flags);
        meshes.push_back({points, count, z, left, top, width, height, tw, th});
    }
    bool GetMaskRegionClipping() override { return maskRegionClipping; }
    bool GetTranslucentEmbedPass() override { return translucentEmbedPass; }

    struct Mesh {
        const Vec2f* points;
        std::size_t count;
        float z, left, top, width, height;
        int tw, th;
    };

    bool skip = false;
    bool maskRegionClipping = false;
    bool translucentEmbedPass = false;
    Rect frame{0.0f, 0.0f, 100.0f, 50.0f};
    Rect screen{0.0f, 0.0f, 100.0f, 50.0f};
    float scale = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    std::vector<std::string> calls;
    std::vector<Mesh> meshes;

protected:
    void ApplyClipRect(const Rect& rounded) override { calls.push_back("SetClipRect(" + rectText(rounded) + ")"); }

private:
    template <class... Args>
    void log(const char* format, Args... args)
    {
        char text[160];
        std::snprintf(text, sizeof text, format, args...);
        calls.push_back(text);
    }
};

// Deletions by texture name. Shared, since the handler's own destructor
// deletes textures after the double's members are gone.
using DeletionTally = std::shared_ptr<std::map<int, int>>;

// A texture that notes its deletion in the tally, by its name.
class CountedTexture : public MMotionTexture {
public:
    CountedTexture(DeletionTally deletions, int name) : mDeletions(std::move(deletions)), mName(name) {}
    ~CountedTexture() override { ++(*mDeletions)[mName]; }
    int name() const { return mName; }

private:
    DeletionTally mDeletions;
    int mName;
};

template <class Base>
class RecordingTextureOps : public Base {
public:
    using Base::Base;

    // Textures are named 0, 1, 2 ... in order of making; refuse makes the
    // next ones fail.
    DeletionTally deletions = std::make_shared<std::map<int, int>>();
    std::vector<bool> linearFilters;
    // (texture name, node) of every reload.
    std::vector<std::pair<int, KVDValue>> reloads;
    bool refuse = false;

protected:
    MMotionTexture* CreateTexture(KVDValue, bool linearFilter) override
    {
        if (refuse)
            return nullptr;
        linearFilters.push_back(linearFilter);
        return new CountedTexture(deletions, static_cast<int>(linearFilters.size()) - 1);
    }
    void ReloadTexture(MMotionTexture* texture, KVDValue node) override
    {
        reloads.emplace_back(static_cast<CountedTexture*>(texture)->name(), node);
    }
};

using RecordingResourceHandler = RecordingTextureOps<MMotionResourceHandler>;
using RecordingRenderHandler = RecordingRenderOps<MMotionRenderHandler>;
