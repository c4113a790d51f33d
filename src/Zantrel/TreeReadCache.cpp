/*
 * Memoises reads of archive trees: draw orders, resolved labels, text ids, motion lookups and
 * blank icons, keyed partly by value and text addresses. Every lookup first passes the manager's
 * archive change count to Follow, and a new count clears all tables, because those addresses only
 * identify values while the archives stay the same. A table that reaches its cap is emptied whole,
 * and counters record lookups and bytes read.
 */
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
    // mSeen holds one flag per slot, and slot entry + 1 is used, so it must reach layerCount. It
    // is zero between calls.
    if (mSeen.size() < layerCount)
        mSeen.resize(layerCount, 0);
    const unsigned count = checked::arraySize(content);
    // Entries fill slots 1 to layerCount - 1, so at most layerCount - 1 distinct entries fit, and
    // the loop stops once that many are kept.
    for (unsigned i = 0; i < count && order.size() + 1 < layerCount; ++i) {
        ++mOrderEntriesRead;
        const std::int32_t entry = checked::element(content, i).asInt();
        // Out-of-range and repeated entries are dropped, and the first occurrence wins: content
        // [2, 0, 2, 5] with layerCount 4 yields [2, 0].
        if (entry < 0 || static_cast<std::size_t>(entry) + 1 >= layerCount)
            continue;
        unsigned char& seen = mSeen[static_cast<std::size_t>(entry) + 1];
        if (seen != 0)
            continue;
        seen = 1;
        order.push_back(entry);
    }
    // Only the flags just set are reset, which keeps mSeen zero without clearing the whole array.
    for (std::int32_t entry : order)
        mSeen[static_cast<std::size_t>(entry) + 1] = 0;

    // A kept order costs its entries and its node.
    const std::size_t words = order.size() + 16;
    // Over the word budget every kept order is dropped, which invalidates references returned by
    // earlier calls.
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
    // The table is emptied whole at MAX_LABELS, so the new entry becomes its first.
    if (mLabels.size() >= MAX_LABELS)
        mLabels.clear();
    return mLabels.emplace(key, SearchLabel(object, label)).first->second;
}

checked::ResolvedKey TreeReadCache::SearchLabel(KVDObject* object, const char* label)
{
    mLabelBytesSearched += label != nullptr ? std::strlen(label) + 1 : 0;
    return checked::resolveKey(object, label);
}

bool TreeReadCache::SameText(const char* a, const char* b, std::uint64_t archiveChanges)
{
    // Equal pointers match without touching the table, and null counts as the empty text.
    if (a == b)
        return true;
    Follow(archiveChanges);
    // Ids follow content, so equal texts at different addresses compare equal.
    return TextId(a != nullptr ? a : "") == TextId(b != nullptr ? b : "");
}

std::uint32_t TreeReadCache::TextId(const char* text)
{
    auto found = mTextIds.find(text);
    if (found != mTextIds.end())
        return found->second;
    if (mTextIds.size() >= MAX_NAMES) {
        mTextIds.clear();
        mTextContents.clear();
    }
    const std::string_view content(text);
    mNameBytesRead += content.size() + 1;
    // emplace keeps the id already given to this content under another address. Ids restart at 0
    // after a clear, since both maps are cleared together.
    const std::uint32_t id =
        mTextContents.emplace(content, static_cast<std::uint32_t>(mTextContents.size())).first->second;
    mTextIds.emplace(text, id);
    return id;
}

bool TreeReadCache::FindMotion(MMotionResourceManager& manager, const char* chara, const char* motion,
                               KVDValue primaryRoot, KVDValue* out, std::uint64_t archiveChanges)
{
    Follow(archiveChanges);
    const auto key = std::make_pair(std::make_pair(static_cast<const MMotionResourceManager*>(&manager), primaryRoot),
                                    TextPair(chara, motion));
    auto found = mMotions.find(key);
    if (found == mMotions.end()) {
        // The key holds the manager, the primary root and both text addresses. Failed lookups are
        // kept too, so a missing motion is not searched again until the archives change.
        if (mMotions.size() >= MAX_NAMES)
            mMotions.clear();
        KVDValue value;
        mNameBytesRead += std::strlen(chara) + std::strlen(motion) + 2;
        const bool ok = manager.FindMotion(chara, motion, &value, primaryRoot);
        found = mMotions.emplace(key, std::make_pair(ok, value)).first;
    }
    *out = found->second.second;
    return found->second.first;
}

const TreeReadCache::BlankIcon* TreeReadCache::FindBlankIcon(const char* icon, std::uint64_t archiveChanges)
{
    Follow(archiveChanges);
    auto found = mBlankIcons.find(icon);
    // Null means no blank icon was kept for this text address since the last clear.
    return found != mBlankIcons.end() ? &found->second : nullptr;
}

void TreeReadCache::KeepBlankIcon(const char* icon, const BlankIcon& blank)
{
    if (mBlankIcons.size() >= MAX_NAMES)
        mBlankIcons.clear();
    mNameBytesRead += std::strlen(icon) + 1;
    mBlankIcons.emplace(icon, blank);
}

void TreeReadCache::Clear()
{
    mOrders.clear();
    mOrderWords = 0;
    mLabels.clear();
    mTextIds.clear();
    mTextContents.clear();
    mMotions.clear();
    mBlankIcons.clear();
}

void TreeReadCache::Follow(std::uint64_t archiveChanges)
{
    if (archiveChanges == mArchiveChanges)
        return;
    // Every table and the order budget are dropped before the new count is stored.
    Clear();
    mArchiveChanges = archiveChanges;
}
