// The container's self test: writes a fixed value tree in twenty variants,
// validates, opens and reads each back, and prints what it found on the
// standard output, ending with "full test complete!" when all went well.
#pragma once

#include <vector>

void kvd_test();

// Prints the image's size and its bytes in hex, sixteen to a line.
void dump_image(const std::vector<unsigned char>& image);

// Whether the host stores numbers with the high byte first.
bool is_big_endian();
