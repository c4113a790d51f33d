// What the archive fuzz targets share: silenced output with a stop only for
// the faults that are the caller's whatever the data, and the exact-size copy
// of an input that they open.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/DebugOutput.h"
#include "kvd/KVDImage.h"
#include "kvd/KVDRead.h"
#include "kvd/KVDWrite.h"

namespace fuzzarchive {

// Inputs beyond this many bytes are passed over.
constexpr std::size_t kMaxInput = 1u << 20;

// Container messages go to the standard output and trace lines to the debug
// sink; neither is the point here. Bad archive data may fail an assertion;
// handing the value handle a value of the wrong kind or an index past an
// array is a fault of the caller, whatever the data.
inline void silenceAndTrapCallerFaults()
{
    std::freopen("/dev/null", "w", stdout);
    setDebugSink(DebugSinkBinding{[](void*, const char*) {}, nullptr});
    setAssertStopHandler([](const char*, int, const char*, const char* expression) {
        if (std::strncmp(expression, "identify_value(mPtr)", 20) == 0 ||
            std::strcmp(expression, "index < a.valueNum") == 0)
            __builtin_trap();
    });
}

// An exact-size heap copy of the input, so that a read one byte past it is
// caught. A header that a mutation changed gets its checksum mended, so that
// the offsets behind it are explored too.
inline std::vector<unsigned char> archiveImage(const std::uint8_t* data, std::size_t size)
{
    std::vector<unsigned char> image(data, data + size);
    if (size >= HEADER_OFST_VERSION + 2) {
        const unsigned version = read_16bit_unsigned(image.data() + HEADER_OFST_VERSION);
        if ((version == 3 || version == 4) && size >= kvd_header_size(version))
            write_32bit_unsigned(image.data() + HEADER_OFST_CHECKSUM, kvd_header_checksum(image.data(), version));
    }
    return image;
}

} // namespace fuzzarchive
