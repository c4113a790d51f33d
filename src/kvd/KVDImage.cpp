/*
 * Checks and deciphers a whole version-3 or version-4 image in place. It tests the magic and
 * version, rewrites the flags as plain, deciphers and checksums the header ranges, and last
 * deciphers the body span. kvd_header_size and kvd_header_checksum are shared with KVDObject,
 * which runs the same header steps on its own header copy.
 */
#include "kvd/KVDImage.h"

#include <cstring>

#include "kvd/Adler32.h"
#include "kvd/KVDRead.h"

namespace {
// The size below which predecode_image refuses any image.
constexpr unsigned kPredecodeMinSize = HEADER_SIZE_V4;
} // namespace

unsigned kvd_header_size(unsigned version) {
    switch (version) {
    case 1:
    case 2: return HEADER_SIZE_V1;
    case 3: return HEADER_SIZE_V3;
    case 4: return HEADER_SIZE_V4;
    default: return 0;
    }
}

kvd_u32 kvd_header_checksum(const unsigned char* header, unsigned version) {
    // One running Adler-32 sum over bytes 8..39, stopping before the checksum word at 40; version
    // 4 continues it over 44..55.
    Adler32 sum(header + HEADER_FILTER_RANGE1_BEGIN, HEADER_CHECKSUM_RANGE1_SIZE);
    if (version >= 4)
        sum.update(header + HEADER_FILTER_RANGE2_BEGIN, HEADER_FILTER_RANGE2_SIZE);
    return sum;
}

bool predecode_image(unsigned char* data, unsigned size, KVDFilter* filter) {
    if (data == nullptr || size < kPredecodeMinSize)
        return false;
    if (std::memcmp(data + HEADER_OFST_MAGICNUMBER, MAGIC_NUMBER, sizeof MAGIC_NUMBER) != 0)
        return false;
    const unsigned version = read_16bit_unsigned(data + HEADER_OFST_VERSION);
    if (version != 3 && version != 4)
        return false;

    const unsigned flags = read_16bit_unsigned(data + HEADER_OFST_FLAGS);
    // Only the two filter bits are cleared and other bits such as big-endian survive: flags 7
    // become 4, written low byte first.
    const unsigned plain = flags & ~unsigned(KVD_FLAG_FILTER_HEADER | KVD_FLAG_FILTER_BODY);
    data[HEADER_OFST_FLAGS] = static_cast<unsigned char>(plain);
    data[HEADER_OFST_FLAGS + 1] = static_cast<unsigned char>(plain >> 8);

    if (filter != nullptr && (flags & KVD_FLAG_FILTER_HEADER) != 0) {
        // Deciphering comes before the checksum compare because the checksum word at 40..43 lies
        // inside the first filtered range.
        filter->Apply(data + HEADER_FILTER_RANGE1_BEGIN, HEADER_FILTER_RANGE1_SIZE);
        if (version >= 4)
            filter->Apply(data + HEADER_FILTER_RANGE2_BEGIN, HEADER_FILTER_RANGE2_SIZE);
    }
    if (read_32bit_unsigned(data + HEADER_OFST_CHECKSUM) != kvd_header_checksum(data, version))
        return false;
    if (filter == nullptr || (flags & KVD_FLAG_FILTER_BODY) == 0)
        return true;

    // The body must lie between the header and the end of the bytes, checked
    // before the filter sees it: a start past the end would wrap its size.
    const kvd_u32 begin = read_32bit_unsigned(data + HEADER_OFST_KEY_OFFSET_ARRAY);
    const kvd_u32 end = read_32bit_unsigned(
        data + (version >= 4 ? HEADER_OFST_BSTREAM_OFFSET_ARRAY : HEADER_OFST_STREAM_OFFSET_ARRAY));
    if (begin < kvd_header_size(version) || begin > end || end > size)
        return false;
    filter->Apply(data + begin, end - begin);
    return true;
}

bool predecode_image(std::vector<unsigned char>& image, KVDFilter* filter) {
    // A vector of more than 32 bits of size cannot be passed as an unsigned size and is refused.
    if ((static_cast<kvd_u64>(image.size()) >> 32) != 0)
        return false;
    return predecode_image(image.data(), static_cast<unsigned>(image.size()), filter);
}
