// What the players of one tree read from their archives once for all of
// them: the draw order a priority frame's content gives a player of so many
// layers, and the key a label text names in a container's dictionary.
// Many players, and many layers of one player, share a stored value (one
// long order, one long label), and reading it again for each would cost the
// value's length every time.
//
// Values are told apart by their addresses, which stay theirs while their
// archive lives; the kept reads are dropped whenever the resource manager's
// archives change, since a later archive may take a freed one's addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <boost/container/vector.hpp>

#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/MMotionResourceManager.h"
#include "foundation/MotionAllocator.h"
#include "foundation/VectorAllocator.h"
#include "kvd/KVDValue.h"

class TreeReadCache {
public:
    using Order = boost::container::vector<std::int32_t, VectorAllocator<std::int32_t>>;

    // Kept reads past these are dropped, all at once, and read again as
    // needed: an order is at most a player's layers long, and a step reads
    // a few orders and labels per player, far less than the bounds.
    static constexpr std::size_t MAX_ORDER_WORDS = std::size_t(1) << 20;
    static constexpr std::size_t MAX_LABELS = std::size_t(1) << 17;

    TreeReadCache() = default;
    // A copy starts empty (a clone's tree reads again what it needs).
    TreeReadCache(const TreeReadCache&) {}
    TreeReadCache& operator=(const TreeReadCache&)
    {
        Clear();
        return *this;
    }

    // The draw order that the priority content gives a player of layerCount
    // layers (the root's included): the entries that name a layer below the
    // root (entry + 1 below layerCount), in content order, a layer named
    // again keeping its first entry only. archiveChanges: the resource
    // manager's count of archive changes.
    const Order& DrawOrder(const KVDValue& content, std::size_t layerCount, std::uint64_t archiveChanges);

    // The key of label in object's dictionary (checked::resolveKey). label is
    // a text of a live archive.
    const checked::ResolvedKey& LabelKey(KVDObject* object, const char* label, std::uint64_t archiveChanges);

    // checked::resolveKey, kept nowhere: for texts that may not outlive the
    // call (a host's), searched once per call and container.
    checked::ResolvedKey SearchLabel(KVDObject* object, const char* label);

    // Names: whether two texts read the same, and what the registry answers
    // for a chara and motion text. Each text is
    // read once however many layers name it and however often they restart.
    // Texts are a live archive's (or literals).
    bool SameText(const char* a, const char* b, std::uint64_t archiveChanges);
    // MMotionResourceManager::FindMotion, kept.
    bool FindMotion(MMotionResourceManager& manager, const char* chara, const char* motion, KVDValue primaryRoot,
                    KVDValue* out, std::uint64_t archiveChanges);
    // The width, height and origin a "blank" icon text gives, kept.
    struct BlankIcon {
        int width;
        int height;
        float originX;
        float originY;
    };
    const BlankIcon* FindBlankIcon(const char* icon, std::uint64_t archiveChanges);
    void KeepBlankIcon(const char* icon, const BlankIcon& blank);

    void Clear();

    // Name bytes read: texts told apart, motion names searched and copied.
    std::uint64_t NameBytesRead() const { return mNameBytesRead; }
    void CountNameBytes(std::size_t bytes) { mNameBytesRead += bytes; }

    // Work so far: orders and labels asked for, content entries read, and
    // label bytes the dictionary searches were given.
    std::uint64_t OrderLookups() const { return mOrderLookups; }
    std::uint64_t LabelLookups() const { return mLabelLookups; }
    std::uint64_t OrderEntriesRead() const { return mOrderEntriesRead; }
    std::uint64_t LabelBytesSearched() const { return mLabelBytesSearched; }

private:
    void Follow(std::uint64_t archiveChanges);

    template <class Key, class Value>
    using Map = std::map<Key, Value, std::less<Key>, motion::allocator<std::pair<const Key, Value>>>;

    std::uint64_t mArchiveChanges = 0;
    Map<std::pair<KVDValue, std::size_t>, Order> mOrders;
    std::size_t mOrderWords = 0;
    Map<std::pair<const KVDObject*, const char*>, checked::ResolvedKey> mLabels;
    // Which layers an order being read has met; all clear between reads.
    boost::container::vector<unsigned char, VectorAllocator<unsigned char>> mSeen;
    std::uint64_t mOrderLookups = 0;
    std::uint64_t mLabelLookups = 0;
    std::uint64_t mOrderEntriesRead = 0;
    std::uint64_t mLabelBytesSearched = 0;

    static constexpr std::size_t MAX_NAMES = std::size_t(1) << 17;
    std::uint32_t TextId(const char* text);
    using TextPair = std::pair<const char*, const char*>;
    Map<const char*, std::uint32_t> mTextIds;
    std::unordered_map<std::string_view, std::uint32_t, std::hash<std::string_view>, std::equal_to<std::string_view>,
                       motion::allocator<std::pair<const std::string_view, std::uint32_t>>>
        mTextContents;
    Map<std::pair<std::pair<const MMotionResourceManager*, KVDValue>, TextPair>, std::pair<bool, KVDValue>> mMotions;
    Map<const char*, BlankIcon> mBlankIcons;
    std::uint64_t mNameBytesRead = 0;
};
