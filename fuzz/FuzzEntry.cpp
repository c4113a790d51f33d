// libFuzzer's entry point: runs the target's body on one input and keeps the
// input that took the most processor time. At a normal exit the program
// writes its number of inputs, that time and the least time an input took to
// the error output, and the slowest input itself to the file that
// ORVEL_FUZZ_SLOWEST names, so that a run's log shows how far its inputs are
// from the hang limit. Processor time, not wall time: the figure is the
// input's cost, whatever else the machine runs. Within a run it also holds
// what the run itself costs now and then (the sanitizer recycling freed
// blocks, say); the least time of a few runs of that one input is its own.
//
// Which input is the slowest depends on the machine, so nothing here may
// steer the run. This file is built without coverage instrumentation
// (fuzz/CMakeLists.txt), and the copy of the slowest input lives in pages of
// its own, outside the heap: a block taken or given back here would move the
// target's later blocks, and libFuzzer runs an input again when it ends
// holding more blocks than it started with. Those pages are mapped once,
// before the first input: mapped again whenever a longer input became the
// slowest, at moments the clock chose, they would move where the kernel
// puts the sanitizer's large blocks and the driver's mappings.
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "FuzzTarget.h"

namespace {

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class SlowestInput {
public:
    SlowestInput()
    {
        // Address space only: a page is taken when a copy first reaches it.
        void* pages = mmap(nullptr, kCapacity, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (pages != MAP_FAILED)
            mBytes = static_cast<std::uint8_t*>(pages);
    }

    int Run(const std::uint8_t* data, std::size_t size)
    {
        const double start = processSeconds();
        const int result = orvelFuzzOne(data, size);
        const double seconds = processSeconds() - start;
        if (mInputs == 0 || seconds < mFastest)
            mFastest = seconds;
        ++mInputs;
        if (seconds > mSeconds && Keep(data, size))
            mSeconds = seconds;
        return result;
    }

    ~SlowestInput()
    {
        std::fprintf(stderr, "inputs run: %llu, slowest: %.3f s (%zu bytes), fastest: %.3f s, of processor time\n",
                     static_cast<unsigned long long>(mInputs), mSeconds, mSize, mFastest);
        const char* path = std::getenv("ORVEL_FUZZ_SLOWEST");
        if (path != nullptr && mInputs != 0 && mBytes != nullptr) {
            if (std::FILE* file = std::fopen(path, "wb")) {
                std::fwrite(mBytes, 1, mSize, file);
                std::fclose(file);
            }
        }
        if (mBytes != nullptr)
            munmap(mBytes, kCapacity);
    }

private:
    // Far beyond any input libFuzzer makes within the run's memory limit.
    static constexpr std::size_t kCapacity = std::size_t{1} << 30;

    bool Keep(const std::uint8_t* data, std::size_t size)
    {
        if (mBytes == nullptr || size > kCapacity)
            return false;
        if (size != 0)
            std::memcpy(mBytes, data, size);
        mSize = size;
        return true;
    }

    unsigned long long mInputs = 0;
    double mSeconds = 0.0;
    double mFastest = 0.0;
    std::uint8_t* mBytes = nullptr;
    std::size_t mSize = 0;
};

SlowestInput gSlowest;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return gSlowest.Run(data, size);
}
