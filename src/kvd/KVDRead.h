// Readers of the KVD value encoding: fixed-width little-endian numbers,
// the code byte table, the payload readers and array structures.
//
// The functions taking a bare pointer trust their bytes: callers reach them
// only through the bounded view of KVDBytes.h, which has checked that the
// bytes they read lie inside the image.
#pragma once

#include <cstring>

#include "kvd/KVDFormat.h"

// Prints one of the container's messages to stdout and counts it as a report.
void kvd_report(const char* text);

// Numbers are assembled byte by byte, so the result is the same on every host
// and no read needs alignment.
inline kvd_u32 read_8bit_unsigned(const unsigned char* p) { return p[0]; }
inline kvd_s32 read_8bit_signed(const unsigned char* p) { return static_cast<signed char>(p[0]); }
inline kvd_u32 read_16bit_unsigned(const unsigned char* p) { return kvd_u32(p[0]) | (kvd_u32(p[1]) << 8); }
inline kvd_s32 read_16bit_signed(const unsigned char* p) { return static_cast<kvd_s16>(read_16bit_unsigned(p)); }
inline kvd_u32 read_24bit_unsigned(const unsigned char* p) {
    return kvd_u32(p[0]) | (kvd_u32(p[1]) << 8) | (kvd_u32(p[2]) << 16);
}
inline kvd_s32 read_24bit_signed(const unsigned char* p) {
    kvd_u32 v = read_24bit_unsigned(p);
    return static_cast<kvd_s32>((v ^ 0x800000u) - 0x800000u);
}
inline kvd_u32 read_32bit_unsigned(const unsigned char* p) {
    return kvd_u32(p[0]) | (kvd_u32(p[1]) << 8) | (kvd_u32(p[2]) << 16) | (kvd_u32(p[3]) << 24);
}
inline kvd_s32 read_32bit_signed(const unsigned char* p) { return static_cast<kvd_s32>(read_32bit_unsigned(p)); }
// An unsigned of `width` bytes, 1 to 4 (anything above 3 reads 4).
inline kvd_u32 read_unsigned(const unsigned char* p, kvd_u32 width) {
    switch (width) {
    case 1: return read_8bit_unsigned(p);
    case 2: return read_16bit_unsigned(p);
    case 3: return read_24bit_unsigned(p);
    default: return read_32bit_unsigned(p);
    }
}

// The long integers: the low four bytes unsigned, the rest signed above them.
inline kvd_s64 read_40bit_signed(const unsigned char* p) {
    return static_cast<kvd_s64>(kvd_u64(read_32bit_unsigned(p)) | (kvd_u64(kvd_s64(read_8bit_signed(p + 4))) << 32));
}
inline kvd_s64 read_48bit_signed(const unsigned char* p) {
    return static_cast<kvd_s64>(kvd_u64(read_32bit_unsigned(p)) | (kvd_u64(kvd_s64(read_16bit_signed(p + 4))) << 32));
}
inline kvd_s64 read_56bit_signed(const unsigned char* p) {
    return static_cast<kvd_s64>(kvd_u64(read_32bit_unsigned(p)) | (kvd_u64(kvd_s64(read_24bit_signed(p + 4))) << 32));
}
inline kvd_s64 read_64bit_signed(const unsigned char* p) {
    return static_cast<kvd_s64>(kvd_u64(read_32bit_unsigned(p)) | (kvd_u64(read_32bit_unsigned(p + 4)) << 32));
}

