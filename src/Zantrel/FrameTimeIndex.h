// The times of one frame list, kept for the searches of the time step: the
// frame a seek lands on, and how far a walk in either direction goes before
// a frame stops it, found without looking at each frame in between. The
// answers are those of a scan from the list's start or from the walk's
// frame, whatever order the times are in, not-a-number times included.
//
// Times are read on demand from the list's start, in runs that at least
// double what was read, so a search reads at most about twice the frames
// its scan would have read, and each frame once for the index's life.
#pragma once

#include <cstdint>

#include <boost/container/vector.hpp>

#include "foundation/VectorAllocator.h"

class FrameTimeIndex {
public:
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;

    explicit FrameTimeIndex(std::uint32_t count = 0) : mCount(count) {}

    std::uint32_t count() const { return mCount; }

    // The first frame whose time equals t or exceeds it; NONE when none
    // does (t not a number included). timeOf(i) gives frame i's time.
    template <class TimeOf>
    std::uint32_t FirstAtOrAfter(float t, TimeOf&& timeOf)
    {
        if (t != t)
            return NONE;
        const std::uint32_t key = lowKey(t);
        return Search(0, timeOf, [key](const Node& n) { return n.maxLow >= key; });
    }

    // The first frame from `from` on whose time is not at or before t: the
    // one a forward walk to t stops at; NONE when none is.
    template <class TimeOf>
    std::uint32_t FirstAfter(std::uint32_t from, float t, TimeOf&& timeOf)
    {
        if (from >= mCount)
            return NONE;
        if (t != t)
            return from;
        const std::uint32_t key = lowKey(t);
        return Search(from, timeOf, [key](const Node& n) { return n.maxHigh > key; });
    }

    // The last frame up to `from` whose time does not exceed t (or is not a
    // number): the one a backward walk to t stops at; NONE when none is.
    template <class TimeOf>
    std::uint32_t LastNotAfter(std::uint32_t from, float t, TimeOf&& timeOf)
    {
        if (from >= mCount)
            return NONE;
        if (t != t)
            return from;
        if (from >= mBuilt)
            Extend(from + 1, timeOf);
        const std::uint32_t key = lowKey(t);
        return SearchBack(from, [key](const Node& n) { return n.minLow <= key; });
    }

    // Whether the time of frame i, already read, equals t.
    bool SameTime(std::uint32_t i, float t) const
    {
        return i < mBuilt && t == t && mLevels[0][i].maxLow == lowKey(t);
    }

private:
    // Over a block of frames: the greatest time with not-a-number lowest,
    // the greatest with it highest, the least with it lowest, each as an
    // ordered key.
    struct Node {
        std::uint32_t maxLow;
        std::uint32_t maxHigh;
        std::uint32_t minLow;
    };
    using Level = boost::container::vector<Node, VectorAllocator<Node>>;

    // Keys that order the times as <, == and > do: -0 equals 0, and a
    // number's key is never 0 nor all ones, which not-a-number takes.
    static std::uint32_t lowKey(float t);
    static std::uint32_t highKey(float t);
    static Node leaf(float t);

    template <class TimeOf, class Pred>
    std::uint32_t Search(std::uint32_t from, TimeOf& timeOf, Pred pred)
    {
        if (from >= mBuilt)
            Extend(from + 1, timeOf);
        for (std::uint32_t start = from;;) {
            const std::uint32_t found = SearchForward(start, pred);
            if (found != NONE || mBuilt == mCount)
                return found;
            start = mBuilt;
            Extend(mBuilt + 1, timeOf);
        }
    }

    // Frames from mBuilt up to at least `need` (and at least twice as many
    // as read so far), then the blocks above them.
    template <class TimeOf>
    void Extend(std::uint32_t need, TimeOf& timeOf)
    {
        const std::uint32_t from = mBuilt;
        std::uint64_t to = mBuilt * 2ull;
        if (to < need)
            to = need;
        if (to < MIN_RUN)
            to = MIN_RUN;
        if (to > mCount)
            to = mCount;
        if (mLevels.empty())
            mLevels.emplace_back();
        for (std::uint32_t i = from; i < to; ++i)
            mLevels[0].push_back(leaf(timeOf(i)));
        mBuilt = static_cast<std::uint32_t>(to);
        Summarize(from);
    }

    void Summarize(std::uint32_t from);

    template <class Pred>
    std::uint32_t SearchForward(std::uint32_t from, Pred pred) const
    {
        std::size_t level = 0;
        std::uint32_t i = from;
        for (;;) {
            if (i >= mLevels[level].size())
                return NONE;
            if (pred(mLevels[level][i])) {
                while (level > 0) {
                    --level;
                    i *= 2;
                    if (!pred(mLevels[level][i]))
                        ++i;
                }
                return i;
            }
            if ((i & 1) != 0) {
                i = (i >> 1) + 1;
                ++level;
            } else {
                ++i;
            }
        }
    }

    template <class Pred>
    std::uint32_t SearchBack(std::uint32_t from, Pred pred) const
    {
        std::size_t level = 0;
        std::uint32_t i = from;
        for (;;) {
            if (pred(mLevels[level][i])) {
                while (level > 0) {
                    --level;
                    i = 2 * i + 1;
                    if (i >= mLevels[level].size() || !pred(mLevels[level][i]))
                        --i;
                }
                return i;
            }
            if ((i & 1) != 0) {
                --i;
            } else {
                if (i == 0)
                    return NONE;
                i = (i >> 1) - 1;
                ++level;
            }
        }
    }

    static constexpr std::uint32_t MIN_RUN = 64;

    std::uint32_t mCount = 0;
    std::uint32_t mBuilt = 0;
    // Level 0 holds one node per frame read; each level above one per pair
    // of the level below, up to a level of one node.
    boost::container::vector<Level, VectorAllocator<Level>> mLevels;
};
