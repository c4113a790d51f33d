/*
 * Splits a grid division by a ratio into clamped point counts, and adds one mesh's displacement
 * from the identity patch onto another.
 */
#include "MeshUtils/MeshHelpers.h"

#include <cstdint>

#include "MeshUtils/MMeshUtils.h"
#include "foundation/DebugOutput.h"

namespace {

int pointCount(uint64_t part)
{
    // Parts are clamped to 1..MAX_GRID_DIVISION-1 before the +1, so n = 0 gives 2 points on each
    // side.
    if (part == 0)
        part = 1;
    if (part > MAX_GRID_DIVISION - 1)
        part = MAX_GRID_DIVISION - 1;
    return static_cast<int>(part + 1);
}

} // namespace

void splitGridDivision(unsigned n, unsigned a, unsigned b, int* first, int* second)
{
    uint64_t weightA = a;
    uint64_t total = uint64_t(a) + b;
    if (total == 0) {
        weightA = 1;
        total = 2;
    }
    // 64-bit math keeps n*a from overflowing; n = 10, a = 3, b = 1 gives part 7, so first = 8 and
    // second = 4.
    const uint64_t part = uint64_t(n) * weightA / total;
    *first = pointCount(part);
    *second = pointCount(n - part);
}

void combineMesh(const MeshPoints& src, MeshPoints& dst)
{
    // Sizes that differ assert in debug builds and leave dst unchanged.
    if (dst.size() != src.size()) {
        ORVEL_ASSERT(dst.size() == src.size());
        return;
    }
    if (src.size() != MMeshUtils::PATCH_POINTS)
        return;
    MMeshUtils::AddSubBezierPatch(&dst[0].x, &src[0].x, &dst[0].x, MMeshUtils::GetIdentityBezierPatch());
}
