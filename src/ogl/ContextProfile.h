// What kind of OpenGL context is current.
#pragma once

// Whether the context keeps the fixed-function state that a core profile and
// a forward-compatible context drop (the alpha test, polygon stipple,
// luminance and alpha-only textures, ...).
bool contextHasFixedFunctionState();
