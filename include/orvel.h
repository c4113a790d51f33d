/* The library's exported interface. Valid C++11: hosts include it as is.
 *
 * It includes nothing, so it carries no standard-library type across the
 * library's boundary. The virtual operations are the ABI: their order is
 * fixed (scripts/vtable-slots.txt, checked by scripts/check-public-header),
 * no name is overloaded (MSVC would group overloads in its table), and the
 * interfaces have no data. */
#ifndef ORVEL_H
#define ORVEL_H

#if defined(_WIN32)
#  if defined(ORVEL_BUILDING_LIBRARY)
#    define ORVEL_API __declspec(dllexport)
#  else
#    define ORVEL_API __declspec(dllimport)
#  endif
/* Free functions and callbacks keep the C calling convention even in hosts
 * built with another default (/Gz, /Gr, -mrtd). */
#  define ORVEL_CALL __cdecl
#else
#  define ORVEL_API __attribute__((visibility("default")))
#  define ORVEL_CALL
#endif

/* The convention of a callback type that is part of an exported function's
 * name. g++ for MinGW puts an explicit __cdecl into the mangled name, clang
 * for MinGW does not: there it stays the default (cdecl), so that both find
 * the same symbol. MSVC's names always carry the convention. */
#if defined(_MSC_VER)
#  define ORVEL_CALLBACK __cdecl
#else
#  define ORVEL_CALLBACK
#endif

#if defined(__GNUC__) && !defined(_WIN32)
#  define ORVEL_PRINTF_LIKE(fmt, args) __attribute__((__format__(__printf__, fmt, args)))
#else
#  define ORVEL_PRINTF_LIKE(fmt, args)
#endif

class IOrvelPlayer;

/* The one device: the host's allocation functions, the OpenGL back end and
 * the settings every player draws with. Reference-counted; each player holds
 * a reference, so the device lives until the host and every player have
 * released it. */
class ORVEL_API IOrvelDevice {
public:
    /* What OrvelCreate is given. The pair replaces the library's heap only
     * when both are set; otherwise the C runtime's heap serves. */
    struct InitParam {
        void* (ORVEL_CALL* allocFunc)(unsigned size);
        void (ORVEL_CALL* freeFunc)(void* block);
    };

    IOrvelDevice();
    IOrvelDevice(const IOrvelDevice& other);
    IOrvelDevice& operator=(const IOrvelDevice& other);
    virtual ~IOrvelDevice();

    /* Counts start at 1; Release destroys the device when it drops to 0.
     * Both return the new count. */
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    virtual int GetRefCount() = 0;
    virtual const InitParam* GetInitParam() = 0;

    virtual void SetMaskMode(int mode) = 0;
    virtual int GetMaskMode() = 0;
    virtual void SetMaskRegionClipping(bool enabled) = 0;
    virtual bool GetMaskRegionClipping() = 0;

    /* A new player (count 1) in *out from count archive images, the first
     * the character archive; *out is null when it cannot be made. The images
     * are not changed, but the player reads pixels from them: they must stay
     * alive as long as the player and its clones. */
    virtual void CreatePlayerFromObjects(unsigned count, const unsigned char** objects,
                                         const unsigned* sizes, IOrvelPlayer** out) = 0;
    virtual void CreatePlayerFromObject(const unsigned char* object, unsigned size,
                                        IOrvelPlayer** out) = 0;

    virtual void SetTranslucentEmbedPass(bool enabled) = 0;
    virtual bool GetTranslucentEmbedPass() = 0;
    virtual void RecoverContext() = 0;
    virtual void PreloadShaders() = 0;
    /* Each matrix is 16 floats, column by column. */
    virtual void SetModelMatrix(const float* m) = 0;
    virtual void SetViewMatrix(const float* m) = 0;
    virtual void SetProjectionMatrix(const float* m) = 0;
    virtual void SetScreenSize(unsigned width, unsigned height) = 0;
    virtual void SetRenderTarget(unsigned texture, unsigned framebuffer, unsigned renderbuffer) = 0;
    virtual void SetContextRecoveryMode(int mode) = 0;
};

/* One character. Reference-counted like the device; a clone shares the
 * device, the archives and their textures, and has its own state. */
