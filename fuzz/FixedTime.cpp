// The C runtime's calendar time, fixed for the fuzz programs. The library
// seeds its generators from the time (the controls' shared generator, the
// resource handler's, the adapter's motion players'); with a fixed clock a
// run is a function of its inputs and libFuzzer's seed, at any hour. Defined
// in the program, with hidden visibility as all its symbols, it takes the C
// runtime's place for the code linked into the program, the library's static
// subsystems among them; the shared libraries it loads keep the real clock.
#include <ctime>

extern "C" std::time_t time(std::time_t* out) noexcept
{
    // Any fixed second will do; this one is 2001-09-09 01:46:40 UTC.
    constexpr std::time_t kFixed = 1000000000;
    if (out != nullptr)
        *out = kFixed;
    return kFixed;
}
