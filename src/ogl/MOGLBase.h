// The OpenGL state object of the library (one instance, gOGLBase): the
// capability probe, every texture, the matrices, screen size and origin,
// viewport, clip and scissor rectangles, render-texture binding, and the mask
// and blend-buffer state that program choice and the sprite renderer read.
#pragma once

#include <GL/glew.h>

#include <boost/container/vector.hpp>
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/MemoryHooks.h"
#include "foundation/Rect.h"
#include "foundation/VectorAllocator.h"
#include "ogl/MOGLShader3DSprite2.h"
#include "ogl/WindowRect.h"

class MOGLTexture;

enum : int {
    MASK_MODE_STENCIL = 0,
    MASK_MODE_ALPHA_BUFFER = 1,
};

enum : int {
    MASK_STATE_NONE = 0,
    MASK_STATE_BEGUN = 1,
    MASK_STATE_INNER = 2,
    MASK_STATE_INNER_NEXT = 3,
    MASK_STATE_OUTER = 4,
    MASK_STATE_APPLY = 5,
    MASK_STATE_STENCIL_BUILD = 6,
    MASK_STATE_STENCIL_APPLY = 7,
};

// What the context accepts. Probed at construction; a test may replace it
// (MOGLBase::SetCapabilities) to reach the branches of a GPU it does not have.
struct MOGLCapabilities {
    bool pvrtc;
    bool etc;
    bool dxt1;
    bool dxt3;
    bool dxt5;
    bool bptc;
    bool astc;
    bool legacyFormats;   // GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_ALPHA textures (not in a core profile)
    bool textureSwizzle;  // GL_TEXTURE_SWIZZLE_RGBA (3.3, or the extension)
    int maxTextureSize;   // GL_MAX_TEXTURE_SIZE
};

class MOGLBase : public HookAllocated {
public:
    // Largest CPU image of one texture: its byte count must fit the 32-bit
    // sizes of the target whatever the archive claims.
    static constexpr std::int64_t MAX_IMAGE_BYTES = 0x40000000;

    MOGLBase();
    ~MOGLBase();
    MOGLBase(const MOGLBase&) = delete;
    MOGLBase& operator=(const MOGLBase&) = delete;

    // Sets capability flags from one extension name (a match only ever sets).
    void ProbeExtension(const char* name);
    MOGLCapabilities GetCapabilities() const;
    void SetCapabilities(const MOGLCapabilities& caps);
    bool SupportPVRTC() const { return mSupportPVRTC; }
    bool SupportETC() const { return mSupportETC; }
    bool SupportDXT1() const { return mSupportDXT1; }
    bool SupportDXT3() const { return mSupportDXT3; }
    bool SupportDXT5() const { return mSupportDXT5; }
    bool SupportBPTC() const { return mSupportBPTC; }
    bool SupportASTC() const { return mSupportASTC; }

    // Matrices. InitMatrices leaves them as they are while the screen has no
    // size (the projection would divide by zero).
    void InitMatrices();
    void UpdateMVP();
    const Mat4f& GetMVP() const { return mMVP; }
    void SetModelMatrix(const Mat4f& m) { mModel = m; }
    void SetViewMatrix(const Mat4f& m) { mView = m; }
    void SetProjectionMatrix(const Mat4f& m) { mProjection = m; }
    const Mat4f& GetModelMatrix() const { return mModel; }
    const Mat4f& GetViewMatrix() const { return mView; }
    const Mat4f& GetProjectionMatrix() const { return mProjection; }

    void SetScreenSize(unsigned width, unsigned height);
    void SetScreenOrigin(int x, int y);
    unsigned GetScreenWidth() const;
    unsigned GetScreenHeight() const;
    int GetScreenX() const { return mScreenX; }
    int GetScreenY() const { return mScreenY; }

    void SetViewportRect(const Rect& r);
    const Rect& GetViewportRect() const { return mViewportRect; }
    Rect GetScreenBounds() const;
    Rect ProjectRect(const Rect& r) const;