class ORVEL_API IOrvelPlayer {
public:
    IOrvelPlayer();
    IOrvelPlayer(const IOrvelPlayer& other);
    IOrvelPlayer& operator=(const IOrvelPlayer& other);
    virtual ~IOrvelPlayer();

    virtual int AddRef() = 0;
    virtual int Release() = 0;
    virtual int GetRefCount() = 0;
    /* A new player (count 1) with a copy of this one's state, or null. */
    virtual IOrvelPlayer* Clone() = 0;
    /* source must be another player made by this library. */
    virtual void AssignState(IOrvelPlayer* source) = 0;

    virtual unsigned Show() = 0;
    virtual unsigned Hide() = 0;
    virtual bool IsHidden() = 0;
    virtual void SetTextureFilter(bool enabled) = 0;
    virtual bool GetTextureFilter() = 0;
    virtual unsigned SetMeshDivisionRatio(float ratio) = 0;
    virtual float GetMeshDivisionRatio() = 0;
    virtual void SetQueuing(bool queuing) = 0;
    virtual bool IsQueuing() = 0;
    virtual void SetTransformFlags(int flags) = 0;
    virtual int GetTransformFlags() = 0;
    virtual void SetHairScale(float scale) = 0;
    virtual float GetHairScale() = 0;
    virtual void SetPartsScale(float scale) = 0;
    virtual float GetPartsScale() = 0;
    virtual void SetBustScale(float scale) = 0;
    virtual float GetBustScale() = 0;

    /* Placement and tint, eased over time frames. Colours are 0xRRGGBBAA. */
    virtual void SetCoord(float x, float y, float time, float easing) = 0;
    virtual void GetCoord(float* x, float* y) = 0;
    virtual void SetScale(float scale, float time, float easing) = 0;
    virtual float GetScale() = 0;
    virtual void SetRot(float rot, float time, float easing) = 0;
    virtual float GetRot() = 0;
    virtual void SetColor(unsigned rgba, float time, float easing) = 0;
    virtual unsigned GetColor() = 0;
    virtual void SetGrayscale(float rate, float time, float easing) = 0;
    virtual float GetGrayscale() = 0;
    virtual void SetScaleNormalized(bool normalized) = 0;
    virtual bool IsScaleNormalized() = 0;
    /* "coordX", "coordY", "scale", "rot", "colorR", "colorG"; others give 0. */
    virtual float GetNamedValue(const char* name) = 0;

    virtual unsigned CountVariables() = 0;
    virtual const char* GetVariableLabel(unsigned i) = 0;
    virtual unsigned CountVariableFrames(unsigned i) = 0;
    virtual const char* GetVariableFrameLabel(unsigned i, unsigned j) = 0;
    virtual float GetVariableFrameValue(unsigned i, unsigned j) = 0;
    virtual void AddVariable(const char* label) = 0;
    virtual void SetVariable(const char* label, float value, float time, float easing) = 0;
    virtual float GetVariable(const char* label) = 0;
    virtual void SetVariableDiff(const char* module, const char* label, float value, float time,
                                 float easing) = 0;
    virtual float GetVariableDiff(const char* module, const char* label) = 0;
    virtual void SetOuterForce(const char* target, float x, float y, float time, float easing) = 0;
    virtual void GetOuterForce(const char* target, float* x, float* y) = 0;
    virtual void StartWind(float start, float end, float speed, float powerMin, float powerMax) = 0;
    virtual void StopWind() = 0;

    virtual unsigned CountMainTimelines() = 0;
    virtual const char* GetMainTimelineLabel(unsigned i) = 0;
    virtual unsigned CountDiffTimelines() = 0;
    virtual const char* GetDiffTimelineLabel(unsigned i) = 0;
    virtual unsigned CountPlayingTimelines() = 0;
    virtual const char* GetPlayingTimelineLabel(unsigned i) = 0;
    virtual int GetPlayingTimelineFlags(unsigned i) = 0;
    virtual bool IsLoopTimeline(const char* label) = 0;
    virtual float GetTimelineTotalFrameCount(const char* label) = 0;
    virtual void PlayTimeline(const char* label, int flags) = 0;
    virtual bool IsTimelinePlaying(const char* label) = 0;
    virtual void StopTimeline(const char* label) = 0;
    virtual void SetTimelineBlendRatio(const char* label, float ratio, float time, float easing,
                                       bool stopWhenBlendDone) = 0;
    virtual float GetTimelineBlendRatio(const char* label) = 0;
    virtual void FadeInTimeline(const char* label, float time, float easing) = 0;
    virtual void FadeOutTimeline(const char* label, float time, float easing) = 0;

