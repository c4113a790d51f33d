// The debug text overlay (declared in the exported header): ASCII text in the
// built-in 8 x 8 font, with a texture, program, vertex array and buffers of
// its own; independent of the motion device.
#include "orvel.h"

#include <GL/glew.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/DebugOutput.h"
#include "ogl/GlAsciiFont.h"
#include "ogl/HostDrawState.h"
#include "ogl/KeptUnitBinding.h"
#include "ogl/MOGLShader.h"
#include "ogl/TightUnpack.h"
#include "ogl/esShader.h"

namespace {

// One quad per character. This caps a draw at 256 characters, sizes the stack arrays, and keeps
// the largest vertex index, 1023, within uint16.
enum : int { MAX_QUADS = 256 };

// Position first, then texture coordinate. The attribute pointers read them at byte offsets 0 and
// 12, which the 20-byte stride check guards.
struct OverlayVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(OverlayVertex) == 20, "the overlay's stride");

// Positions arrive already in clip space; only x and y are used, with z and w set to 1.
const char kVertexShader[] =
    "#version 150\n"
    "in vec4 a_pos;\n"
    "in vec2 a_texCoord;\n"
    "out vec2 v_texCoord;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = vec4(a_pos.x, a_pos.y, 1.0, 1.0);\n"
    "    v_texCoord = a_texCoord;\n"
    "}\n";

// texture2D is not part of the core language of "#version 150": it is
// declared here over texture, as the blend-buffer programs do.
const char kFragmentShader[] =
    "#version 150\n"
    "vec4 texture2D(sampler2D tex, highp vec2 coord) { return texture(tex, coord); }\n"
    "in highp vec2 v_texCoord;\n"
    "uniform sampler2D u_texUnitId;\n"
    "out lowp vec4 fragColor;\n"
    "void main()\n"
    "{\n"
    "    fragColor = texture2D(u_texUnitId, v_texCoord);\n"
    "}\n";

// A fontTexture other than 0 marks the overlay as made. The attribute and uniform locations stay
// -1 unless the program loaded.
struct Overlay {
    int width = 0;
    int height = 0;
    GLuint fontTexture = 0;
    GLuint program = 0;
    GLint aPos = -1;
    GLint aTexCoord = -1;
    GLint uTexUnitId = -1;
    GLuint vertexArray = 0;
    GLuint buffers[2] = {0, 0};  // array buffer, element buffer
};

// A single overlay, whose GL objects belong to the context current at glAsciiInitialize.
Overlay gOverlay;

// Used to read the host's bindings so they can be put back after the draw.
GLuint boundName(GLenum binding)
{
    GLint name = 0;
    glGetIntegerv(binding, &name);
    OGL_CHECK("glGetIntegerv");
    return static_cast<GLuint>(name);
}

// Acts on the texture bound to GL_TEXTURE_2D on the active unit.
void setTextureParameter(GLenum name, GLint value, const char* label)
{
    glTexParameteri(GL_TEXTURE_2D, name, value);
    OGL_CHECK(label);
}

} // namespace

// The screen size is stored on every call, so a later call changes it. The GL objects are made
// only once, guarded by fontTexture.
int ORVEL_CALL glAsciiInitialize(int screenWidth, int screenHeight)
{
    gOverlay.width = screenWidth;
    gOverlay.height = screenHeight;
    if (gOverlay.fontTexture != 0)
        return 0;

    unsigned char bits[GLASCII_FONT_BYTES];
    glAsciiFontBitmap(bits);
    std::vector<std::uint8_t> image(GLASCII_FONT_WIDTH * GLASCII_FONT_HEIGHT * 4);
    for (int i = 0; i < GLASCII_FONT_WIDTH * GLASCII_FONT_HEIGHT; ++i) {
        // Bit i % 8 of byte i / 8, counted from the most significant bit; example: pixel 9 is bit
        // 0x40 of byte 1. A set pixel becomes opaque white, and a clear one is all 0, alpha
        // included.
        const bool set = (bits[i / 8] & (0x80 >> (i % 8))) != 0;
        std::memset(&image[i * 4], set ? 255 : 0, 4);
    }
    glGenTextures(1, &gOverlay.fontTexture);
    OGL_CHECK("glGenTextures");
    {
        // The image's own rows, whatever unpack state the host keeps, and
        // the host's texture back on its active unit.
        KeptUnitBinding kept;
        glBindTexture(GL_TEXTURE_2D, gOverlay.fontTexture);
        OGL_CHECK("glBindTexture");
        TightUnpack unpack;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLASCII_FONT_WIDTH, GLASCII_FONT_HEIGHT, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, image.data());
        OGL_CHECK("glTexImage2D");
    }

    gOverlay.program = esLoadProgram("gVertShaderStr", "gFragShaderStr", kVertexShader, kFragmentShader);
    // On failure the program is 0, the locations stay -1, and the attribute setup in
    // glAsciiPutString is skipped.
    if (gOverlay.program != 0) {
        gOverlay.aPos = MOGLShader::myGlGetAttribLocation(gOverlay.program, "a_pos");
        gOverlay.aTexCoord = MOGLShader::myGlGetAttribLocation(gOverlay.program, "a_texCoord");
        gOverlay.uTexUnitId = MOGLShader::myGlGetUniformLocation(gOverlay.program, "u_texUnitId");
    }
    glGenVertexArrays(1, &gOverlay.vertexArray);
    OGL_CHECK("glGenVertexArrays");
    glGenBuffers(2, gOverlay.buffers);
    OGL_CHECK("glGenBuffers");
    return 0;
}

