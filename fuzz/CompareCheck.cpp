// The compare half of the addresses_<target> programs (fuzz/AddressCheck.cpp):
// libFuzzer keeps the bytes of every memcmp, strcmp and the like that
// differ, and both sides of every traced 8-byte integer compare, and later
// writes them into inputs; an address there moves with address-space
// randomisation, and so would the run. The hooks here are libFuzzer's, with
// its filters, and look for an eight-byte value that lies in a readable
// mapping of the process above 4 GiB (its heap, stacks, shared libraries;
// the sanitizer's shadow aside), where everything that moves between runs
// lies. Each place that compared one is printed with a stack.
//
// Built without coverage instrumentation, as the entry point it replaces.
#include <execinfo.h>
#include <fcntl.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "AddressCheck.h"

namespace {

// libFuzzer keeps at most this many bytes of a compare.
constexpr std::size_t kWordBytes = 64;
// The sanitizer's allocator takes its blocks from 0x600000000000 up, and the
// kernel maps shared libraries, large blocks and stacks from the top of user
// space down.
constexpr std::uintptr_t kMappedFrom = 0x500000000000;

struct Region {
    std::uintptr_t begin;
    std::uintptr_t end;
    char name[80];
};

struct Site {
    const char* kind;
    std::uintptr_t pc;
    std::uintptr_t value;
    char region[80];
    std::uint8_t bytes[kWordBytes];
    std::size_t size;
    unsigned long long count;
};

// Kept outside the heap, so that the checking takes no block the target
// would otherwise have had.
constexpr std::size_t kMapsCapacity = std::size_t{8} << 20;
char gMaps[kMapsCapacity];
Region gRegions[16384];
std::size_t gRegionCount = 0;
Site gSites[512];
std::size_t gSiteCount = 0;
unsigned long long gHits = 0;
std::uintptr_t gShadowBegin = 0;
std::uintptr_t gShadowEnd = 0;

// The compares libFuzzer would have kept, intercepted and traced.
std::atomic<unsigned long long> gIntercepted{0};
std::atomic<unsigned long long> gTraced{0};

std::atomic<bool> gRecording{false};
std::mutex gLock;
thread_local bool tInside = false;

std::uintptr_t parseHex(const char*& at, const char* end)
{
    std::uintptr_t value = 0;
    for (; at < end; ++at) {
        const char c = *at;
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            break;
        value = value << 4 | digit;
    }
    return value;
}

// Reads /proc/self/maps into gRegions: the readable mappings but the shadow.
void readMaps()
{
    gRegionCount = 0;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    std::size_t size = 0;
    for (;;) {
        const ssize_t got = read(fd, gMaps + size, kMapsCapacity - 1 - size);
        if (got <= 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    close(fd);
    const char* at = gMaps;
    const char* end = gMaps + size;
    while (at < end && gRegionCount < sizeof gRegions / sizeof gRegions[0]) {
        const char* line = at;
        const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (lineEnd == nullptr)
            lineEnd = end;
        at = lineEnd + 1;
        Region region{};
        const char* field = line;
        region.begin = parseHex(field, lineEnd);
        if (field >= lineEnd || *field != '-')
            continue;
        ++field;
        region.end = parseHex(field, lineEnd);
        if (field + 1 >= lineEnd || field[1] != 'r')
            continue;
        if (region.begin >= gShadowBegin && region.end <= gShadowEnd)
            continue;
        // The name is the sixth field, when there is one.
        const char* name = field;
        for (int spaces = 0; name < lineEnd && spaces < 5; ++name) {
            if (*name == ' ') {
                ++spaces;
                while (name + 1 < lineEnd && name[1] == ' ')
                    ++name;
            }
        }
        std::size_t length = static_cast<std::size_t>(lineEnd - name);
        if (length == 0) {
            name = "(anonymous)";
            length = std::strlen(name);
        }
        length = std::min(length, sizeof region.name - 1);
        std::memcpy(region.name, name, length);
        region.name[length] = '\0';
        gRegions[gRegionCount++] = region;
    }
}

const Region* findRegion(std::uintptr_t value)
{
    for (std::size_t i = 0; i < gRegionCount; ++i) {
        if (value >= gRegions[i].begin && value < gRegions[i].end)
            return &gRegions[i];
    }
    return nullptr;
}

// False for a value that cannot be an address the process maps at random:
// the program itself loads at a fixed address below 4 GiB, where its
// addresses are not told apart from small numbers, nor do they move;
// everything the kernel or the sanitizer maps at a random address lies above,
// and below the end of user space. Read without the lock.
bool mayBeAddress(std::uint64_t value)
{
    return value >= (std::uint64_t{1} << 32) && value < (std::uint64_t{1} << 47) &&
           !(value >= gShadowBegin && value < gShadowEnd);
}

// The region that holds value, reading the maps again if none does where
// the process may have mapped more since.
const Region* addressRegion(std::uintptr_t value)
{
    if (const Region* region = findRegion(value))
        return region;
    if (value < kMappedFrom)
        return nullptr;
    readMaps();
    return findRegion(value);
}

// A place for an intercepted function: the return addresses of the few
// calls that led to the one whose return address is pc (the intercepted
// function itself may be reached through a stand-in of the program's).
std::uintptr_t placeOf(std::uintptr_t pc)
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    for (int i = 0; i < count; ++i) {
        if (reinterpret_cast<std::uintptr_t>(frames[i]) != pc)
            continue;
        std::uintptr_t place = pc;
        for (int j = i + 1; j < count && j <= i + 4; ++j)
            place = place * 31 + reinterpret_cast<std::uintptr_t>(frames[j]);
        return place;
    }
    return pc;
}

void record(const char* kind, bool intercepted, std::uintptr_t pc, std::uintptr_t value, const Region& region,
            const void* bytes, std::size_t size)
{
    ++gHits;
    if (intercepted)
        pc = placeOf(pc);
    for (std::size_t i = 0; i < gSiteCount; ++i) {
        if (gSites[i].pc == pc && gSites[i].kind == kind) {
            ++gSites[i].count;
            return;
        }
    }
    if (gSiteCount == sizeof gSites / sizeof gSites[0])
        return;
    Site& site = gSites[gSiteCount++];
    site.kind = kind;
    site.pc = pc;
    site.value = value;
    std::snprintf(site.region, sizeof site.region, "%s", region.name);
    site.size = std::min(size, kWordBytes);
    std::memcpy(site.bytes, bytes, site.size);
    site.count = 1;
    std::fprintf(stderr, "\n%s (place %p) compared 0x%llx, an address in %s; where:\n", kind, reinterpret_cast<void*>(pc),
                 static_cast<unsigned long long>(value), site.region);
    __sanitizer_print_stack_trace();
}

// Holds the lock, and keeps the checker's own calls out of the hooks.
class Hook {
public:
    Hook() : mActive(!tInside)
    {
        if (mActive) {
            tInside = true;
            gLock.lock();
        }
    }
    ~Hook()
    {
        if (mActive) {
            gLock.unlock();
            tInside = false;
        }
    }
    explicit operator bool() const { return mActive; }

private:
    bool mActive;
};

bool recording()
{
    return gRecording.load(std::memory_order_relaxed);
}

// A count that only the thread running the inputs moves much.
void bump(std::atomic<unsigned long long>& count)
{
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Every eight bytes of the first kWordBytes, at any offset: libFuzzer may
// write the word anywhere in an input.
void checkBytes(const char* kind, std::uintptr_t pc, const void* bytes, std::size_t size)
{
    bump(gIntercepted);
    const std::size_t kept = std::min(size, kWordBytes);
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t offset = 0; offset + sizeof(std::uint64_t) <= kept; ++offset) {
        std::uint64_t value;
        std::memcpy(&value, at + offset, sizeof value);
        if (!mayBeAddress(value))
            continue;
        if (Hook hook{}) {
            if (const Region* region = addressRegion(static_cast<std::uintptr_t>(value))) {
                record(kind, true, pc, static_cast<std::uintptr_t>(value), *region, bytes, kept);
                return;
            }
        }
    }
}

void checkValue(const char* kind, std::uintptr_t pc, std::uint64_t value)
{
    if (!mayBeAddress(value))
        return;
    if (Hook hook{}) {
        if (const Region* region = addressRegion(static_cast<std::uintptr_t>(value)))
            record(kind, false, pc, static_cast<std::uintptr_t>(value), *region, &value, sizeof value);
    }
}

std::uintptr_t pcOf(void* pc)
{
    return reinterpret_cast<std::uintptr_t>(pc);
}

std::size_t boundedLength(const char* s, std::size_t n)
{
    std::size_t length = 0;
    while (length < n && s[length] != '\0')
        ++length;
    return length;
}

// A string compare as libFuzzer keeps it: up to the shorter string's end.
void checkStrings(const char* kind, void* pc, const char* s1, const char* s2, std::size_t n)
{
    n = std::min({n, boundedLength(s1, n) + 1, boundedLength(s2, n) + 1});
    if (n <= 1)
        return;
    checkBytes(kind, pcOf(pc), s1, n);
    checkBytes(kind, pcOf(pc), s2, n);
}

} // namespace

extern "C" {

void __sanitizer_weak_hook_memcmp(void* pc, const void* s1, const void* s2, std::size_t n, int result)
{
    if (!recording() || result == 0 || n <= 1)
        return;
    checkBytes("memcmp", pcOf(pc), s1, n);
    checkBytes("memcmp", pcOf(pc), s2, n);
}

void __sanitizer_weak_hook_strncmp(void* pc, const char* s1, const char* s2, std::size_t n, int result)
{
    if (recording() && result != 0)
        checkStrings("strncmp", pc, s1, s2, n);
}

void __sanitizer_weak_hook_strncasecmp(void* pc, const char* s1, const char* s2, std::size_t n, int result)
{
    if (recording() && result != 0)
        checkStrings("strncasecmp", pc, s1, s2, n);
}

void __sanitizer_weak_hook_strcmp(void* pc, const char* s1, const char* s2, int result)
{
    if (recording() && result != 0)
        checkStrings("strcmp", pc, s1, s2, SIZE_MAX);
}

void __sanitizer_weak_hook_strcasecmp(void* pc, const char* s1, const char* s2, int result)
{
    if (recording() && result != 0)
        checkStrings("strcasecmp", pc, s1, s2, SIZE_MAX);
}

// libFuzzer keeps what is searched for.
void __sanitizer_weak_hook_strstr(void* pc, const char*, const char* s2, char*)
{
    if (recording())
        checkBytes("strstr", pcOf(pc), s2, boundedLength(s2, kWordBytes));
}

void __sanitizer_weak_hook_strcasestr(void* pc, const char*, const char* s2, char*)
{
    if (recording())
        checkBytes("strcasestr", pcOf(pc), s2, boundedLength(s2, kWordBytes));
}

void __sanitizer_weak_hook_memmem(void* pc, const void*, std::size_t, const void* s2, std::size_t n2, void*)
{
    if (recording())
        checkBytes("memmem", pcOf(pc), s2, n2);
}

// The traced integer compares of eight bytes, whose both sides libFuzzer
// keeps, equal or not.
void __sanitizer_cov_trace_cmp8(std::uint64_t a, std::uint64_t b)
{
    if (!recording())
        return;
    bump(gTraced);
    checkValue("8-byte compare", pcOf(__builtin_return_address(0)), a);
    checkValue("8-byte compare", pcOf(__builtin_return_address(0)), b);
}

void __sanitizer_cov_trace_const_cmp8(std::uint64_t a, std::uint64_t b)
{
    if (!recording())
        return;
    bump(gTraced);
    checkValue("8-byte compare", pcOf(__builtin_return_address(0)), a);
    checkValue("8-byte compare", pcOf(__builtin_return_address(0)), b);
}

void __sanitizer_cov_trace_switch(std::uint64_t value, std::uint64_t* cases)
{
    // cases: how many, their width in bits, then the values.
    if (!recording() || cases[1] != 64)
        return;
    bump(gTraced);
    checkValue("switch", pcOf(__builtin_return_address(0)), value);
}

} // extern "C"

void compareCheckStart()
{
    std::size_t scale = 0;
    std::size_t offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    gShadowBegin = offset;
    gShadowEnd = offset + ((std::uintptr_t{1} << 47) >> scale);
    readMaps();
}

void recordCompares(bool on)
{
    gRecording.store(on);
}

std::size_t compareSites()
{
    return gSiteCount;
}

void reportCompares(std::size_t inputs)
{
    for (std::size_t i = 0; i < gSiteCount; ++i) {
        const Site& site = gSites[i];
        std::fprintf(stderr, "%s (place %p): %llu times; first 0x%llx in %s, in", site.kind,
                     reinterpret_cast<void*>(site.pc), site.count, static_cast<unsigned long long>(site.value),
                     site.region);
        for (std::size_t b = 0; b < site.size; ++b)
            std::fprintf(stderr, " %02x", site.bytes[b]);
        std::fprintf(stderr, "\n");
    }
    std::fprintf(stderr,
                 "%zu inputs; of the compares libFuzzer learns from, %llu sides of memory and string compares and "
                 "%llu 8-byte compares, %llu held an address, at %zu places\n",
                 inputs, gIntercepted.load(), gTraced.load(), gHits, gSiteCount);
}
