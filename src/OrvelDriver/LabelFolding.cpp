/*
 * Folds the full-width forms in a label by decoding each UTF-8 character, shifting code points in
 * the full-width range down to ASCII, and re-encoding each in its shortest form into a new string.
 * The label is replaced only once every character has decoded. utf8Decode and utf8Encode handle
 * the six-byte forms on their own and are also callable outside the fold.
 */
#include "OrvelDriver/LabelFolding.h"

#include "foundation/DebugOutput.h"

namespace labels {

namespace {

constexpr std::uint32_t FULLWIDTH_FIRST = 0xFF01; // full-width '!'
constexpr std::uint32_t FULLWIDTH_LAST = 0xFF5E;  // full-width '~'
// For example, U+FF21, the full-width 'A', minus this offset gives 0x41, 'A'.
constexpr std::uint32_t FULLWIDTH_TO_ASCII = 0xFF00 - 0x20;

} // namespace

void Zen2Han(std::string& label)
{
    std::string result;
    // Folding and re-encoding in the shortest form never make a label longer.
    result.reserve(label.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(label.data());
    std::size_t n = label.size();
    while (n > 0) {
        int length = 0;
        std::uint32_t codePoint = 0;
        if (!utf8Decode(p, n, &length, &codePoint)) {
#if ORVEL_TRACE
            // Traced under the character player's name: it is the one caller.
            debugPrintf(0, __FILE__, __LINE__, "MOrvelPlayer::Zen2Han", "utf8 decode failed: %s\n", label.c_str());
#endif
            // Leaving here drops result before the swap, so the label keeps its original bytes.
            return;
        }
        p += length;
        n -= static_cast<std::size_t>(length);
        if (codePoint >= FULLWIDTH_FIRST && codePoint <= FULLWIDTH_LAST)
            codePoint -= FULLWIDTH_TO_ASCII;
        char bytes[UTF8_MAX_LENGTH];
        int written = 0;
        utf8Encode(&codePoint, &written, bytes);
        result.append(bytes, static_cast<std::size_t>(written));
    }
    label.swap(result);
}

bool utf8Decode(const unsigned char* p, std::size_t available, int* length, std::uint32_t* codePoint)
{
    if (available == 0)
        return false;
    const unsigned lead = p[0];
    if (lead < 0x80) {
        *length = 1;
        *codePoint = lead;
        return true;
    }
    int count = 0;
    // count is the number of leading one bits in lead: 0xEF gives 3, and 0xFE or 0xFF give 7 or 8.
    while (count < 8 && (lead & (0x80u >> count)) != 0)
        ++count;
    // 0xFE and 0xFF would need more than 32 bits; a sequence may not run past
    // the end of the text, whatever follows it in memory.
    if (count > UTF8_MAX_LENGTH || static_cast<std::size_t>(count) > available)
        return false;
    // For EF BC A1: 0x0F << 12, then 0x3C << 6, then 0x21 gives 0xFF21.
    std::uint32_t value = static_cast<std::uint32_t>(lead & (0xFFu >> count)) << (6 * (count - 1));
    for (int i = 1; i < count; ++i) {
        const unsigned c = p[i];
        if ((c & 0xC0) != 0x80)
            return false;
        value |= static_cast<std::uint32_t>(c & 0x3F) << (6 * (count - 1 - i));
    }
    *length = count;
    *codePoint = value;
    return true;
}

int utf8Encode(const std::uint32_t* codePoint, int* length, char* out)
{
    const std::uint32_t c = *codePoint;
    // Defaults to the six-byte form for any value above 0x3FFFFFF.
    int count = 6;
    unsigned lead = 0xFC;
    if (c < 0x80) {
        count = 1;
        lead = 0;
    } else if (c < 0x800) {
        count = 2;
        lead = 0xC0;
    } else if (c <= 0xFFFF) {
        count = 3;
        lead = 0xE0;
    } else if (c <= 0x1FFFFF) {
        count = 4;
        lead = 0xF0;
    } else if (c <= 0x3FFFFFF) {
        count = 5;
        lead = 0xF8;
    }
    // For 0xFF21, the bytes are 0xE0 | 0xF, 0x80 | 0x3C and 0x80 | 0x21, that is EF BC A1.
    out[0] = static_cast<char>(lead | (c >> (6 * (count - 1))));
    for (int i = 1; i < count; ++i)
        out[i] = static_cast<char>(0x80 | ((c >> (6 * (count - 1 - i))) & 0x3F));
    *length = count;
    return count;
}

} // namespace labels
