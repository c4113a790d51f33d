// The two calls that draw debug text, each drawing one glyph at (1, 2):
// tests of what the text does to the host's state run both.
#pragma once

#include "orvel.h"

struct DebugTextCall {
    const char* name;
    void (*draw)();
};

inline constexpr DebugTextCall kDebugTextCalls[] = {
    {"glAsciiPutString", [] { glAsciiPutString(1.0f, 2.0f, 1.0f, "A"); }},
    {"glAsciiPrintf", [] { glAsciiPrintf(1.0f, 2.0f, 1.0f, "%c", 'A'); }},
};
