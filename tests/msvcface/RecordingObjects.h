// A device and a player that record every operation called on them, with its
// arguments, and answer with results the test sets; each carries the face
// for MSVC hosts, as the library's own objects do.
#pragma once

#include "orvel.h"
#include "ogl/porvel/msvc/MsvcFace.h"

#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace orvel_test {

using Value = std::variant<int, unsigned, bool, float, const void*>;

// Each overload maps one argument or result type onto a Value alternative. That lets calls of any
// signature compare as flat lists, and keeps int 1, unsigned 1 and true distinct, since variant
// equality also compares the alternative.
inline Value valueOf(int v) { return v; }
inline Value valueOf(unsigned v) { return v; }
inline Value valueOf(bool v) { return v; }
inline Value valueOf(float v) { return v; }
// Any pointer, including const char* and pointer-to-pointer, becomes const void*. Strings are
// therefore recorded and compared by address, never by content.
template <class T>
Value valueOf(T* pointer)
{
    return static_cast<const void*>(pointer);
}

struct Call {
    std::string operation;
    std::vector<Value> arguments;
    // Two calls are equal only when names and whole argument lists match, both in order and in the
    // type of each element.
    bool operator==(const Call&) const = default;
};

// gtest uses PrintTo to show a Call in failure messages. Every argument is followed by a space, so
// SetScreenSize with 2u and 3u prints as "SetScreenSize(2 3 )".
inline void PrintTo(const Call& call, std::ostream* out)
{
    *out << call.operation << "(";
    for (const Value& argument : call.arguments) {
        std::visit([out](auto v) { *out << v << " "; }, argument);
    }
    *out << ")";
}

// Destructions and frees of the doubles below, for the deleting destructor.
class Lifecycle {
public:
    // The counters are shared by every double and never reset, so tests compare the difference
    // before and after a call.
    static inline int destroyed = 0;
    static inline int freed = 0;

    // Runs as part of destroying any double, on the stack or the heap, so each destruction counts
    // once.
    ~Lifecycle() { ++destroyed; }
    // Deleting a double through its virtual destructor finds this class's operator delete by
    // inheritance. Each free is therefore counted, separately from destruction.
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void* block)
    {
        ++freed;
        ::operator delete(block);
    }
};

class Recorder : public Lifecycle {
public:
    // One entry per operation called, in call order. Tests clear it between rounds.
    std::vector<Call> calls;
    // The results operations answer with, by type; pointers of every type
    // answer pointerResult.
    int intResult = 0;
    unsigned unsignedResult = 0;
    bool boolResult = false;
    float floatResult = 0;
    const void* pointerResult = nullptr;
    // Every operation throws after it was recorded.
    bool throwing = false;

    // Picks the answer by the operation's result type. Every pointer type, whether const char*,
    // InitParam* or any other, answers the same pointerResult address cast to that type.
    template <class Result>
    Result result() const
    {
        if constexpr (std::is_void_v<Result>) {
            return;
        } else if constexpr (std::is_same_v<Result, int>) {
            return intResult;
        } else if constexpr (std::is_same_v<Result, unsigned>) {
            return unsignedResult;
        } else if constexpr (std::is_same_v<Result, bool>) {
            return boolResult;
        } else if constexpr (std::is_same_v<Result, float>) {
            return floatResult;
        } else {
            return reinterpret_cast<Result>(const_cast<void*>(pointerResult));
        }
    }

protected:
    template <class Result, class... Args>
    Result record(const char* operation, Args... args)
    {
        // The call is stored before any throw, so a throwing operation still appears in calls.
        // MsvcFaceTest expects the recorded call in its throwing round.
        calls.push_back({operation, {valueOf(args)...}});
        if (throwing) {
            // The exception message is the operation's name.
            throw std::runtime_error(operation);
        }
        return result<Result>();
    }
};

// A recording object of an interface, with its face for MSVC hosts; the
// operations both interfaces have are recorded here.
template <class Interface>
class Recording : public Interface, public Recorder {
public:
    // What Clone or the player factories answer.
    IOrvelPlayer* made = nullptr;
    // This object's face for MSVC hosts, constructed from this as a member, so each double has its
    // own. The other members are initialised first.
    MsvcFaceHolder face{this};

