// The library's device: installs the host's allocation functions, holds one
// reference on the OpenGL back end (the MMotionDevice singleton), forwards
// the rendering settings every player draws with and makes the players.
// Objects come from the ordinary heap, never from the allocation table.
#pragma once

#include "orvel.h"
#include "ogl/porvel/RefCount.h"
#include "ogl/porvel/msvc/MsvcFace.h"

class MMotionDevice;

class POrvelDevice : public IOrvelDevice {
public:
    explicit POrvelDevice(const InitParam& param);
    ~POrvelDevice() override;

    int AddRef() override;
    int Release() override;
    int GetRefCount() override;
    const InitParam* GetInitParam() override;

    void SetMaskMode(int mode) override;
    int GetMaskMode() override;
    void SetMaskRegionClipping(bool enabled) override;
    bool GetMaskRegionClipping() override;

    void CreatePlayerFromObjects(unsigned count, const unsigned char** objects, const unsigned* sizes,
                                 IOrvelPlayer** out) override;
    void CreatePlayerFromObject(const unsigned char* object, unsigned size, IOrvelPlayer** out) override;

    void SetTranslucentEmbedPass(bool enabled) override;
    bool GetTranslucentEmbedPass() override;
    void RecoverContext() override;
    void PreloadShaders() override;
    void SetModelMatrix(const float* m) override;
    void SetViewMatrix(const float* m) override;
    void SetProjectionMatrix(const float* m) override;
    void SetScreenSize(unsigned width, unsigned height) override;
    void SetRenderTarget(unsigned texture, unsigned framebuffer, unsigned renderbuffer) override;
    void SetContextRecoveryMode(int mode) override;

    // Not part of the exported interface: the drawing surface at an origin
    // inside the framebuffer.
    virtual void SetScreenSizeAndOrigin(unsigned width, unsigned height, int x, int y);

    // The back end's device singleton; null only when the back end could not
    // be made (OrvelCreate then gives the host no device).
    MMotionDevice* GetMotionDevice() const { return mMotionDevice; }

private:
    POrvelDevice(const POrvelDevice&) = delete;
    POrvelDevice& operator=(const POrvelDevice&) = delete;

    // A new player (count 1) from checked arguments, or null.
    IOrvelPlayer* NewPlayer(unsigned count, const unsigned char** objects, const unsigned* sizes);

    RefCount mRefCount;
    MMotionDevice* mMotionDevice;
    InitParam mInitParam;
    // What a host built by MSVC holds of this device.
    MsvcFaceHolder mMsvcFace{this};
};
