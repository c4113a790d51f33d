// Constants of the KVD image format shared by the reader and the writer:
// header layout, flags, value type ids and code groups.
#pragma once

#include <cstdint>

typedef std::uint8_t kvd_u8;
typedef std::uint16_t kvd_u16;
typedef std::int16_t kvd_s16;
typedef std::uint32_t kvd_u32;
typedef std::int32_t kvd_s32;
typedef std::int64_t kvd_s64;
typedef std::uint64_t kvd_u64;

// "KVD" and a zero byte, compared as a zero-terminated string.
#define MAGIC_NUMBER "KVD"

enum : unsigned {
    CURRENT_VERSION = 4,
};

// Header fields: byte offsets from the first byte of the image.
enum : unsigned {
    HEADER_OFST_MAGICNUMBER = 0,
    HEADER_OFST_VERSION = 4,
    HEADER_OFST_FLAGS = 6,
    HEADER_OFST_KEY_OFFSET_ARRAY = 8,
    HEADER_OFST_KEY_IMAGE = 12,
    HEADER_OFST_STRING_OFFSET_ARRAY = 16,
    HEADER_OFST_STRING_IMAGE = 20,
    HEADER_OFST_STREAM_OFFSET_ARRAY = 24,
    HEADER_OFST_STREAM_SIZE_ARRAY = 28,
    HEADER_OFST_STREAM_IMAGE = 32,
    HEADER_OFST_ROOT = 36,
    HEADER_OFST_CHECKSUM = 40,
    HEADER_OFST_BSTREAM_OFFSET_ARRAY = 44,
    HEADER_OFST_BSTREAM_SIZE_ARRAY = 48,
    HEADER_OFST_BSTREAM_IMAGE = 52,
};

// Header sizes by version: 40 bytes in versions 1 and 2, 44 in 3, 56 in 4.
enum : unsigned {
    HEADER_SIZE_V1 = 40,
    HEADER_SIZE_V3 = 44,
    HEADER_SIZE_V4 = 56,
};

// The checksummed and filtered header ranges.
enum : unsigned {
    HEADER_FILTER_RANGE1_BEGIN = 8,   // bytes 8..43, checksum word included
    HEADER_FILTER_RANGE1_SIZE = 36,
    HEADER_FILTER_RANGE2_BEGIN = 44,  // bytes 44..55, version 4 only
    HEADER_FILTER_RANGE2_SIZE = 12,
    HEADER_CHECKSUM_RANGE1_SIZE = 32, // bytes 8..39
};

// Flags word (versions 3 and 4). Versions 1 and 2 count as FILTER_BODY.
enum : unsigned {
    KVD_FLAG_FILTER_HEADER = 1,
    KVD_FLAG_FILTER_BODY = 2,
    KVD_FLAG_BIG_ENDIAN = 4,
};

// Type ids of values (and of the writer's value nodes).
enum : int {
    TYPE_NULL = 1,
    TYPE_BOOL = 2,
    TYPE_INTEGER = 3,
    TYPE_LONG_INTEGER = 4,
    TYPE_UNSIGNED = 5,
    TYPE_KEY = 6,
    TYPE_STRING = 7,
    TYPE_STREAM = 8,
    TYPE_BSTREAM = 9,
    TYPE_SINGLE = 10,
    TYPE_DOUBLE = 11,
    TYPE_ARRAY = 12,
    TYPE_OBJECT = 13,
};

// Code bytes. A code c is valid when 0 < c < ID_MAX.
enum : unsigned {
    ID_NULL = 1,
    ID_TRUE = 2,
    ID_FALSE = 3,
    ID_INTEGER_ZERO = 4,
    ID_INTEGER_8 = 5,       // 5..8: signed 1..4 bytes
    ID_LONG_INTEGER_40 = 9, // 9..12: signed 5..8 bytes
    ID_UNSIGNED_8 = 13,     // 13..16: unsigned 1..4 bytes (counts)
    ID_KEY_8 = 17,          // 17..20
    ID_STRING_8 = 21,       // 21..24
    ID_STREAM_8 = 25,       // 25..28
    ID_SINGLE_ZERO = 29,
    ID_SINGLE = 30,
    ID_DOUBLE = 31,
    ID_ARRAY = 32,
    ID_OBJECT = 33,
    ID_BSTREAM_8 = 34,      // 34..37
    ID_MAX = 38,
};
