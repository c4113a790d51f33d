/*
 * Encodes single values and unsigned arrays into byte buffers, choosing for each value the
 * shortest code its range allows. Each encoder writes a code byte and then little-endian payload
 * bytes, and returns the count written; for sized groups the code is the group's base plus the
 * payload width minus one. An array structure reuses the unsigned encoder for its count, then adds
 * a width byte and the elements at one shared width. append_array_structure sizes the output with
 * array_structure_size before format_unsigned_array fills it, so the two must agree byte for byte.
 */
#include "kvd/KVDWrite.h"

#include <algorithm>

unsigned format_null(unsigned char* buf)
{
    buf[0] = ID_NULL;
    return 1;
}

unsigned format_bool(unsigned char* buf, bool value)
{
    buf[0] = value ? ID_TRUE : ID_FALSE;
    return 1;
}

unsigned format_integer(unsigned char* buf, kvd_s32 value)
{
    // Zero takes only the code byte. Other values take the narrowest signed width: 300 is outside
    // -128..127, so it gets ID_INTEGER_8 + 1 and the bytes 0x2C 0x01, three bytes in all.
    if (value == 0) {
        buf[0] = ID_INTEGER_ZERO;
        return 1;
    }
    if (value >= -128 && value <= 127) {
        buf[0] = ID_INTEGER_8;
        write_8bit_signed(buf + 1, value);
        return 2;
    }
    if (value >= -32768 && value <= 32767) {
        buf[0] = ID_INTEGER_8 + 1;
        write_16bit_signed(buf + 1, value);
        return 3;
    }
    if (value >= -8388608 && value <= 8388607) {
        buf[0] = ID_INTEGER_8 + 2;
        write_24bit_signed(buf + 1, value);
        return 4;
    }
    buf[0] = ID_INTEGER_8 + 3;
    write_32bit_signed(buf + 1, value);
    return 5;
}

unsigned format_long_integer(unsigned char* buf, kvd_s64 value)
{
    // Values that fit 32 bits reuse the shorter integer codes, so a long code always carries at
    // least 5 payload bytes.
    if (value >= INT32_MIN && value <= INT32_MAX) {
        return format_integer(buf, (kvd_s32)value);
    }
    // The high word decides how many bytes go above the low word.
    kvd_s32 high = (kvd_s32)(value >> 32);
    unsigned highBytes;
    if (high >= -128 && high <= 127) {
        highBytes = 1;
    } else if (high >= -32768 && high <= 32767) {
        highBytes = 2;
    } else if (high >= -8388608 && high <= 8388607) {
        highBytes = 3;
    } else {
        highBytes = 4;
    }
    // For 2^32 the high word is 1, so highBytes is 1, the code is ID_LONG_INTEGER_40 and 5 payload
    // bytes follow, 6 bytes in all; the widest case returns 9, which is FORMAT_BUFFER_SIZE.
    buf[0] = (unsigned char)(ID_LONG_INTEGER_40 + highBytes - 1);
    write_64bit_bytes(buf + 1, value, 4 + highBytes);
    return 5 + highBytes;
}

unsigned format_single(unsigned char* buf, float value)
{
    // Negative zero compares equal here and gets the same one-byte code.
    if (value == 0.0f) {
        buf[0] = ID_SINGLE_ZERO;
        return 1;
    }
    buf[0] = ID_SINGLE;
    write_float(buf + 1, value);
    return 5;
}

unsigned format_double(unsigned char* buf, double value)
{
    // A zero of either width is stored as the single-precision zero.
    if (value == 0.0) {
        buf[0] = ID_SINGLE_ZERO;
        return 1;
    }
    buf[0] = ID_DOUBLE;
    write_double(buf + 1, value);
    return 9;
}

unsigned unsigned_width(kvd_u32 value)
{
    if (value <= 0xFFu) {
        return 1;
    }
    if (value <= 0xFFFFu) {
        return 2;
    }
    if (value <= 0xFFFFFFu) {
        return 3;
    }
    return 4;
}

static void write_unsigned_width(unsigned char* p, kvd_u32 value, unsigned width)
{
    switch (width) {
    case 1: write_8bit_unsigned(p, value); break;
    case 2: write_16bit_unsigned(p, value); break;
    case 3: write_24bit_unsigned(p, value); break;
    default: write_32bit_unsigned(p, value); break;
    }
}

// For 70000 the width is 3, so the code is base + 2 and 4 bytes are returned.
unsigned format_unsigned(unsigned char* buf, kvd_u32 value, unsigned base)
{
    unsigned width = unsigned_width(value);
    buf[0] = (unsigned char)(base + width - 1);
    write_unsigned_width(buf + 1, value, width);
    return 1 + width;
}

unsigned format_string(unsigned char* buf, kvd_u32 index) { return format_unsigned(buf, index, ID_STRING_8); }
unsigned format_stream(unsigned char* buf, kvd_u32 index) { return format_unsigned(buf, index, ID_STREAM_8); }
unsigned format_bstream(unsigned char* buf, kvd_u32 index) { return format_unsigned(buf, index, ID_BSTREAM_8); }

// The largest element decides one width that every element shares.
static unsigned element_width(const std::vector<kvd_u32>& list)
{
    // An empty list gets width 1.
    kvd_u32 largest = list.empty() ? 0 : *std::max_element(list.begin(), list.end());
    return unsigned_width(largest);
}

std::size_t array_structure_size(const std::vector<kvd_u32>& list)
{
    // Code byte, count bytes, width byte, then the elements: {5, 300} gives 1 + 1 + 1 + 2 * 2 = 7,
    // and an empty list gives 3.
    return 1 + unsigned_width((kvd_u32)list.size()) + 1 + list.size() * element_width(list);
}

std::size_t format_unsigned_array(unsigned char* buf, const std::vector<kvd_u32>& list)
{
    unsigned width = element_width(list);
    unsigned char* p = buf + format_unsigned(buf, (kvd_u32)list.size(), ID_UNSIGNED_8);
    *p++ = (unsigned char)(12 + width);
    for (kvd_u32 value : list) {
        write_unsigned_width(p, value, width);
        p += width;
    }
    return (std::size_t)(p - buf);
}

std::vector<unsigned char> create_array_structure(const std::vector<kvd_u32>& list)
{
    std::vector<unsigned char> out;
    append_array_structure(out, list);
    return out;
}

void append_array_structure(std::vector<unsigned char>& out, const std::vector<kvd_u32>& list)
{
    std::size_t at = out.size();
    // The resize comes before data() is taken, because growing may move the buffer;
    // format_unsigned_array then fills exactly the bytes added.
    out.resize(at + array_structure_size(list));
    format_unsigned_array(out.data() + at, list);
}
