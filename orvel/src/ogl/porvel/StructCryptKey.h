// The archive key: a format constant that every archive producer shares with
// this library (it ships in every binary; it is no secret). Archives open only
// with this key and the key stream generator's three fixed state words, which
// come with the generator below.
#pragma once

#include "foundation/XorShift128Random.h"

#include <cstdint>

// A build may set another ten-digit key with -DORVEL_STRUCT_CRYPT_KEY=...
#if defined(ORVEL_STRUCT_CRYPT_KEY)
#define STRUCT_CRYPT_KEY_TEXT ORVEL_STRUCT_CRYPT_KEY
#else
#define STRUCT_CRYPT_KEY_TEXT "1853029471"
#endif

// Reads a key text of exactly ten decimal digits into an unsigned 32-bit
// word. False, with key untouched, for any other text or a value above
// 4294967295 (where atoi would be undefined).
constexpr bool parseStructCryptKey(const char* text, std::uint32_t& key)
{
    if (text == nullptr) {
        return false;
    }
    std::uint64_t value = 0;
    int digits = 0;
    for (; text[digits] != '\0'; ++digits) {
        const char c = text[digits];
        if (digits == 10 || c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digits != 10 || value > UINT32_MAX) {
        return false;
    }
    key = static_cast<std::uint32_t>(value);
    return true;
}

static_assert([] {
    std::uint32_t key = 0;
    return parseStructCryptKey(STRUCT_CRYPT_KEY_TEXT, key);
}(), "STRUCT_CRYPT_KEY_TEXT must be ten decimal digits no greater than 4294967295");

// The key as the filter takes it, converted once, when the library is built.
inline constexpr std::uint32_t STRUCT_CRYPT_KEY = [] {
    std::uint32_t key = 0;
    parseStructCryptKey(STRUCT_CRYPT_KEY_TEXT, key);
    return key;
}();
