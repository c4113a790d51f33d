/*
 * Builds GLSL programs: esLoadShader compiles one source, esCreateProgram links a vertex and a
 * fragment shader, and esLoadProgram chains the two, then releases the shader objects. Each GL
 * call is followed by OGL_CHECK. On a compile or link failure the driver's info log is printed
 * through one template shared by shaders and programs, the object is deleted and 0 is returned.
 * esDeleteProgramAndShader takes a program apart, freeing only the attached shaders that are not
 * already flagged for deletion.
 */
#include "ogl/esShader.h"

#include <string>

#include "ogl/MOGLShader.h"
#include "ogl/OGLCounters.h"

namespace {

// The info log of a shader or program, empty when it has no more than its
// terminating NUL.
template <class GetLength, class GetLog>
std::string infoLog(GLuint object, GetLength getLength, GetLog getLog)
{
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1)
        return std::string();
    std::string log(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    getLog(object, length, &written, &log[0]);
    // The written count excludes the NUL. When the driver reports none, or a count out of range,
    // the length less its NUL is kept: with length 12, written 11 keeps 11 bytes, and written 0
    // also keeps 11.
    log.resize(written > 0 && written < length ? static_cast<size_t>(written) : static_cast<size_t>(length - 1));
    return log;
}

} // namespace

GLuint esLoadShader(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    OGL_CHECK("glCreateShader");
    // Without a shader object there is nothing to compile or delete.
    if (shader == 0)
        return 0;
    glShaderSource(shader, 1, &source, nullptr);
    OGL_CHECK("glShaderSource");
    glCompileShader(shader);
    OGL_CHECK("glCompileShader");
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    std::string log = infoLog(shader, glGetShaderiv, glGetShaderInfoLog);
    if (!log.empty())
        OGL_ERROR_PRINTF("Error compiling shader:\n%s\n", log.c_str());
    // A shader that failed is deleted here, so a nonzero result is always a compiled shader.
    glDeleteShader(shader);
    OGL_CHECK("glDeleteShader");
    return 0;
}

GLuint esCreateProgram(const char* name1, const char* name2, GLuint vs, GLuint fs)
{
    GLuint program = glCreateProgram();
    OGL_CHECK("glCreateProgram");
    if (program == 0) {
        OGL_ERROR_PRINTF("Error glCreateProgram(): %s %s\n", name1, name2);
        return 0;
    }
    // The output binding takes effect at link time, so it has to come before glLinkProgram.
    glBindFragDataLocation(program, 0, "fragColor");
    OGL_CHECK("glBindFragDataLocation");
    glAttachShader(program, vs);
    OGL_CHECK("glAttachShader");
    glAttachShader(program, fs);
    OGL_CHECK("glAttachShader");
    glLinkProgram(program);
    OGL_CHECK("glLinkProgram");
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked)
        return program;
    std::string log = infoLog(program, glGetProgramiv, glGetProgramInfoLog);
    if (!log.empty()) {
        OGL_ERROR_PRINTF("Error linking program:%s %s\n%s\n", name1, name2, log.c_str());
        DEBUG_PRINTF("assert(linked == GL_TRUE)");
    }
    // Only the program is deleted on a failed link; the two shaders stay with the caller.
    glDeleteProgram(program);
    OGL_CHECK("glDeleteProgram");
    return 0;
}

GLuint esLoadProgram(const char* name1, const char* name2, const char* vsSource, const char* fsSource)
{
    GLuint vs = esLoadShader(GL_VERTEX_SHADER, vsSource);
    if (vs == 0) {
        OGL_ERROR_PRINTF("Error loading vertex shader: %s\n", name1);
        return 0;
    }
    GLuint fs = esLoadShader(GL_FRAGMENT_SHADER, fsSource);
    if (fs == 0) {
        OGL_ERROR_PRINTF("Error loading fragment shader: %s\n", name2);
        // The vertex shader has already compiled, so it is released before returning.
        esDeleteShader(vs);
        return 0;
    }
    GLuint program = esCreateProgram(name1, name2, vs, fs);
    // While the program holds the shaders, deleting them only flags them. If the link failed and
    // the program is gone, they are freed at once.
    esDeleteShader(vs);
    esDeleteShader(fs);
    return program;
}

void esDeleteShader(GLuint shader)
{
    glDeleteShader(shader);
    OGL_CHECK("glDeleteShader");
}

void esDeleteProgram(GLuint program)
{
    glDeleteProgram(program);
    OGL_CHECK("glDeleteProgram");
}

void esDeleteProgramAndShader(GLuint program)
{
    GLuint shaders[2] = {0, 0};
    GLsizei count = 0;
    glGetAttachedShaders(program, 2, &count, shaders);
    OGL_CHECK("glGetAttachedShaders");
    // A shader already deleted (as esLoadProgram deletes them once linked)
    // goes with the program; deleting it again would name a dead object.
    bool alive[2] = {false, false};
    // Delete status is read before glDeleteProgram, because a flagged shader vanishes once the
    // program lets it go; the count is capped at the array's two slots.
    for (GLsizei i = 0; i < count && i < 2; ++i) {
        GLint deleted = GL_FALSE;
        glGetShaderiv(shaders[i], GL_DELETE_STATUS, &deleted);
        OGL_CHECK("glGetShaderiv");
        alive[i] = deleted == GL_FALSE;
    }
    glDeleteProgram(program);
    OGL_CHECK("glDeleteProgram");
    for (GLsizei i = 0; i < count && i < 2; ++i) {
        if (alive[i])
            esDeleteShader(shaders[i]);
    }
}