    // Held within the host's scissor box (SetHostScissor) while the library
    // draws into the host's framebuffer.
    void SetClipRect(const Rect& clip);
    void SetScissorTest(bool on);
    Rect GetScissorRect() const { return mScissorRect; }

    // A render texture as the draw target; null returns to the frame's saved
    // draw and read framebuffers and renderbuffer.
    GLenum SetRenderTexture(MOGLTexture* tex);
    void SetSavedBindings(GLuint drawFramebuffer, GLuint readFramebuffer, GLuint renderbuffer);
    // The host's scissor box (x, y, width, height) for the frame, when its
    // scissor test is on.
    void SetHostScissor(bool on, const int box[4]);

    void SetAlphaTest(int func, int ref);
    int GetAlphaTestFunc() const { return mAlphaTestFunc; }
    int GetAlphaTestRef() const { return mAlphaTestRef; }

    void SetAlphaMulAddEnabled(bool enabled) { mAlphaMulAddEnabled = enabled; }
    void SetAlphaMulAdd(float mul, float add);
    bool IsAlphaMulAddEnabled() const { return mAlphaMulAddEnabled; }
    float GetAlphaMul() const { return mAlphaMul; }
    float GetAlphaAdd() const { return mAlphaAdd; }

    // Clear colour components 0..255, and the clear of the bound framebuffer.
    void SetClearColor(int r, int g, int b, int a);
    void Wipe();

    // Textures.
    MOGLTexture* CreateTexture(int width, int height, int channels, bool opaque, bool renderTarget,
                               bool luminance, bool packed16, bool alpha4444, bool bgra);
    MOGLTexture* CreateCompressedTexture(int width, int height, GLenum internalFormat, int imageBytes,
                                         bool sideBySideAlpha);
    bool ReleaseTexture(MOGLTexture* tex);
    void InvalidateTextures();
    void SetKeepPixels(bool keep) { mKeepPixels = keep; }
    bool GetKeepPixels() const { return mKeepPixels; }
    std::int64_t GetTextureBytes() const { return mTextureBytes; }
    std::size_t GetTextureCount() const { return mTextures.size(); }

    // Masks. The mode the host asks for is held to the two that exist; the
    // stencil mode becomes the alpha-buffer mode while the frame's framebuffer
    // has no stencil buffer (SetStencilAvailable, at the start of a frame).
    void SetMaskMode(int mode);
    void SetStencilAvailable(bool available);
    void BeginCreateMask(int ref);
    void PrepareInnerMask(int ref);
    void PrepareOuterMask(int ref);
    void EndCreateMask(int ref);
    void ClearMask();
    void TouchAlphaMaskBuffer();

    // The blend buffer: the screen region under a blend-buffer draw.
    void SetBlendBounds(const Rect& r) { mBlendBounds = r; }
    bool TouchBlendBuffer(int width, int height);
    bool CaptureBlendRegion(int blendWord, float blendParam);
    // False when nothing could be read: no buffer, or a frame that writes
    // no colour buffer.
    bool CaptureBlendBuffer(const Rect& r);

    // The program number and blend number of a batch.
    void SelectProgram(MOGLTexture* tex, int drawFlags, int blendWord, float blendParam, int filterType,
                       int& programNo, int& blendNo);
    void SelectBlendBufferProgram(MOGLTexture* tex, int drawFlags, int blendWord, float blendParam,
                                  int filterType, int& programNo, int& blendNo);

    // Mask and blend-buffer state, as the sprite renderer reads it.
    int GetMaskMode() const { return mMaskMode; }
    int GetMaskState() const { return mMaskState; }
    MOGLTexture* GetAlphaMaskBuffer(int i) const { return i == 0 || i == 1 ? mAlphaMaskBuffer[i] : nullptr; }
    float GetMaskSavedScreenWidth() const { return mMaskSavedScreenWidth; }
    float GetMaskSavedScreenHeight() const { return mMaskSavedScreenHeight; }
    MOGLTexture* GetBlendBuffer() const { return mBlendBuffer; }
    const Rect& GetBlendBounds() const { return mBlendBounds; }
    const Rect& GetCaptureRect() const { return mCaptureRect; }

