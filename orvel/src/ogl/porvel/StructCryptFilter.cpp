#include "ogl/porvel/StructCryptFilter.h"

StructCryptFilter::StructCryptFilter(std::uint32_t key)
    : mGenerator(key), mKeyWord(0)
{
}

StructCryptFilter::~StructCryptFilter() = default;

void StructCryptFilter::Apply(unsigned char* data, unsigned size)
{
    // Stored archives rely on this exact use of the stream: low byte first,
    // and a new word only once the current one has shifted down to zero, so
    // a word with zero top bytes serves fewer than four bytes.
    for (unsigned i = 0; i < size; ++i) {
        if (mKeyWord == 0) {
            mKeyWord = mGenerator.Next();
        }
        data[i] ^= static_cast<unsigned char>(mKeyWord & 0xFFu);
        mKeyWord >>= 8;
    }
}