int ORVEL_CALL glAsciiFinalize()
{
    // Nothing to delete before initialization. The names are reset to 0 below, so a later
    // glAsciiInitialize makes everything again.
    if (gOverlay.fontTexture == 0)
        return 0;
    glDeleteTextures(1, &gOverlay.fontTexture);
    OGL_CHECK("glDeleteTextures");
    if (gOverlay.program != 0)
        esDeleteProgramAndShader(gOverlay.program);
    gOverlay.program = 0;
    gOverlay.fontTexture = 0;
    glDeleteBuffers(2, gOverlay.buffers);
    OGL_CHECK("glDeleteBuffers");
    glDeleteVertexArrays(1, &gOverlay.vertexArray);
    OGL_CHECK("glDeleteVertexArrays");
    gOverlay.buffers[0] = gOverlay.buffers[1] = 0;
    gOverlay.vertexArray = 0;
    return 0;
}

int ORVEL_CALL glAsciiPutString(float x, float y, float scale, const char* text)
{
    if (gOverlay.fontTexture == 0 || text == nullptr || gOverlay.width <= 0 || gOverlay.height <= 0)
        return 0;
    // strnlen stops at MAX_QUADS, so every quad fits in the stack arrays.
    const std::size_t n = strnlen(text, MAX_QUADS);
    // Clip space spans 2 per screen, so a cell of 8 * scale pixels spans 8 * s / w. Example: w =
    // 640, scale 1, x = 0 gives x0 = -1 and x1 = -0.975.
    const float s = 2.0f * scale;
    const float w = static_cast<float>(gOverlay.width);
    const float h = static_cast<float>(gOverlay.height);

    const GLuint savedArrayBuffer = boundName(GL_ARRAY_BUFFER_BINDING);
    const GLuint savedElementBuffer = boundName(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    // Read before the overlay's vertex array is bound, so the element buffer binding read here is
    // the one in the host's vertex array.
    const GLuint savedVertexArray = boundName(GL_VERTEX_ARRAY_BINDING);
    glBindVertexArray(gOverlay.vertexArray);
    OGL_CHECK("glBindVertexArray");

    OverlayVertex vertices[4 * MAX_QUADS];
    std::uint16_t indices[6 * MAX_QUADS];
    int k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Read as unsigned char so bytes of 128 and above are not negative. A skipped byte does
        // not advance x and takes no cell.
        const unsigned c = static_cast<unsigned char>(text[i]);
        if (c >= 128)
            continue;
        // Glyph c sits in column c % 16 and row c / 16 of the 128 x 64 atlas. Example: 'A' (65) is
        // column 1 and row 4, so u runs 8/128 to 16/128 and v runs 32/64 to 40/64.
        const float ua = static_cast<float>(8 * (c % 16)) / 128.0f;
        const float ub = static_cast<float>(8 * (c % 16) + 8) / 128.0f;
        const float va = static_cast<float>(8 * (c / 16)) / 64.0f;
        const float vb = static_cast<float>(8 * (c / 16) + 8) / 64.0f;
        const float x0 = 8.0f * s * x / w - 1.0f;
        const float x1 = 8.0f * s * (x + 1.0f) / w - 1.0f;
        // y counts down from the top, where clip space y is 1.
        const float y0 = 1.0f - 8.0f * s * y / h;
        const float y1 = 1.0f - 8.0f * s * (y + 1.0f) / h;
        OverlayVertex* q = &vertices[4 * k];
        q[0] = {x0, y0, 1.0f, ua, va};
        q[1] = {x1, y0, 1.0f, ub, va};
        q[2] = {x1, y1, 1.0f, ub, vb};
        q[3] = {x0, y1, 1.0f, ua, vb};
        // Two triangles per quad, 0-1-2 and 0-2-3 from this quad's first vertex.
        const std::uint16_t base = static_cast<std::uint16_t>(4 * k);
        const std::uint16_t quad[6] = {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
                                       base, static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)};
        std::memcpy(&indices[6 * k], quad, sizeof quad);
        ++k;
        x += 1.0f;
    }

    // The text covers the size given to glAsciiInitialize; the host's next
    // draws find its own viewport.
    GLint savedViewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    OGL_CHECK("glGetIntegerv");
    glViewport(0, 0, gOverlay.width, gOverlay.height);
    OGL_CHECK("glViewport");
    glUseProgram(gOverlay.program);
    OGL_CHECK("glUseProgram");
    glBindBuffer(GL_ARRAY_BUFFER, gOverlay.buffers[0]);
    OGL_CHECK("glBindBuffer");
    // k counts only the characters drawn. With k = 0, empty buffers are uploaded and the draw has
    // no indices.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(OverlayVertex)) * 4 * k, vertices, GL_STREAM_DRAW);
    OGL_CHECK("glBufferData");
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gOverlay.buffers[1]);
    OGL_CHECK("glBindBuffer");
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(std::uint16_t)) * 6 * k, indices,
                 GL_STREAM_DRAW);
    OGL_CHECK("glBufferData");
    // These pointers are recorded in the overlay's own vertex array and read from buffers[0],
    // which is bound here.
    if (gOverlay.aPos >= 0) {
        glEnableVertexAttribArray(static_cast<GLuint>(gOverlay.aPos));
        OGL_CHECK("a_pos: glEnableVertexAttribArray");
        glVertexAttribPointer(static_cast<GLuint>(gOverlay.aPos), 3, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                              nullptr);
        OGL_CHECK("a_pos: glVertexAttribPointer");
    }
    if (gOverlay.aTexCoord >= 0) {
        glEnableVertexAttribArray(static_cast<GLuint>(gOverlay.aTexCoord));
        OGL_CHECK("a_texCoord: glEnableVertexAttribArray");
        glVertexAttribPointer(static_cast<GLuint>(gOverlay.aTexCoord), 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(12)));
        OGL_CHECK("a_texCoord: glVertexAttribPointer");
    }

    HostDrawState hostState;
    hostState.SetAside(1);
    glBindTexture(GL_TEXTURE_2D, gOverlay.fontTexture);
    OGL_CHECK("glBindTexture");
    // The sampler reads texture unit 0. GL ignores the call when the location is -1.
    glUniform1i(gOverlay.uTexUnitId, 0);
    OGL_CHECK("u_texUnitId: glUniform1i");
    glDisable(GL_BLEND);
    OGL_CHECK("glDisable");
    // Nearest filtering keeps the glyph pixels square at any scale.
    setTextureParameter(GL_TEXTURE_MIN_FILTER, GL_NEAREST, "GL_TEXTURE_MIN_FILTER: glTexParameteri");
    setTextureParameter(GL_TEXTURE_MAG_FILTER, GL_NEAREST, "GL_TEXTURE_MAG_FILTER: glTexParameteri");
    setTextureParameter(GL_TEXTURE_WRAP_S, GL_REPEAT, "GL_TEXTURE_WRAP_S: glTexParameteri");
    setTextureParameter(GL_TEXTURE_WRAP_T, GL_REPEAT, "GL_TEXTURE_WRAP_T: glTexParameteri");
    // 6 * k indices, starting at the beginning of the bound element buffer.
    glDrawElements(GL_TRIANGLES, 6 * k, GL_UNSIGNED_SHORT, nullptr);
    OGL_CHECK("glDrawElements");
    hostState.GiveBack();
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    OGL_CHECK("glViewport");

    // The vertex array is restored first, because the element buffer binding belongs to it;
    // binding the saved element buffer afterwards puts it back into the host's vertex array.
    glBindVertexArray(savedVertexArray);
    OGL_CHECK("glBindVertexArray");
    glBindBuffer(GL_ARRAY_BUFFER, savedArrayBuffer);
    OGL_CHECK("glBindBuffer");
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, savedElementBuffer);
    OGL_CHECK("glBindBuffer");
    return 0;
}

int ORVEL_CALL glAsciiPrintf(float x, float y, float scale, const char* format, ...)
{
    if (format == nullptr)
        return 0;
    char buffer[DEBUG_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    // Text longer than the buffer is cut off. glAsciiPutString then draws at most 256 of the
    // characters.
    std::vsnprintf(buffer, DEBUG_BUFFER_SIZE - 1, format, args);
    va_end(args);
    return glAsciiPutString(x, y, scale, buffer);
}
