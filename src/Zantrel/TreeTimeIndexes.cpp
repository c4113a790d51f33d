/*
 * Finds or makes the shared index entry of a frame list, counting every indexed frame against one
 * limit.
 */
#include "Zantrel/TreeTimeIndexes.h"

TreeTimeIndexes::Entry* TreeTimeIndexes::Of(const KVDValue& list, std::uint32_t count, std::uint64_t archiveChanges)
{
    if (archiveChanges != mArchiveChanges) {
        Clear();
        mArchiveChanges = archiveChanges;
    }
    if (count == 0)
        return nullptr;
    const auto found = mIndexes.find(list);
    if (found != mIndexes.end())
        return found->second.times.count() == count ? &found->second : nullptr;
    // Compared as a difference so the sum cannot overflow; mFrames stays at most mLimit.
    if (count > mLimit - mFrames)
        return nullptr;
    mFrames += count;
    return &mIndexes.emplace(list, Entry(count)).first->second;
}

void TreeTimeIndexes::Clear()
{
    mIndexes.clear();
    mFrames = 0;
}
