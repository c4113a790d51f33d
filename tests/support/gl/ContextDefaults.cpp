/*
 * Resets the current context to OpenGL's initial values so that tests sharing one context start
 * alike. RestoreContextDefaults turns off the capabilities in kOffCapabilities and puts back the
 * fixed values for masks, tests, blending and clearing. It unbinds the program, vertex array,
 * buffers, framebuffer, renderbuffer and the textures and samplers of the first units, and resets
 * pixel store. The legacy state is reset only when the context reports a compatibility profile.
 * Last, it drains pending errors so that rejected calls leave nothing for the next test.
 */
#include "support/gl/ContextDefaults.h"

#include "support/gl/HeadlessGl.h"

namespace orvel_test {

namespace {

// Units beyond those the library and the tests use keep what they have.
constexpr GLint kUnits = 16;

// Every capability here starts disabled in a new context; dither and multisample, which start
// enabled, are set apart below.
const GLenum kOffCapabilities[] = {
    GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE, GL_COLOR_LOGIC_OP,
    GL_RASTERIZER_DISCARD, GL_PRIMITIVE_RESTART, GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE,
    GL_SAMPLE_COVERAGE, GL_FRAMEBUFFER_SRGB, GL_DEPTH_CLAMP, GL_PROGRAM_POINT_SIZE,
};

// Pixel-store parameters whose initial value is 0 (false for the swap and LSB flags); the two
// alignments, initially 4, are set separately.
const GLenum kPixelStoreZeros[] = {
    GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS, GL_UNPACK_IMAGE_HEIGHT,
    GL_UNPACK_SKIP_IMAGES, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_PACK_ROW_LENGTH,
    GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS, GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES,
    GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST,
};

// True when the profile mask has the compatibility bit, the only case in which the legacy state
// below exists.
bool CompatibilityProfile()
{
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    return (mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0;
}

// Fixed-function state absent from a core profile: alpha test off with GL_ALWAYS, stipple off,
// every pixel-transfer scale 1 and bias 0, colour and stencil mapping off, index shift and offset
// 0.
void RestoreLegacyDefaults()
{
    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_ALWAYS, 0.0f);
    glDisable(GL_POLYGON_STIPPLE);
    for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE, GL_DEPTH_SCALE})
        glPixelTransferf(scale, 1.0f);
    for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS, GL_DEPTH_BIAS})
        glPixelTransferf(bias, 0.0f);
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    glPixelTransferi(GL_MAP_STENCIL, GL_FALSE);
    glPixelTransferi(GL_INDEX_SHIFT, 0);
    glPixelTransferi(GL_INDEX_OFFSET, 0);
}

}  // namespace

void RestoreContextDefaults()
{
    for (GLenum cap : kOffCapabilities)
        glDisable(cap);
    glEnable(GL_DITHER);
    glEnable(GL_MULTISAMPLE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDepthRange(0.0, 1.0);
    glStencilMask(0xFF);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
    glLogicOp(GL_COPY);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPolygonOffset(0.0f, 0.0f);
    glPrimitiveRestartIndex(0);
    // glClipControl is a GLEW function pointer, null where the driver does not provide it, and the
    // call is then skipped.
    if (glClipControl != nullptr)
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glViewport(0, 0, 0, 0);
    glScissor(0, 0, 0, 0);

    glUseProgram(0);
    glBindVertexArray(0);
    for (GLenum target : {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER})
        glBindBuffer(target, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // Only the first min(units, kUnits) units are reset: with 32 combined units, units 0 to 15;
    // with 8, units 0 to 7.
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    for (GLint unit = 0; unit < units && unit < kUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
        // Samplers are unbound only where the sampler entry point was loaded.
        if (glBindSampler != nullptr)
            glBindSampler(static_cast<GLuint>(unit), 0);
    }
    // The loop leaves the last unit it visited active; unit 0 is the initial active unit.
    glActiveTexture(GL_TEXTURE0);

    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (GLenum name : kPixelStoreZeros)
        glPixelStorei(name, 0);

    if (CompatibilityProfile())
        RestoreLegacyDefaults();
    // Drops any error raised above so that the test that follows starts with an empty error queue.
    TakeGlError();
}

}  // namespace orvel_test
