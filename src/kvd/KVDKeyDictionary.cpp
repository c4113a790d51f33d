// The key dictionary of an opened image: names to key indexes and back,
// with the optional cache of lookups.
#include <algorithm>
#include <cstring>

#include "foundation/DebugOutput.h"
#include "kvd/KVDObject.h"

namespace {
constexpr unsigned kKeyHashBuckets = 307;
} // namespace

bool KVDObject::findKey(const char* name, unsigned* index, int* hint) {
    if (name == nullptr || mRoot == nullptr)
        return false;
    if (mVersion == 1)
        return findKeySorted(name, index);
    const bool cached = hint != nullptr && !mKeyHash.empty();
    bool found = false;
    if (cached && findKeyHash(name, index, &found, hint))
        return found;
    unsigned key = 0;
    found = findKeyTrie(name, &key);
    if (found)
        *index = key;
    if (cached)
        registerKeyHash(name, key, found, hint);
    return found;
}

bool KVDObject::findKeyTrie(const char* name, unsigned* index) const {
    const kvd_u32 slots = mTrieBase.valueNum;
    if (slots == 0)
        return false;
    kvd_u32 s = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name);; ++c) {
        const kvd_u64 t = kvd_u64(get_array_value(&mTrieBase, s)) + *c;
        if (t >= slots || get_array_value(&mTrieCheck, static_cast<kvd_u32>(t)) != s)
            return false;
        if (*c == 0) {
            // A terminal counts only when it is a real key, one whose tail
            // entry leads back to it: with no keys, slot 0 checks itself.
            const kvd_u32 key = get_array_value(&mTrieBase, static_cast<kvd_u32>(t));
            if (key >= mTrieTail.valueNum || get_array_value(&mTrieTail, key) != t)
                return false;
            *index = key;
            return true;
        }
        s = static_cast<kvd_u32>(t);
    }
}

const char* KVDObject::sortedKeyName(unsigned index) const {
    if (index >= mKeyOffsets.valueNum) {
        DEBUG_PRINTF("assert(keyTag < keyOffsetArray.valueNum)");
        return nullptr;
    }
    return mKeyNames.text(get_array_value(&mKeyOffsets, index));
}

bool KVDObject::findKeySorted(const char* name, unsigned* index) const {
    kvd_u32 lo = 0;
    kvd_u32 hi = mKeyOffsets.valueNum;
    while (lo < hi) {
        const kvd_u32 mid = lo + (hi - lo) / 2;
        const char* key = sortedKeyName(mid);
        const int order = std::strcmp(name, key != nullptr ? key : "");
        if (order == 0) {
            *index = mid;
            return true;
        }
        if (order < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return false;
}

std::string KVDObject::getKeyName(unsigned index) const {
    if (mRoot == nullptr)
        return std::string();
    if (mVersion == 1) {
        const char* name = sortedKeyName(index);
        return name != nullptr ? std::string(name) : std::string();
    }
    // From the terminal slot back to the root: each step's byte is the
    // distance from its parent's base. A damaged dictionary could cycle, so
    // the walk stops after as many steps as there are slots.
    const kvd_u32 slots = mTrieBase.valueNum;
    if (index >= mTrieTail.valueNum)
        return std::string();
    const kvd_u32 terminal = get_array_value(&mTrieTail, index);
    if (terminal >= slots)
        return std::string();
    std::string name;
    kvd_u32 s = get_array_value(&mTrieCheck, terminal);
    for (kvd_u32 steps = 0; s != 0; ++steps) {
        if (s >= slots || steps >= slots)
            return std::string();
        const kvd_u32 parent = get_array_value(&mTrieCheck, s);
        if (parent >= slots)
            return std::string();
        const kvd_u32 base = get_array_value(&mTrieBase, parent);
        if (s <= base || s - base > 0xFF)
            return std::string();
        name.push_back(static_cast<char>(s - base));
        s = parent;
    }
    std::reverse(name.begin(), name.end());
    return name;
}

void KVDObject::setKeyHash(bool enable) {
    if (!enable)
        mKeyHash = std::vector<std::vector<KeyHashEntry>>();
    else if (mKeyHash.empty())
        mKeyHash.resize(kKeyHashBuckets);
}

unsigned KVDObject::calcKeyHash(const char* name, int* hint) const {
    // A hint remembers its call site's bucket plus one; one outside the
    // table is ignored and the name hashed again.
    if (*hint >= 1 && *hint <= static_cast<int>(kKeyHashBuckets))
        return static_cast<unsigned>(*hint - 1);
    kvd_u32 h = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c)
        h = h * 37 + *c;
    const unsigned bucket = h % kKeyHashBuckets;
    *hint = static_cast<int>(bucket + 1);
    return bucket;
}

bool KVDObject::findKeyHash(const char* name, unsigned* index, bool* found, int* hint) const {
    for (const KeyHashEntry& entry : mKeyHash[calcKeyHash(name, hint)]) {
        if (entry.name == name) {
            *found = entry.index >= 0;
            if (*found)
                *index = static_cast<unsigned>(entry.index);
            return true;
        }
    }
    return false;
}

void KVDObject::registerKeyHash(const char* name, unsigned index, bool found, int* hint) {
    mKeyHash[calcKeyHash(name, hint)].push_back(KeyHashEntry{name, found ? static_cast<long long>(index) : -1});
}