    // These only record and answer intResult. They do not count references, so no AddRef or
    // Release changes how long a double lives.
    int AddRef() override { return record<int>("AddRef"); }
    int Release() override { return record<int>("Release"); }
    int GetRefCount() override { return record<int>("GetRefCount"); }
};

class RecordingPlayer : public Recording<IOrvelPlayer> {
public:
    // Answers made rather than pointerResult. When throwing is set, record throws before made is
    // returned.
    IOrvelPlayer* Clone() override
    {
        record<void>("Clone");
        return made;
    }
    // Returning a void expression is allowed in a void function, which keeps every override in the
    // same form.
    void AssignState(IOrvelPlayer* source) override { return record<void>("AssignState", source); }
    unsigned Show() override { return record<unsigned>("Show"); }
    unsigned Hide() override { return record<unsigned>("Hide"); }
    bool IsHidden() override { return record<bool>("IsHidden"); }
    void SetTextureFilter(bool enabled) override { return record<void>("SetTextureFilter", enabled); }
    bool GetTextureFilter() override { return record<bool>("GetTextureFilter"); }
    unsigned SetMeshDivisionRatio(float ratio) override { return record<unsigned>("SetMeshDivisionRatio", ratio); }
    float GetMeshDivisionRatio() override { return record<float>("GetMeshDivisionRatio"); }
    void SetQueuing(bool queuing) override { return record<void>("SetQueuing", queuing); }
    bool IsQueuing() override { return record<bool>("IsQueuing"); }
    void SetTransformFlags(int flags) override { return record<void>("SetTransformFlags", flags); }
    int GetTransformFlags() override { return record<int>("GetTransformFlags"); }
    void SetHairScale(float scale) override { return record<void>("SetHairScale", scale); }
    float GetHairScale() override { return record<float>("GetHairScale"); }
    void SetPartsScale(float scale) override { return record<void>("SetPartsScale", scale); }
    float GetPartsScale() override { return record<float>("GetPartsScale"); }
    void SetBustScale(float scale) override { return record<void>("SetBustScale", scale); }
    float GetBustScale() override { return record<float>("GetBustScale"); }
    void SetCoord(float x, float y, float time, float easing) override
    {
        return record<void>("SetCoord", x, y, time, easing);
    }
    // Out pointers are recorded as addresses; nothing is written through them.
    void GetCoord(float* x, float* y) override { return record<void>("GetCoord", x, y); }
    void SetScale(float scale, float time, float easing) override
    {
        return record<void>("SetScale", scale, time, easing);
    }
    float GetScale() override { return record<float>("GetScale"); }
    void SetRot(float rot, float time, float easing) override { return record<void>("SetRot", rot, time, easing); }
    float GetRot() override { return record<float>("GetRot"); }
    void SetColor(unsigned rgba, float time, float easing) override
    {
        return record<void>("SetColor", rgba, time, easing);
    }
    unsigned GetColor() override { return record<unsigned>("GetColor"); }
    void SetGrayscale(float rate, float time, float easing) override
    {
        return record<void>("SetGrayscale", rate, time, easing);
    }
    float GetGrayscale() override { return record<float>("GetGrayscale"); }
    void SetScaleNormalized(bool normalized) override { return record<void>("SetScaleNormalized", normalized); }
    bool IsScaleNormalized() override { return record<bool>("IsScaleNormalized"); }
    float GetNamedValue(const char* name) override { return record<float>("GetNamedValue", name); }
    unsigned CountVariables() override { return record<unsigned>("CountVariables"); }
    const char* GetVariableLabel(unsigned i) override { return record<const char*>("GetVariableLabel", i); }
    unsigned CountVariableFrames(unsigned i) override { return record<unsigned>("CountVariableFrames", i); }
    const char* GetVariableFrameLabel(unsigned i, unsigned j) override
    {
        return record<const char*>("GetVariableFrameLabel", i, j);
    }
    float GetVariableFrameValue(unsigned i, unsigned j) override
    {
        return record<float>("GetVariableFrameValue", i, j);
    }
    void AddVariable(const char* label) override { return record<void>("AddVariable", label); }
    void SetVariable(const char* label, float value, float time, float easing) override
    {
        return record<void>("SetVariable", label, value, time, easing);
    }
    float GetVariable(const char* label) override { return record<float>("GetVariable", label); }
    void SetVariableDiff(const char* module, const char* label, float value, float time, float easing) override
    {
        return record<void>("SetVariableDiff", module, label, value, time, easing);
    }
    float GetVariableDiff(const char* module, const char* label) override
    {
        return record<float>("GetVariableDiff", module, label);
    }
    void SetOuterForce(const char* target, float x, float y, float time, float easing) override
    {
        return record<void>("SetOuterForce", target, x, y, time, easing);
    }
    void GetOuterForce(const char* target, float* x, float* y) override
    {
        return record<void>("GetOuterForce", target, x, y);
    }
    void StartWind(float start, float end, float speed, float powerMin, float powerMax) override
    {
        return record<void>("StartWind", start, end, speed, powerMin, powerMax);
    }
    void StopWind() override { return record<void>("StopWind"); }
    unsigned CountMainTimelines() override { return record<unsigned>("CountMainTimelines"); }
    const char* GetMainTimelineLabel(unsigned i) override { return record<const char*>("GetMainTimelineLabel", i); }
    unsigned CountDiffTimelines() override { return record<unsigned>("CountDiffTimelines"); }
    const char* GetDiffTimelineLabel(unsigned i) override { return record<const char*>("GetDiffTimelineLabel", i); }
    unsigned CountPlayingTimelines() override { return record<unsigned>("CountPlayingTimelines"); }
    const char* GetPlayingTimelineLabel(unsigned i) override
    {
        return record<const char*>("GetPlayingTimelineLabel", i);
    }
    int GetPlayingTimelineFlags(unsigned i) override { return record<int>("GetPlayingTimelineFlags", i); }
    bool IsLoopTimeline(const char* label) override { return record<bool>("IsLoopTimeline", label); }
    float GetTimelineTotalFrameCount(const char* label) override
    {
        return record<float>("GetTimelineTotalFrameCount", label);
    }
    void PlayTimeline(const char* label, int flags) override { return record<void>("PlayTimeline", label, flags); }
    bool IsTimelinePlaying(const char* label) override { return record<bool>("IsTimelinePlaying", label); }
    void StopTimeline(const char* label) override { return record<void>("StopTimeline", label); }
    void SetTimelineBlendRatio(const char* label, float ratio, float time, float easing,
                               bool stopWhenBlendDone) override
    {
        return record<void>("SetTimelineBlendRatio", label, ratio, time, easing, stopWhenBlendDone);
    }
    float GetTimelineBlendRatio(const char* label) override
    {
        return record<float>("GetTimelineBlendRatio", label);
    }
    void FadeInTimeline(const char* label, float time, float easing) override
    {
        return record<void>("FadeInTimeline", label, time, easing);
    }
    void FadeOutTimeline(const char* label, float time, float easing) override
    {
        return record<void>("FadeOutTimeline", label, time, easing);
    }
    bool IsAnimating() override { return record<bool>("IsAnimating"); }
    void Skip() override { return record<void>("Skip"); }
    void Pass() override { return record<void>("Pass"); }
    void Step() override { return record<void>("Step"); }
    void CalcLayerFrameInfo(float frames) override { return record<void>("CalcLayerFrameInfo", frames); }
    bool IsModified() override { return record<bool>("IsModified"); }
    bool Render() override { return record<bool>("Render"); }
    void SetStereovisionEnabled(bool enabled) override { return record<void>("SetStereovisionEnabled", enabled); }
    bool IsStereovisionEnabled() override { return record<bool>("IsStereovisionEnabled"); }
    void SetStereovisionVolume(float volume) override { return record<void>("SetStereovisionVolume", volume); }
    float GetStereovisionVolume() override { return record<float>("GetStereovisionVolume"); }
    void SetStereovisionParallaxRatio(float ratio) override
    {
        return record<void>("SetStereovisionParallaxRatio", ratio);
    }
    float GetStereovisionParallaxRatio() override { return record<float>("GetStereovisionParallaxRatio"); }
    void SetStereovisionRenderScreen(int screen) override
    {
        return record<void>("SetStereovisionRenderScreen", screen);
    }
    int GetStereovisionRenderScreen() override { return record<int>("GetStereovisionRenderScreen"); }
    // The arrays are recorded only as their addresses, together with count, and are never read.
    unsigned ReloadTexturesFromObjects(unsigned count, const unsigned char** objects, const unsigned* sizes) override
    {
        return record<unsigned>("ReloadTexturesFromObjects", count, objects, sizes);
    }
    unsigned ReloadTexturesFromObject(const unsigned char* object, unsigned size) override
    {
        return record<unsigned>("ReloadTexturesFromObject", object, size);
    }
    bool HasCharaProfile() override { return record<bool>("HasCharaProfile"); }
    float GetCharaHeight() override { return record<float>("GetCharaHeight"); }
    unsigned CountPixelMarkers() override { return record<unsigned>("CountPixelMarkers"); }
    const char* GetPixelMarkerName(unsigned i) override { return record<const char*>("GetPixelMarkerName", i); }
    float GetPixelMarker(const char* name) override { return record<float>("GetPixelMarker", name); }
    void SetOuterRot(float rot, float time, float easing) override
    {
        return record<void>("SetOuterRot", rot, time, easing);
    }
    float GetOuterRot() override { return record<float>("GetOuterRot"); }
    void StartRecordAPILog() override { return record<void>("StartRecordAPILog"); }
    void StopRecordAPILog() override { return record<void>("StopRecordAPILog"); }
    bool IsRecordingAPILog() override { return record<bool>("IsRecordingAPILog"); }
    void StartReplayAPILog() override { return record<void>("StartReplayAPILog"); }
    void StopReplayAPILog() override { return record<void>("StopReplayAPILog"); }
    bool IsReplayingAPILog() override { return record<bool>("IsReplayingAPILog"); }
    void ClearAPILog() override { return record<void>("ClearAPILog"); }
    const char* GetAPILog() override { return record<const char*>("GetAPILog"); }
    void SetAPILog(const char* text) override { return record<void>("SetAPILog", text); }
    unsigned GetSuitableClearColor() override { return record<unsigned>("GetSuitableClearColor"); }
};

