/*
 * Maps frame times to ordered keys, and rebuilds the index's upper levels after a run of frames is
 * read.
 */
#include "Zantrel/FrameTimeIndex.h"

#include <cstring>

std::uint32_t FrameTimeIndex::lowKey(float t)
{
    if (t != t)
        return 0;
    if (t == 0.0f)
        t = 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    // Positive numbers get the sign bit set and negative ones are inverted. For example, 1.0f
    // (0x3F800000) keys as 0xBF800000, and -1.0f (0xBF800000) keys as 0x407FFFFF, which is below
    // it.
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

std::uint32_t FrameTimeIndex::highKey(float t)
{
    return t != t ? 0xFFFFFFFFu : lowKey(t);
}

FrameTimeIndex::Node FrameTimeIndex::leaf(float t)
{
    const std::uint32_t low = lowKey(t);
    return Node{low, highKey(t), low};
}

void FrameTimeIndex::Summarize(std::uint32_t from)
{
    std::uint32_t first = from;
    for (std::size_t level = 1; mLevels[level - 1].size() > 1; ++level) {
        if (mLevels.size() == level)
            mLevels.emplace_back();
        const Level& below = mLevels[level - 1];
        Level& above = mLevels[level];
        // Only blocks from the ancestor of from onward are recomputed, and a trailing odd node is
        // copied up alone.
        first >>= 1;
        const std::size_t size = (below.size() + 1) / 2;
        above.resize(size, Node{0, 0, 0});
        for (std::size_t i = first; i < size; ++i) {
            Node n = below[2 * i];
            if (2 * i + 1 < below.size()) {
                const Node& m = below[2 * i + 1];
                n.maxLow = n.maxLow > m.maxLow ? n.maxLow : m.maxLow;
                n.maxHigh = n.maxHigh > m.maxHigh ? n.maxHigh : m.maxHigh;
                n.minLow = n.minLow < m.minLow ? n.minLow : m.minLow;
            }
            above[i] = n;
        }
    }
}
