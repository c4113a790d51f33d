#pragma once

#include <cstdint>

// Processor features that select the mesh utilities' vector paths. One
// instance, gCpuFeatures, is filled when the library loads.
class CpuFeatures {
public:
    using Xcr0Reader = uint64_t (*)();

    // Reads CPUID on x86; every flag stays false on other processors.
    CpuFeatures();
    // Decodes CPUID leaf 1 (ecx, edx). readXcr0 is called only when the OS
    // has enabled XSAVE (OSXSAVE, ecx bit 27), which makes XGETBV safe.
    CpuFeatures(uint32_t leaf1Ecx, uint32_t leaf1Edx, Xcr0Reader readXcr0);

    bool MMX = false;
    bool SSE = false;
    bool SSE2 = false;
    bool AVX = false;
};

extern const CpuFeatures gCpuFeatures;
