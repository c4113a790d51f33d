#include "Zantrel/TreeReadCache.h"

#include <cstring>

const TreeReadCache::Order& TreeReadCache::DrawOrder(const KVDValue& content, std::size_t layerCount,
                                                     std::uint64_t archiveChanges)
{
    Follow(archiveChanges);
    ++mOrderLookups;
    const std::pair<KVDValue, std::size_t> key(content, layerCount);
    auto found = mOrders.find(key);
    if (found != mOrders.end())
        return found->second;

    // Once every layer is named the rest can add nothing.
    Order order;
    if (mSeen.size() < layerCount)
        mSeen.resize(layerCount, 0);
    const unsigned count = checked::arraySize(content);
    for (unsigned i = 0; i < count && order.size() + 1 < layerCount; ++i) {
        ++mOrderEntriesRead;
        const std::int32_t entry = checked::element(content, i).asInt();
        if (entry < 0 || static_cast<std::size_t>(entry) + 1 >= layerCount)
            continue;
        unsigned char& seen = mSeen[static_cast<std::size_t>(entry) + 1];
        if (seen != 0)
            continue;
        seen = 1;
        order.push_back(entry);
    }
    for (std::int32_t entry : order)
        mSeen[static_cast<std::size_t>(entry) + 1] = 0;

    // A kept order costs its entries and its node.
    const std::size_t words = order.size() + 16;
    if (mOrderWords + words > MAX_ORDER_WORDS) {
        mOrders.clear();
        mOrderWords = 0;
    }
    mOrderWords += words;
    return mOrders.emplace(key, std::move(order)).first->second;
}

const checked::ResolvedKey& TreeReadCache::LabelKey(KVDObject* object, const char* label,
                                                    std::uint64_t archiveChanges)
{
    Follow(archiveChanges);
    ++mLabelLookups;
    const std::pair<const KVDObject*, const char*> key(object, label);
    auto found = mLabels.find(key);
    if (found != mLabels.end())
        return found->second;
    if (mLabels.size() >= MAX_LABELS)
        mLabels.clear();
    return mLabels.emplace(key, SearchLabel(object, label)).first->second;
}

checked::ResolvedKey TreeReadCache::SearchLabel(KVDObject* object, const char* label)
{
    mLabelBytesSearched += label != nullptr ? std::strlen(label) + 1 : 0;
    return checked::resolveKey(object, label);
}

void TreeReadCache::Clear()
{
    mOrders.clear();
    mOrderWords = 0;
    mLabels.clear();
}

void TreeReadCache::Follow(std::uint64_t archiveChanges)
{
    if (archiveChanges == mArchiveChanges)
        return;
    Clear();
    mArchiveChanges = archiveChanges;
}
