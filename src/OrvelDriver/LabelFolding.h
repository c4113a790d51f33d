// Folding of timeline labels: the full-width forms U+FF01..U+FF5E become
// their ASCII counterparts, so that a label typed in full-width letters names
// the same timeline as its ASCII spelling. Labels are UTF-8 (RFC 2279 forms
// of up to six bytes) and come from archives and hosts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace labels {

// Longest form utf8Encode writes.
enum : int { UTF8_MAX_LENGTH = 6 };

// Folds the label in place. A label that does not decode is traced and left
// as it was, so the lookup that follows uses it unfolded.
void Zen2Han(std::string& label);

// Decodes the character at p, reading at most available bytes. On success
// *length is the number of bytes used (1 to 6) and *codePoint the value.
// Fails on a continuation byte outside 0x80..0xBF, on a sequence that runs
// past available, and on the lead bytes 0xFE and 0xFF, which have no form.
// A stray continuation byte decodes alone to its low six bits; overlong forms
// are accepted.
bool utf8Decode(const unsigned char* p, std::size_t available, int* length, std::uint32_t* codePoint);

// Writes the shortest form of the code point to out (room for
// UTF8_MAX_LENGTH bytes), sets *length and returns it. Code points from
// 0x80000000 up have no form: their six bytes start with 0xFE or 0xFF, which
// utf8Decode refuses.
int utf8Encode(const std::uint32_t* codePoint, int* length, char* out);

} // namespace labels
