// What the back end did, counted, so that tests can see it: draw calls and
// mask builds of the current frame (both start again at every
// MOGLShader::StartDraw) and every line sent on the error channel.
#pragma once

#include <cstdint>

#include "foundation/DebugOutput.h"

struct OGLCounters {
    std::uint32_t drawCalls;
    std::uint32_t maskBuilds;
    std::uint32_t errorLines;
};

extern OGLCounters gOGLCounters;

// The back end's errors: errorPrintf, counted.
#define OGL_ERROR_PRINTF(...)                                                                     \
    do {                                                                                          \
        ++gOGLCounters.errorLines;                                                                \
        ERROR_PRINTF(__VA_ARGS__);                                                                \
    } while (0)