    virtual bool IsAnimating() = 0;
    virtual void Skip() = 0;
    virtual void Pass() = 0;
    virtual void Step() = 0;
    /* Once per host frame, then Render into the current OpenGL context. */
    virtual void CalcLayerFrameInfo(float frames) = 0;
    virtual bool IsModified() = 0;
    /* True when the frame was skipped, false after drawing. */
    virtual bool Render() = 0;

    virtual void SetStereovisionEnabled(bool enabled) = 0;
    virtual bool IsStereovisionEnabled() = 0;
    virtual void SetStereovisionVolume(float volume) = 0;
    virtual float GetStereovisionVolume() = 0;
    virtual void SetStereovisionParallaxRatio(float ratio) = 0;
    virtual float GetStereovisionParallaxRatio() = 0;
    virtual void SetStereovisionRenderScreen(int screen) = 0;
    virtual int GetStereovisionRenderScreen() = 0;

    /* After a lost OpenGL context: the same images, in the same order, as
     * the player was made from. Returns count. */
    virtual unsigned ReloadTexturesFromObjects(unsigned count, const unsigned char** objects,
                                               const unsigned* sizes) = 0;
    virtual unsigned ReloadTexturesFromObject(const unsigned char* object, unsigned size) = 0;

    virtual bool HasCharaProfile() = 0;
    virtual float GetCharaHeight() = 0;
    virtual unsigned CountPixelMarkers() = 0;
    virtual const char* GetPixelMarkerName(unsigned i) = 0;
    virtual float GetPixelMarker(const char* name) = 0;
    virtual void SetOuterRot(float rot, float time, float easing) = 0;
    virtual float GetOuterRot() = 0;

    /* The operation log: recorded as text, replayed from text. */
    virtual void StartRecordAPILog() = 0;
    virtual void StopRecordAPILog() = 0;
    virtual bool IsRecordingAPILog() = 0;
    virtual void StartReplayAPILog() = 0;
    virtual void StopReplayAPILog() = 0;
    virtual bool IsReplayingAPILog() = 0;
    virtual void ClearAPILog() = 0;
    virtual const char* GetAPILog() = 0;
    virtual void SetAPILog(const char* text) = 0;

    virtual unsigned GetSuitableClearColor() = 0;
};

/* Makes the device (count 1), or null. The host's OpenGL context must be
 * current and GLEW initialised. */
ORVEL_API IOrvelDevice* ORVEL_CALL OrvelCreate(const IOrvelDevice::InitParam& param);

/* Version of the library and the time it was built, as static texts. */
ORVEL_API const char* ORVEL_CALL OrvelGetSDKVersion();
ORVEL_API const char* ORVEL_CALL OrvelGetBuildDateTime();

/* Receives one raw RGBA pixel block inside the caller's archive buffer. */
typedef void (ORVEL_CALLBACK* OrvelFilterTextureCallback)(unsigned char* pixels, unsigned size);

/* True when the image is a character archive this library can open. */
ORVEL_API bool ORVEL_CALL OrvelCheckValidObject(const unsigned char* data, unsigned size);

/* Hands every raw RGBA texture block of the archive to the callback. */
ORVEL_API void ORVEL_CALL OrvelFilterTexture(unsigned char* data, unsigned size,
                                             OrvelFilterTextureCallback callback);

/* Debug text in a built-in 8 x 8 font, drawn into the current OpenGL
 * context. x and y count character cells from the top left of the screen
 * size given to glAsciiInitialize; a cell is 8 x scale pixels. Each returns 0. */
extern "C" {
ORVEL_API int ORVEL_CALL glAsciiInitialize(int screenWidth, int screenHeight);
ORVEL_API int ORVEL_CALL glAsciiFinalize();
ORVEL_API int ORVEL_CALL glAsciiPutString(float x, float y, float scale, const char* text);
ORVEL_API int ORVEL_CALL glAsciiPrintf(float x, float y, float scale, const char* format, ...)
    ORVEL_PRINTF_LIKE(4, 5);
}

#endif
