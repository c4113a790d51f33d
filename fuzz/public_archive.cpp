// Runs the two device-free archive exports on every input: the check, then
// the texture filter with a callback that writes every byte it is given, so
// that a block handed outside the input is caught by the sanitizers.
#include "FuzzTarget.h"
#include "orvel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void writeEveryByte(unsigned char* pixels, unsigned size)
{
    for (unsigned i = 0; i < size; ++i) {
        pixels[i] = static_cast<unsigned char>(pixels[i] * 31u + 7u);
    }
}

}

ORVEL_FUZZ_TARGET(data, size)
{
    if (size > 0xFFFFFFFFu) {
        return 0;
    }
    // Exact-size heap copies: a read or write one byte past the input is caught.
    std::vector<unsigned char> input(data, data + size);
    const std::vector<unsigned char> before = input;
    OrvelCheckValidObject(input.data(), static_cast<unsigned>(input.size()));
    if (input != before) {
        std::abort();
    }
    OrvelFilterTexture(input.data(), static_cast<unsigned>(input.size()), writeEveryByte);
    return 0;
}
