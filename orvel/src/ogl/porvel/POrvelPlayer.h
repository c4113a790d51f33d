// The library's player: one character as the host sees it. It owns its
// character player and shares, by reference count, the device, the archive
// registry with its textures, the renderer and the opened archives with its
// clones. Allocated through the allocation table.
#pragma once

#include <vector>

#include "foundation/MemoryHooks.h"
#include "orvel.h"
#include "ogl/porvel/RefCount.h"
#include "ogl/porvel/msvc/MsvcFace.h"

class AKVDObject;
class AMotionRenderer;
class AMotionResource;
class AOrvelPlayer;
class POrvelDevice;

// HookAllocated is the second base, next to the exported interface. A player is only ever deleted
// through its own Release.
class POrvelPlayer : public IOrvelPlayer, public HookAllocated {
public:
    // count >= 1 archives; the first is the character archive. When a part
    // could not be made IsComplete answers false and the caller releases the
    // player, which gives back what was acquired.
    POrvelPlayer(POrvelDevice* device, unsigned count, const unsigned char** objects, const unsigned* sizes);
    // A clone: shares everything by reference, with a copy of the character
    // player (IsComplete false when that copy could not be made).
    POrvelPlayer(const POrvelPlayer& source);
    // Assignment is refused. State moves between players only through AssignState, which hands
    // over character-player state and none of the shared objects.
    POrvelPlayer& operator=(const POrvelPlayer&) = delete;

    // True once the character player exists, the last step of either constructor. Every earlier
    // failure leaves mCharaPlayer null. Most methods dereference it without a check, so only a
    // complete player may reach the host.
    bool IsComplete() const { return mCharaPlayer != nullptr; }

