// The time indexes of the frame lists that the players of one tree share
// (a motion's priority and tag lists, which every child or particle playing
// that motion seeks and walks): each list is indexed once for the tree,
// not once per player.
//
// Lists are told apart by their values, whose addresses stay theirs while
// their archive lives; the indexes are dropped whenever the resource
// manager's archives change, since a later archive may take a freed one's
// addresses.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include <boost/container/vector.hpp>

#include "Zantrel/FrameTimeIndex.h"
#include "foundation/MotionAllocator.h"
#include "foundation/VectorAllocator.h"
#include "kvd/KVDValue.h"

class TreeTimeIndexes {
public:
    // Frames the tree indexes at most, all lists together; a list past it
    // is searched by a scan and walked frame by frame, with the same
    // answers.
    static constexpr std::uint64_t MAX_FRAMES = std::uint64_t(1) << 19;

    TreeTimeIndexes() = default;
    // A copy starts empty (a clone's tree indexes again what it seeks).
    TreeTimeIndexes(const TreeTimeIndexes& other) : mLimit(other.mLimit) {}
    TreeTimeIndexes& operator=(const TreeTimeIndexes& other)
    {
        Clear();
        mLimit = other.mLimit;
        return *this;
    }

    // What the tree keeps of one list: its times, and for a tag list the
    // frames that raise something when a walk enters them (in rising
    // order, once `eventsKnown`).
    struct Entry {
        explicit Entry(std::uint32_t count) : times(count) {}
        FrameTimeIndex times;
        boost::container::vector<std::uint32_t, VectorAllocator<std::uint32_t>> eventFrames;
        bool eventsKnown = false;
    };

    // The entry of list, of count frames; nullptr for an empty list or one
    // past the bound. Valid until the next call.
    Entry* Of(const KVDValue& list, std::uint32_t count, std::uint64_t archiveChanges);

    void Clear();

    // Lowers the bound (tests: 0 gives the scans of every list).
    void SetLimit(std::uint64_t frames)
    {
        Clear();
        mLimit = frames;
    }

private:
    template <class Key, class Value>
    using Map = std::map<Key, Value, std::less<Key>, motion::allocator<std::pair<const Key, Value>>>;

    std::uint64_t mArchiveChanges = 0;
    std::uint64_t mFrames = 0;
    std::uint64_t mLimit = MAX_FRAMES;
    Map<KVDValue, Entry> mIndexes;
};
