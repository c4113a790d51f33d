/*
 * Sets processor feature flags from CPUID leaf 1, and sets AVX only when XCR0 also allows it. The
 * default constructor reads the hardware on x86 and passes the raw words to the decoding
 * constructor, which tests can feed directly. Off x86, or when leaf 1 cannot be read, every flag
 * stays false.
 */
#include "MeshUtils/CpuFeatures.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define ORVEL_X86 1
#endif

namespace {

constexpr uint32_t EDX_MMX = 1u << 23;
constexpr uint32_t EDX_SSE = 1u << 25;
constexpr uint32_t EDX_SSE2 = 1u << 26;
constexpr uint32_t ECX_OSXSAVE = 1u << 27;
constexpr uint32_t ECX_AVX = 1u << 28;
// XCR0: the OS saves the SSE (bit 1) and AVX (bit 2) register state.
constexpr uint64_t XCR0_SSE_AVX = (1u << 1) | (1u << 2);

#ifdef ORVEL_X86
uint64_t readXcr0()
{
    uint32_t lo = 0;
    uint32_t hi = 0;
    // xgetbv, spelled as bytes so that no -mxsave is needed.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<uint64_t>(hi) << 32) | lo;
}
#endif

} // namespace

CpuFeatures::CpuFeatures(uint32_t leaf1Ecx, uint32_t leaf1Edx, Xcr0Reader readXcr0)
{
    MMX = (leaf1Edx & EDX_MMX) != 0;
    SSE = (leaf1Edx & EDX_SSE) != 0;
    SSE2 = (leaf1Edx & EDX_SSE2) != 0;
    // AVX needs the processor bit and both state bits in XCR0. For example, XCR0 with bit 1 set
    // but bit 2 clear leaves AVX false.
    if ((leaf1Ecx & ECX_OSXSAVE) != 0 && (leaf1Ecx & ECX_AVX) != 0 && readXcr0 != nullptr)
        AVX = (readXcr0() & XCR0_SSE_AVX) == XCR0_SSE_AVX;
}

CpuFeatures::CpuFeatures()
{
#ifdef ORVEL_X86
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0)
        *this = CpuFeatures(ecx, edx, readXcr0);
#endif
}