    // Each player and each clone counts its own references. When Release reaches zero it deletes
    // the player, and that gives back its share of the device, resource, renderer and archives.
    int AddRef() override;
    int Release() override;
    int GetRefCount() override;
    // Gives null when the copy of the character player can't be made; otherwise the host owns one
    // reference to the clone.
    IOrvelPlayer* Clone() override;
    // The source must be a live player of this library and not this one; otherwise the call does
    // nothing.
    void AssignState(IOrvelPlayer* source) override;
    unsigned Show() override;
    unsigned Hide() override;
    bool IsHidden() override;
    void SetTextureFilter(bool enabled) override;
    bool GetTextureFilter() override;
    unsigned SetMeshDivisionRatio(float ratio) override;
    float GetMeshDivisionRatio() override;
    void SetQueuing(bool queuing) override;
    bool IsQueuing() override;
    void SetTransformFlags(int flags) override;
    int GetTransformFlags() override;
    void SetHairScale(float scale) override;
    float GetHairScale() override;
    void SetPartsScale(float scale) override;
    float GetPartsScale() override;
    void SetBustScale(float scale) override;
    float GetBustScale() override;
    void SetCoord(float x, float y, float time, float easing) override;
    void GetCoord(float* x, float* y) override;
    void SetScale(float scale, float time, float easing) override;
    float GetScale() override;
    void SetRot(float rot, float time, float easing) override;
    float GetRot() override;
    void SetColor(unsigned rgba, float time, float easing) override;
    unsigned GetColor() override;
    void SetGrayscale(float rate, float time, float easing) override;
    float GetGrayscale() override;
    void SetScaleNormalized(bool normalized) override;
    bool IsScaleNormalized() override;
    // Reads a few transform and colour values by name; an unknown name gives 0.
    float GetNamedValue(const char* name) override;
    unsigned CountVariables() override;
    const char* GetVariableLabel(unsigned i) override;
    unsigned CountVariableFrames(unsigned i) override;
    const char* GetVariableFrameLabel(unsigned i, unsigned j) override;
    float GetVariableFrameValue(unsigned i, unsigned j) override;
    void AddVariable(const char* label) override;
    void SetVariable(const char* label, float value, float time, float easing) override;
    float GetVariable(const char* label) override;
    void SetVariableDiff(const char* module, const char* label, float value, float time, float easing) override;
    float GetVariableDiff(const char* module, const char* label) override;
    void SetOuterForce(const char* target, float x, float y, float time, float easing) override;
    void GetOuterForce(const char* target, float* x, float* y) override;
    void StartWind(float start, float end, float speed, float powerMin, float powerMax) override;
    void StopWind() override;
    unsigned CountMainTimelines() override;
    const char* GetMainTimelineLabel(unsigned i) override;
    unsigned CountDiffTimelines() override;
    const char* GetDiffTimelineLabel(unsigned i) override;
    unsigned CountPlayingTimelines() override;
    const char* GetPlayingTimelineLabel(unsigned i) override;
    int GetPlayingTimelineFlags(unsigned i) override;
    bool IsLoopTimeline(const char* label) override;
    float GetTimelineTotalFrameCount(const char* label) override;
    void PlayTimeline(const char* label, int flags) override;
    bool IsTimelinePlaying(const char* label) override;
    void StopTimeline(const char* label) override;
    void SetTimelineBlendRatio(const char* label, float ratio, float time, float easing, bool stopWhenBlendDone) override;
    float GetTimelineBlendRatio(const char* label) override;
    void FadeInTimeline(const char* label, float time, float easing) override;
    void FadeOutTimeline(const char* label, float time, float easing) override;
    bool IsAnimating() override;
    void Skip() override;
    void Pass() override;
    void Step() override;
    void CalcLayerFrameInfo(float frames) override;
    bool IsModified() override;
    // Draws the character, then runs the shared renderer.
    bool Render() override;
    void SetStereovisionEnabled(bool enabled) override;
    bool IsStereovisionEnabled() override;
    void SetStereovisionVolume(float volume) override;
    float GetStereovisionVolume() override;
    void SetStereovisionParallaxRatio(float ratio) override;
    float GetStereovisionParallaxRatio() override;
    void SetStereovisionRenderScreen(int screen) override;
    int GetStereovisionRenderScreen() override;
    // Returns count as given, not the number of archives actually reloaded.
    unsigned ReloadTexturesFromObjects(unsigned count, const unsigned char** objects, const unsigned* sizes) override;
    unsigned ReloadTexturesFromObject(const unsigned char* object, unsigned size) override;
    bool HasCharaProfile() override;
    float GetCharaHeight() override;
    unsigned CountPixelMarkers() override;
    const char* GetPixelMarkerName(unsigned i) override;
    float GetPixelMarker(const char* name) override;
    void SetOuterRot(float rot, float time, float easing) override;
    float GetOuterRot() override;
    void StartRecordAPILog() override;
    void StopRecordAPILog() override;
    bool IsRecordingAPILog() override;
    void StartReplayAPILog() override;
    void StopReplayAPILog() override;
    bool IsReplayingAPILog() override;
    void ClearAPILog() override;
    const char* GetAPILog() override;
    void SetAPILog(const char* text) override;
    unsigned GetSuitableClearColor() override;

private:
    // Private, so only Release deletes a player, once the last reference is gone.
    ~POrvelPlayer() override;

    // Default-constructed in both constructors, so a clone never inherits the source's count.
    RefCount mRefCount;
    // Referenced from the start of construction to the end of destruction. Set from the device
    // that made the player.
    POrvelDevice* mDevice;
    // Shared with clones, with one reference held per player. It stays null only when construction
    // stopped before making it.
    AMotionResource* mResource = nullptr;
    // Shared with clones like mResource and released in the destructor when it is set.
    AMotionRenderer* mRenderer = nullptr;
    // Owned by this player alone and deleted in the destructor; each clone holds its own copy.
    AOrvelPlayer* mCharaPlayer = nullptr;
    // Kept in the order of the objects the player was made from, with index 0 the character
    // archive. Each entry holds one reference for this player.
    std::vector<AKVDObject*> mArchives;
    // What a host built by MSVC holds of this player.
    MsvcFaceHolder mMsvcFace{this};
};
