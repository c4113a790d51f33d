/*
 * Checks that CpuFeatures decodes the CPUID leaf-one ECX and EDX bits, and that it calls its XCR0
 * reader only when both OSXSAVE and AVX are set. AVX is reported only when XCR0 also holds the SSE
 * and AVX state. A counting fake reader returns each case's chosen XCR0. The library-wide
 * gCpuFeatures record is then compared with one built freshly on this processor.
 */
#include <gtest/gtest.h>

#include "MeshUtils/CpuFeatures.h"

namespace {

int gXcr0Reads = 0;
uint64_t gXcr0 = 0;

// Counts its calls, so each case can check whether XCR0 was read at all.
uint64_t fakeXcr0()
{
    ++gXcr0Reads;
    return gXcr0;
}

TEST(CpuFeatures, DecodesLeafOneAndReadsXcr0OnlyWhenTheOsAllowsIt)
{
    constexpr uint32_t MMX = 1u << 23, SSE = 1u << 25, SSE2 = 1u << 26;
    constexpr uint32_t OSXSAVE = 1u << 27, AVX = 1u << 28;
    struct Case {
        uint32_t ecx, edx;
        uint64_t xcr0;
        bool mmx, sse, sse2, avx;
        int xcr0Reads;
    };
    // XCR0 6 has bits 1 and 2 set (SSE and AVX state); 2 has only bit 1, so AVX stays off even
    // though the processor reports it.
    const Case cases[] = {
        {0, 0, 0, false, false, false, false, 0},
        {0, MMX | SSE | SSE2, 0, true, true, true, false, 0},
        {0, SSE, 0, false, true, false, false, 0},
        {AVX, SSE | SSE2, 6, false, true, true, false, 0},      // no OSXSAVE: XGETBV not executed
        {OSXSAVE | AVX, SSE | SSE2, 6, false, true, true, true, 1},
        {OSXSAVE | AVX, SSE | SSE2, 2, false, true, true, false, 1}, // OS keeps no AVX state
        {OSXSAVE, SSE | SSE2, 6, false, true, true, false, 0},       // no AVX bit
    };
    for (const Case& c : cases) {
        gXcr0Reads = 0;
        gXcr0 = c.xcr0;
        const CpuFeatures f(c.ecx, c.edx, fakeXcr0);
        EXPECT_EQ(f.MMX, c.mmx);
        EXPECT_EQ(f.SSE, c.sse);
        EXPECT_EQ(f.SSE2, c.sse2);
        EXPECT_EQ(f.AVX, c.avx);
        EXPECT_EQ(gXcr0Reads, c.xcr0Reads);
    }
}

TEST(CpuFeatures, LibraryRecordMatchesThisProcessor)
{
#if defined(__x86_64__)
    EXPECT_TRUE(gCpuFeatures.SSE); // every x86-64 processor has SSE and SSE2
    EXPECT_TRUE(gCpuFeatures.SSE2);
#elif !defined(__i386__)
    // On processors other than x86, every flag stays false.
    EXPECT_FALSE(gCpuFeatures.MMX || gCpuFeatures.SSE || gCpuFeatures.SSE2 || gCpuFeatures.AVX);
#endif
    EXPECT_EQ(CpuFeatures().SSE, gCpuFeatures.SSE);
    EXPECT_EQ(CpuFeatures().AVX, gCpuFeatures.AVX);
}

} // namespace