    MOGLShader3DSprite2& GetSprite() { return mSprite; }

private:
    typedef boost::container::vector<MOGLTexture*, VectorAllocator<MOGLTexture*>> TextureList;

    bool CheckTextureSize(int width, int height, std::int64_t bytes) const;
    // Draws the next mask items into alpha-mask buffer 0, cleared to the
    // grey level (0 hides, 1 shows); caller names the operation in messages.
    void RenderIntoMaskBuffer(float level, const char* caller);
    void RestoreMaskScreen();
    // The stencil buffer cleared within the viewport and the scissor box:
    // a clear follows the scissor test alone, and the host's values beyond
    // what the frame may draw must stay.
    void ClearStencilWhereDrawn();
    void UpdateMaskMode();
    // The program (and blend) of an item drawn into a mask being built;
    // false when no mask is being built.
    bool SelectMaskItemProgram(int& programNo, int& blendNo) const;
    MOGLTexture* AddTexture(MOGLTexture* tex);
    void DestroyTexture(MOGLTexture* tex);

    bool mSupportPVRTC = false;
    bool mSupportETC = false;
    bool mSupportDXT1 = false;
    bool mSupportDXT3 = false;
    bool mSupportDXT5 = false;
    bool mSupportBPTC = false;
    bool mSupportASTC = false;
    bool mLegacyFormats = true;
    bool mTextureSwizzle = false;
    int mMaxTextureSize = 0;

    MOGLShader3DSprite2 mSprite;
    TextureList mTextures;
    // 64 bits: the sum of many large images must not wrap.
    std::int64_t mTextureBytes = 0;
    bool mKeepPixels = false;
    int mAlphaTestFunc = GL_GREATER;
    int mAlphaTestRef = 0;
    float mScreenWidth = 0.0f;
    float mScreenHeight = 0.0f;
    int mScreenX = 0;
    int mScreenY = 0;
    bool mAlphaMulAddEnabled = false;
    float mAlphaMul = 1.0f;
    float mAlphaAdd = 0.0f;
    Rect mViewportRect = Rect(0.0f, 0.0f, 0.0f, 0.0f);
    Rect mScissorRect = Rect(0.0f, 0.0f, 0.0f, 0.0f);
    Mat4f mMVP;
    Mat4f mProjection;
    Mat4f mView;
    Mat4f mModel;
    int mClearColor[4] = {0, 0, 0, 0};

    int mRequestedMaskMode = MASK_MODE_STENCIL;
    int mMaskMode = MASK_MODE_STENCIL;
    int mMaskState = MASK_STATE_NONE;
    MOGLTexture* mAlphaMaskBuffer[2] = {nullptr, nullptr};
    int mAlphaMaskSize[2] = {0, 0};
    Rect mMaskSavedClipRect = Rect(0.0f, 0.0f, 0.0f, 0.0f);
    int mMaskSavedViewport[4] = {0, 0, 0, 0};
    float mMaskSavedScreenWidth = 0.0f;
    float mMaskSavedScreenHeight = 0.0f;
    float mMaskSavedScreenX = 0.0f;
    float mMaskSavedScreenY = 0.0f;
    bool mStencilAvailable = true;
    bool mStencilLevelsReported = false;
    bool mMaskTargetMissing = false;
    // Set while the items of an alpha mask go into a mask buffer, where the
    // host's scissor box means nothing.
    bool mInMaskBuffer = false;
    bool mHostScissorOn = false;
    WindowBox mHostScissorBox = {0, 0, 0, 0};
    GLuint mSavedDrawFramebuffer = 0;
    GLuint mSavedReadFramebuffer = 0;
    GLuint mSavedRenderbuffer = 0;
    Rect mBlendBounds = Rect(0.0f, 0.0f, 0.0f, 0.0f);
    int mBlendBufferSize[2] = {0, 0};
    MOGLTexture* mBlendBuffer = nullptr;
    Rect mCaptureRect = Rect(0.0f, 0.0f, 0.0f, 0.0f);
};

// The one state object, from MMotionDevice::Initialize to its Finalize.
extern MOGLBase* gOGLBase;
