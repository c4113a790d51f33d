// Numbers read from text as the C library reads them in the C locale,
// whatever locale the host has set, so that a log or an archive's text
// reads alike in every host. Pure functions.
#pragma once

#include <cstddef>
#include <string_view>

// Reads the longest beginning of text that strtof reads in the C locale:
// white space, a sign, then a decimal or "0x" hexadecimal number, "inf",
// "infinity", "nan" or "nan(...)". A number beyond the float range reads as
// an infinity, one below it as zero. Returns the characters read; 0, with
// *out = 0, when text begins with no number.
std::size_t readCLocaleFloat(std::string_view text, float* out);

// Reads the longest beginning of text that strtol reads in base 10: white
// space, a sign and decimal digits, held at the bounds of long long beyond
// them. Returns the characters read; 0, with *out = 0, when there is no
// digit.
std::size_t readCLocaleInteger(std::string_view text, long long* out);
