// Validation of a whole image in place: header, checksum, deciphering.
#pragma once

#include <vector>

#include "kvd/KVDFilter.h"
#include "kvd/KVDFormat.h"

// The header size of a version, 0 for a version that does not exist.
unsigned kvd_header_size(unsigned version);

// The checksum of a plain header of version 3 or 4: bytes 8 to 39 and, in
// version 4, bytes 44 to 55.
kvd_u32 kvd_header_checksum(const unsigned char* header, unsigned version);

// Checks an image of version 3 or 4, deciphers it through `filter` (which
// may be null) and marks it plain. The bytes change even when the result is
// false.
bool predecode_image(unsigned char* data, unsigned size, KVDFilter* filter);
bool predecode_image(std::vector<unsigned char>& image, KVDFilter* filter);
