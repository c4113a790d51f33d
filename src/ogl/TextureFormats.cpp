/*
 * Maps a texture's flags to the GL formats of its upload and storage, maps the legacy luminance
 * and alpha formats to red/green storage read through a swizzle, and turns integer filter and wrap
 * selectors into GL sampler values. The functions share no state.
 */
#include "ogl/TextureFormats.h"

TextureFormat textureFormatFor(int channels, bool renderTarget, bool luminance, bool packed16, bool alpha4444,
                               bool bgra)
{
    // bgra changes only the upload format of 8-bit images and of 4444 and 5551 ones; the internal
    // format stays RGB or RGBA.
    const GLenum rgb = bgra ? GL_BGR : GL_RGB;
    const GLenum rgba = bgra ? GL_BGRA : GL_RGBA;
    const GLenum type16 = alpha4444 ? GL_UNSIGNED_SHORT_4_4_4_4 : GL_UNSIGNED_SHORT_5_5_5_1;
    // Ordinary textures leave targetFormat 0.
    if (!renderTarget) {
        // Luminance takes precedence over packed16 and bgra; any channels value other than 0 and 1
        // gives a one-byte alpha texture.
        if (luminance) {
            if (channels == 0)
                return {1, GL_LUMINANCE, GL_LUMINANCE, 0, GL_UNSIGNED_BYTE};
            if (channels == 1)
                return {2, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, 0, GL_UNSIGNED_BYTE};
            return {1, GL_ALPHA, GL_ALPHA, 0, GL_UNSIGNED_BYTE};
        }
        if (packed16) {
            // 5-6-5 takes a three-component format only; its bit order is fixed.
            if (channels == 0)
                return {2, GL_RGB, GL_RGB, 0, GL_UNSIGNED_SHORT_5_6_5};
            return {2, GL_RGBA, rgba, 0, type16};
        }
        if (channels == 0)
            return {3, GL_RGB, rgb, 0, GL_UNSIGNED_BYTE};
        return {4, GL_RGBA, rgba, 0, GL_UNSIGNED_BYTE};
    }
    // Render targets ignore luminance: the upload field holds a sized format and targetFormat the
    // base format. With alpha4444, channels 0 still gets four-channel RGBA4.
    if (packed16) {
        if (channels == 0) {
            if (alpha4444)
                return {2, GL_RGBA, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
            return {2, GL_RGB, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        }
        return {2, GL_RGBA, alpha4444 ? GLenum(GL_RGBA4) : GLenum(GL_RGB5_A1), GL_RGBA, type16};
    }
    if (channels == 0)
        return {3, GL_RGB, rgb, GL_RGB, GL_UNSIGNED_BYTE};
    return {4, GL_RGBA, rgba, GL_RGBA, GL_UNSIGNED_BYTE};
}

bool swizzledFormatFor(GLenum legacyFormat, SwizzledFormat& out)
{
    switch (legacyFormat) {
    // Luminance is copied into red, green and blue with alpha forced to one; alpha-only reads red
    // as alpha over black.
    case GL_LUMINANCE:
        out = {GL_R8, GL_RED, {GL_RED, GL_RED, GL_RED, GL_ONE}};
        return true;
    case GL_LUMINANCE_ALPHA:
        out = {GL_RG8, GL_RG, {GL_RED, GL_RED, GL_RED, GL_GREEN}};
        return true;
    case GL_ALPHA:
        out = {GL_R8, GL_RED, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}};
        return true;
    default:
        return false;
    }
}

GLenum filterForSelector(int selector)
{
    switch (selector) {
    // The odd selectors are the linear ones, so each mip-map filter drops to its level-0 filter.
    case 1:  // GL_LINEAR
    case 3:  // GL_LINEAR_MIPMAP_NEAREST
    case 5:  // GL_LINEAR_MIPMAP_LINEAR
        return GL_LINEAR;
    default:  // 0 GL_NEAREST, 2 GL_NEAREST_MIPMAP_NEAREST, 4 GL_NEAREST_MIPMAP_LINEAR
        return GL_NEAREST;
    }
}

GLenum wrapForSelector(int selector)
{
    switch (selector) {
    case 1:
        return GL_REPEAT;
    case 2:
        return GL_MIRRORED_REPEAT;
    default:
        return GL_CLAMP_TO_EDGE;
    }
}
