// The byte and string compares of the OpenGL driver, kept from the fuzzer.
//
// The sanitizer's versions of memcmp, strcmp and the like hand libFuzzer
// what they compared, whoever called them, and libFuzzer later writes those
// bytes into inputs. The driver and the compiler it loads compare records of
// their own that hold addresses (state keys, node identities), which move
// with address-space randomisation: a run would depend on where the process
// lies. The sanitizer defines these functions weakly; the definitions here
// take their place and hand a call to the sanitizer's version only when it
// comes from the program or from a library it was linked with, and to the C
// library's otherwise. The library's compares of archive bytes are traced as
// before.
#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <cstdint>

extern "C" {
int __interceptor_memcmp(const void* a, const void* b, std::size_t n);
int __interceptor_bcmp(const void* a, const void* b, std::size_t n);
int __interceptor_strcmp(const char* a, const char* b);
int __interceptor_strncmp(const char* a, const char* b, std::size_t n);
int __interceptor_strcasecmp(const char* a, const char* b);
int __interceptor_strncasecmp(const char* a, const char* b, std::size_t n);
char* __interceptor_strstr(const char* haystack, const char* needle);
char* __interceptor_strcasestr(const char* haystack, const char* needle);
void* __interceptor_memmem(const void* haystack, std::size_t haystackSize, const void* needle, std::size_t needleSize);
}

namespace {

struct CodeRange {
    std::uintptr_t begin;
    std::uintptr_t end;
};

// The executable segments of the objects loaded when the program starts.
CodeRange gLinked[256];
int gLinkedCount = 0;
bool gKnown = false;

struct Plain {
    int (*memcmp)(const void*, const void*, std::size_t);
    int (*bcmp)(const void*, const void*, std::size_t);
    int (*strcmp)(const char*, const char*);
    int (*strncmp)(const char*, const char*, std::size_t);
    int (*strcasecmp)(const char*, const char*);
    int (*strncasecmp)(const char*, const char*, std::size_t);
    char* (*strstr)(const char*, const char*);
    char* (*strcasestr)(const char*, const char*);
    void* (*memmem)(const void*, std::size_t, const void*, std::size_t);
};
Plain gPlain{};

template <class Function>
void resolve(Function& function, const char* name)
{
    function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int addLinked(dl_phdr_info* info, std::size_t, void*)
{
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0 && gLinkedCount < 256) {
            const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
            gLinked[gLinkedCount++] = CodeRange{begin, begin + header.p_memsz};
        }
    }
    return 0;
}

// Before the program's own constructors, so before anything loads a driver.
__attribute__((constructor(101))) void knowLinked()
{
    resolve(gPlain.memcmp, "memcmp");
    resolve(gPlain.bcmp, "bcmp");
    resolve(gPlain.strcmp, "strcmp");
    resolve(gPlain.strncmp, "strncmp");
    resolve(gPlain.strcasecmp, "strcasecmp");
    resolve(gPlain.strncasecmp, "strncasecmp");
    resolve(gPlain.strstr, "strstr");
    resolve(gPlain.strcasestr, "strcasestr");
    resolve(gPlain.memmem, "memmem");
    dl_iterate_phdr(addLinked, nullptr);
    gKnown = true;
}

// True when the call returns into an object loaded later: the driver, the
// compiler it loads, and what they pull in.
bool fromLoaded(void* returnAddress)
{
    if (!gKnown)
        return false;
    const auto at = reinterpret_cast<std::uintptr_t>(returnAddress);
    for (int i = 0; i < gLinkedCount; ++i) {
        if (at >= gLinked[i].begin && at < gLinked[i].end)
            return false;
    }
    return true;
}

} // namespace

#define ORVEL_CALLER __builtin_return_address(0)

extern "C" {

int memcmp(const void* a, const void* b, std::size_t n) noexcept
{
    if (fromLoaded(ORVEL_CALLER) && gPlain.memcmp != nullptr)
        return gPlain.memcmp(a, b, n);
    return __interceptor_memcmp(a, b, n);
}

int bcmp(const void* a, const void* b, std::size_t n) noexcept
{
    if (fromLoaded(ORVEL_CALLER) && gPlain.bcmp != nullptr)
        return gPlain.bcmp(a, b, n);
    return __interceptor_bcmp(a, b, n);
}

int strcmp(const char* a, const char* b) noexcept
{
    if (fromLoaded(ORVEL_CALLER) && gPlain.strcmp != nullptr)
        return gPlain.strcmp(a, b);
    return __interceptor_strcmp(a, b);
}

int strncmp(const char* a, const char* b, std::size_t n) noexcept
{
    if (fromLoaded(ORVEL_CALLER) && gPlain.strncmp != nullptr)
        return gPlain.strncmp(a, b, n);
    return __interceptor_strncmp(a, b, n);
}

int strcasecmp(const char* a, const char* b) noexcept
{
    if (fromLoaded(ORVEL_CALLER) && gPlain.strcasecmp != nullptr)
        return gPlain.strcasecmp(a, b);
    return __interceptor_strcasecmp(a, b);
}

int strncasecmp(const char* a, const char* b, std::size_t n) noexcept
{
    if (fromLoaded(ORVEL_CALLER) && gPlain.strncasecmp != nullptr)
        return gPlain.strncasecmp(a, b, n);
    return __interceptor_strncasecmp(a, b, n);
}

char* strstr(const char* haystack, const char* needle) noexcept
{
    if (fromLoaded(ORVEL_CALLER) && gPlain.strstr != nullptr)
        return gPlain.strstr(haystack, needle);
    return __interceptor_strstr(haystack, needle);
}

char* strcasestr(const char* haystack, const char* needle) noexcept
{
    if (fromLoaded(ORVEL_CALLER) && gPlain.strcasestr != nullptr)
        return gPlain.strcasestr(haystack, needle);
    return __interceptor_strcasestr(haystack, needle);
}

void* memmem(const void* haystack, std::size_t haystackSize, const void* needle, std::size_t needleSize) noexcept
{
    if (fromLoaded(ORVEL_CALLER) && gPlain.memmem != nullptr)
        return gPlain.memmem(haystack, haystackSize, needle, needleSize);
    return __interceptor_memmem(haystack, haystackSize, needle, needleSize);
}

} // extern "C"
