// The debug text overlay: ASCII text in the built-in 8 x 8 font, drawn into
// the current OpenGL context. x and y count character cells from the top
// left of the screen size given to glAsciiInitialize; a cell is 8 x scale
// pixels. Independent of the motion device.
#pragma once

#include "foundation/DebugOutput.h"
#include "orvel.h"

// Stores the screen size (also on later calls) and makes the font texture,
// program, vertex array and buffers once. Always 0.
ORVEL_API int glAsciiInitialize(int screenWidth, int screenHeight);
// Deletes the overlay's GL objects. Always 0.
ORVEL_API int glAsciiFinalize();
// Draws at most 256 characters of text (taken as it is, never as a format);
// bytes of 128 and above are skipped. Nothing before glAsciiInitialize, for
// a null text or for a screen without size. Always 0.
ORVEL_API int glAsciiPutString(float x, float y, float scale, const char* text);
// glAsciiPutString of the formatted text (at most 2,046 characters).
ORVEL_API int glAsciiPrintf(float x, float y, float scale, const char* format, ...) ORVEL_PRINTF_FORMAT(4, 5);
