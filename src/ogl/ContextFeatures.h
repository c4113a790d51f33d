// What the current OpenGL context offers besides the 3.2 core.
#pragma once

struct ContextFeatures {
    // The fixed-function state that a core profile and a forward-compatible
    // context drop (the alpha test, polygon stipple, luminance and
    // alpha-only textures, ...).
    bool fixedFunctionState = false;
    // glClipControl, from OpenGL 4.5 on.
    bool clipControl = false;
};

ContextFeatures currentContextFeatures();
