// Any bytes as a timeline label: decoded character by character from a copy
// of exactly their size, each code point re-encoded and decoded again, and
// the label folded. A label that does not decode must stay as it was; one
// that folds must come out no longer, decode throughout and fold to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzTarget.h"
#include "OrvelDriver/LabelFolding.h"
#include "foundation/DebugOutput.h"

namespace {

bool gTraced = false;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void decodeThroughout(const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        int length = 0;
        std::uint32_t codePoint = 0;
        if (!labels::utf8Decode(data, size, &length, &codePoint))
            return;
        check(length >= 1 && static_cast<std::size_t>(length) <= size);
        char form[labels::UTF8_MAX_LENGTH];
        int written = 0;
        check(labels::utf8Encode(&codePoint, &written, form) == written);
        check(written >= 1 && written <= length);
        int again = 0;
        std::uint32_t same = 0;
        check(labels::utf8Decode(reinterpret_cast<const unsigned char*>(form), static_cast<std::size_t>(written),
                                 &again, &same));
        check(again == written && same == codePoint);
        data += length;
        size -= static_cast<std::size_t>(length);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setDebugSink(DebugSinkBinding{[](void*, const char*) { gTraced = true; }, nullptr});
    return 0;
}

ORVEL_FUZZ_TARGET(data, size)
{
    decodeThroughout(data, size);

    const std::string original(reinterpret_cast<const char*>(data), size);
    std::string label = original;
    gTraced = false;
    labels::Zen2Han(label);
    if (gTraced) {
        check(label == original);
        return 0;
    }
    check(label.size() <= original.size());
    const std::string once = label;
    labels::Zen2Han(label);
    check(!gTraced && label == once);
    return 0;
}
