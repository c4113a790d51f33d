// Any bytes as a KVD image: validated on a copy, opened in every allocation
// mode and from a stream, and walked whole with a bound on the values
// visited. The caller's bytes must stay as given wherever the mode says so.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "../tests/kvd/TreeWalk.h"
#include "foundation/DebugOutput.h"
#include "kvd/KVDImage.h"
#include "kvd/KVDObject.h"
#include "kvd/TestFilter.h"

namespace {

constexpr unsigned kWalkBudget = 4000;

void walkObject(KVDObject& object) {
    treewalk::walk(object.root(), kWalkBudget);
    if (!object.isOpen())
        return;
    // The key cache, by names the dictionary itself gives back.
    object.setKeyHash(true);
    for (unsigned i = 0; i < 64; ++i) {
        const std::string name = object.getKeyName(i);
        int hint = 0;
        unsigned index = 0;
        object.findKey(name.c_str(), &index, &hint);
        object.findKey(name.c_str(), &index, &hint);
    }
    object.purgeStreams();
    treewalk::walk(object.root(), kWalkBudget);
}

void openInMode(const std::uint8_t* data, unsigned size, int mode, bool filtered) {
    unsigned char* buffer = new unsigned char[size > 0 ? size : 1];
    std::memcpy(buffer, data, size);
    TestFilter filter;
    bool takenOver = false;
    {
        KVDObject object(buffer, size, mode, filtered ? &filter : nullptr);
        takenOver = object.isOpen() && (mode == KVD_ALLOC_ATTACH || mode == KVD_ALLOC_PURGE);
        walkObject(object);
        if (mode != KVD_ALLOC_ATTACH && mode != KVD_ALLOC_PURGE && std::memcmp(buffer, data, size) != 0)
            std::abort(); // the caller's bytes changed in a mode that keeps them
    }
    if (!takenOver)
        delete[] buffer;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Conversion and lookup messages go to the standard output and trace
    // lines to the debug sink; neither is the point here.
    std::freopen("/dev/null", "w", stdout);
    setDebugSink(DebugSinkBinding{[](void*, const char*) {}, nullptr});
    return 0;
}

ORVEL_FUZZ_TARGET(data, size) {
    if (size > (1u << 20))
        return 0;
    const unsigned n = static_cast<unsigned>(size);

    std::vector<unsigned char> copy(data, data + size);
    TestFilter filter;
    if (predecode_image(copy, &filter)) {
        // A validated image opens without a filter.
        KVDObject object(copy, nullptr);
        walkObject(object);
    }
    std::vector<unsigned char> plainCopy(data, data + size);
    predecode_image(plainCopy, nullptr);

    for (int mode = KVD_ALLOC_COPY; mode <= KVD_ALLOC_PURGE_REFER; ++mode) {
        openInMode(data, n, mode, false);
        if (mode != KVD_ALLOC_REFER)
            openInMode(data, n, mode, true);
    }
    TestFilter streamFilter;
    KVDObject fromStream(new KVDMemoryReadStream(data, n), &streamFilter);
    walkObject(fromStream);
    return 0;
}