// The reals move their IEEE bit patterns unchanged.
inline float read_float(const unsigned char* p) {
    kvd_u32 bits = read_32bit_unsigned(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
inline double read_double(const unsigned char* p) {
    kvd_u64 bits = kvd_u64(read_32bit_unsigned(p)) | (kvd_u64(read_32bit_unsigned(p + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The type and fixed size of every code byte; inline, with identify_value,
// because every read of a value starts there.
struct KVDCodeInfo {
    unsigned char type;
    unsigned char size; // code byte included; 0 when not fixed
};

// Indexed by code byte; entry 0 stands for every invalid code.
inline constexpr KVDCodeInfo kvd_codes[ID_MAX] = {
    {0, 0},
    {TYPE_NULL, 1},
    {TYPE_BOOL, 1}, {TYPE_BOOL, 1},
    {TYPE_INTEGER, 1}, {TYPE_INTEGER, 2}, {TYPE_INTEGER, 3}, {TYPE_INTEGER, 4}, {TYPE_INTEGER, 5},
    {TYPE_LONG_INTEGER, 6}, {TYPE_LONG_INTEGER, 7}, {TYPE_LONG_INTEGER, 8}, {TYPE_LONG_INTEGER, 9},
    {TYPE_UNSIGNED, 2}, {TYPE_UNSIGNED, 3}, {TYPE_UNSIGNED, 4}, {TYPE_UNSIGNED, 5},
    {TYPE_KEY, 2}, {TYPE_KEY, 3}, {TYPE_KEY, 4}, {TYPE_KEY, 5},
    {TYPE_STRING, 2}, {TYPE_STRING, 3}, {TYPE_STRING, 4}, {TYPE_STRING, 5},
    {TYPE_STREAM, 2}, {TYPE_STREAM, 3}, {TYPE_STREAM, 4}, {TYPE_STREAM, 5},
    {TYPE_SINGLE, 1}, {TYPE_SINGLE, 5}, {TYPE_DOUBLE, 9},
    {TYPE_ARRAY, 0}, {TYPE_OBJECT, 0},
    {TYPE_BSTREAM, 2}, {TYPE_BSTREAM, 3}, {TYPE_BSTREAM, 4}, {TYPE_BSTREAM, 5},
};

// The report and answer (0) for a code byte outside the table.
int identify_invalid_value();

// One value, given its code byte.
inline int identify_value(const unsigned char* p) {   // type id, 0 for an invalid code
    return *p != 0 && *p < ID_MAX ? kvd_codes[*p].type : identify_invalid_value();
}
inline unsigned get_value_size(const unsigned char* p) {   // code byte included; 0 for arrays, objects and invalid codes
    return kvd_codes[*p < ID_MAX ? *p : 0].size;
}
bool parse_bool(const unsigned char* p);
kvd_s32 parse_integer(const unsigned char* p);
kvd_s64 parse_long_integer(const unsigned char* p);
kvd_u32 parse_unsigned(const unsigned char* p);
kvd_u32 parse_key(const unsigned char* p);
kvd_u32 parse_string(const unsigned char* p);
kvd_u32 parse_stream(const unsigned char* p);
kvd_u32 parse_bstream(const unsigned char* p);
float parse_single(const unsigned char* p);
double parse_double(const unsigned char* p);

// A counted list of unsigned integers of one width.
struct KVDArrayStructure {
    kvd_u32 size = 0;                        // encoded size in bytes
    kvd_u32 valueNum = 0;                    // element count
    kvd_u32 width = 0;                       // element width, 1 to 4; 0 when not set up
    const unsigned char* elements = nullptr; // element 0
};

// Parses the structure at p, whose bytes are trusted to be well formed.
void setup_array_structure(KVDArrayStructure* out, const unsigned char* p);
// Parses the structure at p within the `available` bytes from p: false, and
// an empty structure, when the count or width byte is not one the format
// defines or the elements do not fit. Inline: every lookup in an array or
// object starts here.
inline bool setup_array_structure(KVDArrayStructure* out, const unsigned char* p, kvd_u32 available) {
    *out = KVDArrayStructure();
    // Count: a TYPE_UNSIGNED value of 1 to 4 bytes; then one width byte of
    // 13 to 16; then the elements.
    if (available < 1 || p[0] < ID_UNSIGNED_8 || p[0] > ID_UNSIGNED_8 + 3)
        return false;
    const kvd_u32 countWidth = p[0] - (ID_UNSIGNED_8 - 1);
    const kvd_u32 header = countWidth + 2;
    if (available < header)
        return false;
    const unsigned char widthByte = p[countWidth + 1];
    if (widthByte < ID_UNSIGNED_8 || widthByte > ID_UNSIGNED_8 + 3)
        return false;
    const kvd_u32 count = read_unsigned(p + 1, countWidth);
    const kvd_u32 width = widthByte - (ID_UNSIGNED_8 - 1);
    const kvd_u64 size = kvd_u64(header) + kvd_u64(count) * width;
    if (size > available)
        return false;
    out->size = static_cast<kvd_u32>(size);
    out->valueNum = count;
    out->width = width;
    out->elements = p + header;
    return true;
}
// The report and answer (0) for element i of a structure not set up or past
// its count.
kvd_u32 get_array_value_outside(const KVDArrayStructure* a);

// Element i; 0 for an index past the count or a structure not set up.
inline kvd_u32 get_array_value(const KVDArrayStructure* a, kvd_u32 i) {
    if (a->width < 1 || a->width > 4 || i >= a->valueNum)
        return get_array_value_outside(a);
    return read_unsigned(a->elements + kvd_u64(i) * a->width, a->width);
}
