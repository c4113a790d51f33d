// The OpenGL driver of the fuzz programs, Mesa's software renderer, set up to
// repeat itself: it draws on the calling thread, and keeps no shader cache on
// disk. Its worker threads would take heap blocks at moments that the
// scheduler chooses, moving the target's blocks, and its cache would make a
// run depend on the runs before it on the same machine. Set before main, so
// that the context made in LLVMFuzzerInitialize sees it.
#include <cstdlib>

namespace {

const bool kSet = [] {
    setenv("LP_NUM_THREADS", "0", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    return true;
}();

} // namespace
