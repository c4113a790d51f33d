// Encoding side of the value format: fixed-width little-endian writers,
// the one-value encoders that pick the smallest code for a value, and the
// array structures (a count, a width byte and the elements) that tables,
// arrays and objects are made of.
#pragma once

#include "kvd/KVDFormat.h"

#include <cstddef>
#include <cstring>
#include <vector>

// Numbers are split byte by byte, low byte first, whatever the host's order.
inline void write_8bit_signed(unsigned char* p, kvd_s32 v) { p[0] = (unsigned char)v; }
inline void write_8bit_unsigned(unsigned char* p, kvd_u32 v) { p[0] = (unsigned char)v; }

inline void write_16bit_unsigned(unsigned char* p, kvd_u32 v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}
inline void write_16bit_signed(unsigned char* p, kvd_s32 v) { write_16bit_unsigned(p, (kvd_u32)v); }

inline void write_24bit_unsigned(unsigned char* p, kvd_u32 v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
}
inline void write_24bit_signed(unsigned char* p, kvd_s32 v) { write_24bit_unsigned(p, (kvd_u32)v); }

inline void write_32bit_unsigned(unsigned char* p, kvd_u32 v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}
inline void write_32bit_signed(unsigned char* p, kvd_s32 v) { write_32bit_unsigned(p, (kvd_u32)v); }

// The long writers store the low 4 bytes and then 1 to 4 bytes above them.
inline void write_64bit_bytes(unsigned char* p, kvd_s64 v, unsigned bytes)
{
    kvd_u64 u = (kvd_u64)v;
    for (unsigned i = 0; i < bytes; ++i) {
        p[i] = (unsigned char)(u >> (8 * i));
    }
}
inline void write_40bit_signed(unsigned char* p, kvd_s64 v) { write_64bit_bytes(p, v, 5); }
inline void write_48bit_signed(unsigned char* p, kvd_s64 v) { write_64bit_bytes(p, v, 6); }
inline void write_56bit_signed(unsigned char* p, kvd_s64 v) { write_64bit_bytes(p, v, 7); }
inline void write_64bit_signed(unsigned char* p, kvd_s64 v) { write_64bit_bytes(p, v, 8); }

// Reals move their IEEE bit patterns unchanged.
inline void write_float(unsigned char* p, float v)
{
    kvd_u32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    write_32bit_unsigned(p, bits);
}
inline void write_double(unsigned char* p, double v)
{
    kvd_u64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    write_64bit_signed(p, (kvd_s64)bits);
}

// The encoders write one value, code byte first, into a buffer of at least
// FORMAT_BUFFER_SIZE bytes and return the number of bytes written.
enum : unsigned { FORMAT_BUFFER_SIZE = 9 };

unsigned format_null(unsigned char* buf);
unsigned format_bool(unsigned char* buf, bool value);
unsigned format_integer(unsigned char* buf, kvd_s32 value);
unsigned format_long_integer(unsigned char* buf, kvd_s64 value);
unsigned format_single(unsigned char* buf, float value);
unsigned format_double(unsigned char* buf, double value);
// base is the first code of an unsigned group: ID_UNSIGNED_8, ID_KEY_8,
// ID_STRING_8, ID_STREAM_8 or ID_BSTREAM_8.
unsigned format_unsigned(unsigned char* buf, kvd_u32 value, unsigned base);
unsigned format_string(unsigned char* buf, kvd_u32 index);
unsigned format_stream(unsigned char* buf, kvd_u32 index);
unsigned format_bstream(unsigned char* buf, kvd_u32 index);

// Width in bytes (1 to 4) of an unsigned value, and so of its code group.
unsigned unsigned_width(kvd_u32 value);

// Array structures of a list of unsigned integers.
std::size_t array_structure_size(const std::vector<kvd_u32>& list);
// Writes the structure (array_structure_size bytes) and returns its size.
std::size_t format_unsigned_array(unsigned char* buf, const std::vector<kvd_u32>& list);
std::vector<unsigned char> create_array_structure(const std::vector<kvd_u32>& list);
// Appends the structure to out.
void append_array_structure(std::vector<unsigned char>& out, const std::vector<kvd_u32>& list);
