// GLSL sources of the sprite shaders, assembled from text fragments chosen by
// the module selectors of a shader id.
#pragma once

#include <string>

// A piece of GLSL in five sections: 0 header (version line, defines, shared
// functions), 1 declarations, 2 opening of main, 3 body, 4 closing. Any
// section may be empty.
struct ShaderFragment {
    const char* sections[5];
};

// A source from fragments, section by section: section 0 of every fragment
// in order, then section 1 of every fragment, and so on.
std::string assembleShaderSource(const ShaderFragment* const* fragments, int count);

// The source of a vertex- or fragment-shader id; empty for an id outside the
// catalogue.
std::string OGLShader_BuildVS(int vsId);
std::string OGLShader_BuildFS(int fsId);
