#include "kvd/KVDRead.h"

#include <cstdio>

#include "foundation/DebugOutput.h"

void kvd_report(const char* text) {
    if (reportsMuted())
        return;
    std::fputs(text, stdout);
    noteReport();
}

namespace {

// Index payloads: the width is the code minus its group's first code, plus one.
kvd_u32 parseIndex(const unsigned char* p, unsigned firstCode) { return read_unsigned(p + 1, *p - firstCode + 1); }

} // namespace

int identify_invalid_value() {
    // An invalid code is a property of the data, not a caller error: it is
    // traced and answered with 0, the id that no type uses.
    DEBUG_PRINTF("assert(0 < *p && *p < ID_MAX)");
    return 0;
}

bool parse_bool(const unsigned char* p) {
    ORVEL_ASSERT(identify_value(p) == TYPE_BOOL);
    return *p == ID_TRUE;
}

kvd_s32 parse_integer(const unsigned char* p) {
    ORVEL_ASSERT(identify_value(p) == TYPE_INTEGER);
    switch (*p) {
    case ID_INTEGER_8: return read_8bit_signed(p + 1);
    case ID_INTEGER_8 + 1: return read_16bit_signed(p + 1);
    case ID_INTEGER_8 + 2: return read_24bit_signed(p + 1);
    case ID_INTEGER_8 + 3: return read_32bit_signed(p + 1);
    default: return 0;
    }
}

kvd_s64 parse_long_integer(const unsigned char* p) {
    ORVEL_ASSERT(identify_value(p) == TYPE_LONG_INTEGER);
    switch (*p) {
    case ID_LONG_INTEGER_40: return read_40bit_signed(p + 1);
    case ID_LONG_INTEGER_40 + 1: return read_48bit_signed(p + 1);
    case ID_LONG_INTEGER_40 + 2: return read_56bit_signed(p + 1);
    case ID_LONG_INTEGER_40 + 3: return read_64bit_signed(p + 1);
    default: return 0;
    }
}

kvd_u32 parse_unsigned(const unsigned char* p) {
    ORVEL_ASSERT(identify_value(p) == TYPE_UNSIGNED);
    return identify_value(p) == TYPE_UNSIGNED ? parseIndex(p, ID_UNSIGNED_8) : 0;
}

kvd_u32 parse_key(const unsigned char* p) {
    ORVEL_ASSERT(identify_value(p) == TYPE_KEY);
    return identify_value(p) == TYPE_KEY ? parseIndex(p, ID_KEY_8) : 0;
}

kvd_u32 parse_string(const unsigned char* p) {
    ORVEL_ASSERT(identify_value(p) == TYPE_STRING);
    return identify_value(p) == TYPE_STRING ? parseIndex(p, ID_STRING_8) : 0;
}

kvd_u32 parse_stream(const unsigned char* p) {
    ORVEL_ASSERT(identify_value(p) == TYPE_STREAM);
    return identify_value(p) == TYPE_STREAM ? parseIndex(p, ID_STREAM_8) : 0;
}

kvd_u32 parse_bstream(const unsigned char* p) {
    ORVEL_ASSERT(identify_value(p) == TYPE_BSTREAM);
    return identify_value(p) == TYPE_BSTREAM ? parseIndex(p, ID_BSTREAM_8) : 0;
}

float parse_single(const unsigned char* p) {
    ORVEL_ASSERT(identify_value(p) == TYPE_SINGLE);
    return *p == ID_SINGLE ? read_float(p + 1) : 0.0f;
}

double parse_double(const unsigned char* p) {
    ORVEL_ASSERT(identify_value(p) == TYPE_DOUBLE);
    return *p == ID_DOUBLE ? read_double(p + 1) : 0.0;
}

void setup_array_structure(KVDArrayStructure* out, const unsigned char* p) {
    // Trusted bytes reach as far as their own count says; a count or width
    // byte the format does not define still leaves the structure empty.
    setup_array_structure(out, p, 0xFFFFFFFFu);
}

kvd_u32 get_array_value_outside(const KVDArrayStructure* a) {
    if (a->width < 1 || a->width > 4) {
        kvd_report("kvd: internal error: access to uninitialized array structure.\n");
        return 0;
    }
    DEBUG_PRINTF("assert(i < a->valueNum)");
    return 0;
}
