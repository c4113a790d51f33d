// A driver in libFuzzer's place that runs a target's body over the inputs
// named on its command line (files, or folders of them, in the order of their
// names) and fails, with exit status 3, if a fuzz run of those inputs would
// depend on where the process's blocks lie:
// - a compare that libFuzzer learns values from held an address of the
//   process (fuzz/CompareCheck.cpp);
// - an input covered other edges, or an edge another number of times, when
//   the heap handed out its blocks in another order (fuzz/ShuffledHeap.cpp):
//   a path that follows the order of two addresses. libFuzzer counts those
//   as features; in a run whose heap lies otherwise, as the OpenGL driver
//   makes it, the run would keep other inputs.
// Each input runs once with its compares checked, then twice under two
// shuffles of the heap whose coverage must agree. The places where it does
// not are printed with their function and line: each is a compare of
// addresses for order, or a hash of one, whose outcome the program's
// meaning does not fix.
//
// Built without coverage instrumentation, as the entry point it replaces.
#include <dirent.h>
#include <execinfo.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AddressCheck.h"
#include "ShuffledHeap.h"

// Gives back the library's shared generator, where the target links it; the
// next use makes it again from the calendar time, which the fuzz programs
// fix.
__attribute__((weak)) void releaseSharedRandom();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// A fault the sanitizers find exits with 1.
constexpr int kFoundAddress = 3;

// The coverage counters of each instrumented module and the places they
// count, as the compiler hands them to libFuzzer.
struct Module {
    std::uint8_t* counters;
    std::size_t size;
    const std::uintptr_t* places;
};
Module gModules[64];
std::size_t gCounterModules = 0;
std::size_t gPlaceModules = 0;

// libFuzzer's feature of a counter: which of these ranges its count falls in.
std::uint8_t bucketOf(std::uint8_t count)
{
    if (count <= 3)
        return count;
    if (count < 8)
        return 4;
    if (count < 16)
        return 5;
    if (count < 32)
        return 6;
    return count < 128 ? 7 : 8;
}

void clearCounters()
{
    for (std::size_t m = 0; m < gCounterModules; ++m)
        std::memset(gModules[m].counters, 0, gModules[m].size);
}

void takeBuckets(std::vector<std::uint8_t>& buckets)
{
    buckets.clear();
    for (std::size_t m = 0; m < gCounterModules; ++m) {
        for (std::size_t i = 0; i < gModules[m].size; ++i)
            buckets.push_back(bucketOf(gModules[m].counters[i]));
    }
}

std::uintptr_t placeAt(std::size_t index)
{
    for (std::size_t m = 0; m < gCounterModules; ++m) {
        if (index < gModules[m].size)
            return m < gPlaceModules ? gModules[m].places[2 * index] : 0;
        index -= gModules[m].size;
    }
    return 0;
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bytes.clear();
    std::uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return true;
}

void listInputs(const std::string& path, std::vector<std::string>& inputs)
{
    struct stat info{};
    if (stat(path.c_str(), &info) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        inputs.push_back(path);
        return;
    }
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        inputs.push_back(path + "/" + name);
}

// Runs one input on an exact-size copy, as libFuzzer hands the target.
void runInput(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> copy(bytes);
    LLVMFuzzerTestOneInput(copy.data(), copy.size());
}

} // namespace

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end)
{
    if (gCounterModules < sizeof gModules / sizeof gModules[0] && begin < end) {
        gModules[gCounterModules].counters = begin;
        gModules[gCounterModules++].size = static_cast<std::size_t>(end - begin);
    }
}

extern "C" void __sanitizer_cov_pcs_init(const std::uintptr_t* begin, const std::uintptr_t* end)
{
    if (gPlaceModules < gCounterModules && begin < end)
        gModules[gPlaceModules++].places = begin;
}

int main(int argc, char** argv)
{
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i)
        listInputs(argv[i], inputs);
    // The unwinder loads itself on its first use.
    void* frame[1];
    backtrace(frame, 1);
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);
    compareCheckStart();

    // The places whose coverage moved, each printed once.
    std::vector<std::uintptr_t> moved;
    std::size_t movedInputs = 0;
    std::vector<std::uint8_t> bytes, first, second;
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        const std::string& input = inputs[n];
        if (!readFile(input, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 2;
        }
        const std::size_t before = compareSites();
        recordCompares(true);
        runInput(bytes);
        recordCompares(false);
        for (std::size_t i = before; i < compareSites(); ++i)
            std::fprintf(stderr, "  (first in %s)\n", input.c_str());

        for (int run = 0; run < 2; ++run) {
            // The shared generator goes on from input to input where the
            // target keeps it: both runs start it alike, so that only the
            // heap's order differs between them.
            if (releaseSharedRandom != nullptr)
                releaseSharedRandom();
            clearCounters();
            shuffledHeapBegin(2 * n + static_cast<std::uint64_t>(run));
            runInput(bytes);
            shuffledHeapEnd();
            takeBuckets(run == 0 ? first : second);
        }
        if (first == second)
            continue;
        ++movedInputs;
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (first[i] == second[i])
                continue;
            const std::uintptr_t place = placeAt(i);
            if (std::find(moved.begin(), moved.end(), place) != moved.end())
                continue;
            moved.push_back(place);
            char where[1024];
            __sanitizer_symbolize_pc(reinterpret_cast<void*>(place), "%F %S", where, sizeof where);
            std::fprintf(stderr, "\ncoverage at %p %s moved with the heap's order (first in %s)\n",
                         reinterpret_cast<void*>(place), where, input.c_str());
        }
    }

    // The target's own messages may leave a line open.
    std::fprintf(stderr, "\n");
    reportCompares(inputs.size());
    std::fprintf(stderr, "%zu inputs; the coverage of %zu moved with the order of the heap's blocks, at %zu places\n",
                 inputs.size(), movedInputs, moved.size());
    return compareSites() == 0 && moved.empty() ? 0 : kFoundAddress;
}
