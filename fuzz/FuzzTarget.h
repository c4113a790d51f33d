// The entry point of every fuzz target, timed. At a normal exit the program
// writes its number of inputs and its slowest input's time to the error
// output, and the slowest input itself to the file that ORVEL_FUZZ_SLOWEST
// names, so that a run's log shows how far its inputs are from the hang limit.
//
//   ORVEL_FUZZ_TARGET(data, size) { ... return 0; }
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fuzztiming {

class SlowestInput {
public:
    template <typename Target>
    int Run(const std::uint8_t* data, std::size_t size, Target target)
    {
        const auto start = std::chrono::steady_clock::now();
        const int result = target(data, size);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++mInputs;
        if (seconds > mSeconds) {
            mSeconds = seconds;
            mInput.assign(data, data + size);
        }
        return result;
    }

    ~SlowestInput()
    {
        std::fprintf(stderr, "inputs run: %llu, slowest: %.3f s (%zu bytes)\n",
                     static_cast<unsigned long long>(mInputs), mSeconds, mInput.size());
        const char* path = std::getenv("ORVEL_FUZZ_SLOWEST");
        if (path == nullptr || mInputs == 0)
            return;
        if (std::FILE* file = std::fopen(path, "wb")) {
            std::fwrite(mInput.data(), 1, mInput.size(), file);
            std::fclose(file);
        }
    }

private:
    unsigned long long mInputs = 0;
    double mSeconds = 0.0;
    std::vector<std::uint8_t> mInput;
};

inline SlowestInput& slowest()
{
    static SlowestInput instance;
    return instance;
}

} // namespace fuzztiming

#define ORVEL_FUZZ_TARGET(data, size)                                                    \
    static int orvelFuzzOne(const std::uint8_t* data, std::size_t size);                 \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)    \
    {                                                                                    \
        return fuzztiming::slowest().Run(data, size, orvelFuzzOne);                      \
    }                                                                                    \
    static int orvelFuzzOne(const std::uint8_t* data, std::size_t size)
