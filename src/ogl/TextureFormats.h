// The GL formats of the library's textures, and the sampler tables that the
// texture selectors index. Pure functions: no GL call.
#pragma once

#include <GL/glew.h>

struct TextureFormat {
    int bytesPerPixel;
    GLenum internalFormat;  // never GL_BGRA, which is no internal format
    GLenum uploadFormat;    // for a render target a sized format that is only reported
    GLenum targetFormat;    // render targets: the format of their storage
    GLenum pixelType;
};

// The format of an uncompressed texture (MOGLBase::CreateTexture's flags).
// Luminance (ordinary textures only): channels 0 luminance, 1 luminance and
// alpha, 2 alpha. bgra swaps red and blue in the CPU image.
TextureFormat textureFormatFor(int channels, bool renderTarget, bool luminance, bool packed16, bool alpha4444,
                               bool bgra);

// Where GL_LUMINANCE, GL_LUMINANCE_ALPHA and GL_ALPHA are not accepted (a core
// profile), the same texels as one- or two-channel red/green storage read
// through a swizzle. False for any other format.
struct SwizzledFormat {
    GLenum internalFormat;
    GLenum uploadFormat;
    GLint swizzle[4];
};
bool swizzledFormatFor(GLenum legacyFormat, SwizzledFormat& out);

// The filter of a selector (0 nearest, 1 linear, 2..5 the mip-map filters).
// Only level 0 is ever uploaded, so a mip-map filter would leave the texture
// incomplete: each samples as its level-0 equivalent. Unknown selectors are
// nearest.
GLenum filterForSelector(int selector);
// 0 clamp to edge, 1 repeat, 2 mirrored repeat; unknown selectors clamp.
GLenum wrapForSelector(int selector);
