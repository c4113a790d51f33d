// Compiling and linking GLSL: the generic routines of the sprite programs and
// the debug text overlay. The two names given to the program routines appear
// only in their messages.
#pragma once

#include <GL/glew.h>

// A compiled shader object, 0 on failure (the driver's log is reported).
GLuint esLoadShader(GLenum type, const char* source);
// A linked program of the two shaders, 0 on failure; "fragColor" is the
// output of draw buffer 0.
GLuint esCreateProgram(const char* name1, const char* name2, GLuint vs, GLuint fs);
// Both shaders compiled and linked; the shader objects are released (they
// live on while attached).
GLuint esLoadProgram(const char* name1, const char* name2, const char* vsSource, const char* fsSource);

void esDeleteShader(GLuint shader);
void esDeleteProgram(GLuint program);
// The program and the (at most two) shaders attached to it that are not
// deleted already.
void esDeleteProgramAndShader(GLuint program);