class RecordingDevice : public Recording<IOrvelDevice> {
public:
    const IOrvelDevice::InitParam* GetInitParam() override
    {
        // Answers pointerResult, cast to the InitParam pointer type by result.
        return record<const IOrvelDevice::InitParam*>("GetInitParam");
    }
    void SetMaskMode(int mode) override { return record<void>("SetMaskMode", mode); }
    int GetMaskMode() override { return record<int>("GetMaskMode"); }
    void SetMaskRegionClipping(bool enabled) override { return record<void>("SetMaskRegionClipping", enabled); }
    bool GetMaskRegionClipping() override { return record<bool>("GetMaskRegionClipping"); }
    void CreatePlayerFromObjects(unsigned count, const unsigned char** objects, const unsigned* sizes,
                                 IOrvelPlayer** out) override
    {
        // When throwing is set, record throws here and *out is left as the caller passed it.
        // Otherwise made is written to out, unchanged even when null.
        record<void>("CreatePlayerFromObjects", count, objects, sizes, out);
        *out = made;
    }
    void CreatePlayerFromObject(const unsigned char* object, unsigned size, IOrvelPlayer** out) override
    {
        record<void>("CreatePlayerFromObject", object, size, out);
        *out = made;
    }
    void SetTranslucentEmbedPass(bool enabled) override { return record<void>("SetTranslucentEmbedPass", enabled); }
    bool GetTranslucentEmbedPass() override { return record<bool>("GetTranslucentEmbedPass"); }
    void RecoverContext() override { return record<void>("RecoverContext"); }
    void PreloadShaders() override { return record<void>("PreloadShaders"); }
    // The matrices are recorded as pointers only and are never read.
    void SetModelMatrix(const float* m) override { return record<void>("SetModelMatrix", m); }
    void SetViewMatrix(const float* m) override { return record<void>("SetViewMatrix", m); }
    void SetProjectionMatrix(const float* m) override { return record<void>("SetProjectionMatrix", m); }
    void SetScreenSize(unsigned width, unsigned height) override
    {
        return record<void>("SetScreenSize", width, height);
    }
    void SetRenderTarget(unsigned texture, unsigned framebuffer, unsigned renderbuffer) override
    {
        return record<void>("SetRenderTarget", texture, framebuffer, renderbuffer);
    }
    void SetContextRecoveryMode(int mode) override { return record<void>("SetContextRecoveryMode", mode); }
};

} // namespace orvel_test
