// printf formatting as the C locale formats, whatever locale the host has
// set, so that the library's own lines read alike in every host. A pure
// function.
#pragma once

#include <cstdarg>
#include <cstddef>

// Longest text one floating-point conversion gives; a longer one (only a
// width or precision of thousands gives it) is cut there.
enum : std::size_t { C_LOCALE_FLOAT_MAX = 2047 };

// vsnprintf (out, size, format, args) as in the C locale: the decimal point
// of every floating-point conversion is a point. Takes the conversions of
// C99 printf but %n, and no ' flag; for those, and for a format cut inside
// a conversion, returns -1 with out empty. Otherwise out (size > 0) holds
// the text cut to size - 1 characters and terminated, and the return value
// is the length of the whole text.
int formatCLocale(char* out, std::size_t size, const char* format, std::va_list args);
