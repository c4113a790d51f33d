#pragma once

#include <string>
#include <vector>

#include "kvd/KVDValue.h"

// Checked reading of archive values for the motion player. Archive data is
// hostile: these never hand the container a value of the wrong kind (which the
// debug flavours treat as a caller error) and never index past an array.
namespace checked {

bool isObject(const KVDValue& value);
bool isArray(const KVDValue& value);

// The member by key, as KVDValue::operator[] (which reports a missing key,
// also for the null handle); the null value, silently, when value is a value
// of another kind.
KVDValue member(const KVDValue& value, const char* key);

// KVDValue::find that answers false for a value that is not an object.
bool findMember(const KVDValue& value, const char* key, KVDValue& out);

// The member names of an object in stored order; none for any other value.
std::vector<std::string> memberNames(const KVDValue& value);

// The keys a MemberLayout (below) keeps positions for.
constexpr unsigned MEMBER_LAYOUT_ENTRIES = 32;

// A member key looked up once in one container's key dictionary, so that
// reading the member of many objects of that container skips the search.
struct ResolvedKey {
    const char* name = "";
    KVDObject* object = nullptr;
    unsigned index = 0;
    bool known = false; // the dictionary holds the name
    // Its entry in a MemberLayout, given by the owner of a fixed list of
    // keys; from MEMBER_LAYOUT_ENTRIES on, none.
    unsigned entry = MEMBER_LAYOUT_ENTRIES;
};

ResolvedKey resolveKey(KVDObject* object, const char* name);

// member() and findMember() by a resolved key: the same results and the same
// reports, for values of any container (another container's value is looked
// up by name).
KVDValue member(const KVDValue& value, const ResolvedKey& key);
bool findMember(const KVDValue& value, const ResolvedKey& key, KVDValue& out);

// Where the members of objects that list the same keys in the same order
// are, as the keyframes of a layer mostly do: each key of a fixed list is
// searched once per key list, and its position reused while objects with
// that list follow. A position depends on the key list alone, so the reuse
// finds what the object's own search finds.
class MemberLayout {
public:
    static constexpr unsigned ENTRIES = MEMBER_LAYOUT_ENTRIES;

private:
    friend class Members;
    static constexpr unsigned MAX_KEY_BYTES = 64; // longer key lists are searched each time
    static constexpr kvd_u32 UNKNOWN = 0xFFFFFFFFu;
    static constexpr kvd_u32 ABSENT = 0xFFFFFFFEu;
    struct Entry {
        kvd_u32 keyIndex = 0;
        kvd_u32 position = UNKNOWN;
    };
    kvd_u32 mCount = 0;
    kvd_u32 mWidth = 0; // 0: no key list yet
    unsigned char mKeys[MAX_KEY_BYTES] = {};
    Entry mEntries[ENTRIES];
};

// The members of one value read by resolved keys, the object's structure
// read once: member() and findMember() by these give what they give for the
// value itself. With a layout, the keys' positions are taken from it when
// the object lists the keys the layout last saw.
class Members {
public:
    explicit Members(const KVDValue& value, MemberLayout* layout = nullptr);
    const KVDValue& value() const { return mValue; }
    const KVDValue::MemberTable& table() const { return mTable; }
    // KVDValue::findByKeyIndex through the table, for a ready table.
    bool find(const ResolvedKey& key, KVDValue& out) const
    {
        if (mLayout == nullptr || key.entry >= MemberLayout::ENTRIES)
            return mValue.findByKeyIndex(mTable, key.index, out);
        const MemberLayout::Entry& entry = mLayout->mEntries[key.entry];
        if (entry.position == MemberLayout::UNKNOWN || entry.keyIndex != key.index)
            return findNew(key, out);
        return entry.position != MemberLayout::ABSENT && mValue.memberAt(mTable, entry.position, out);
    }

private:
    // find() for a key whose position the layout does not hold yet.
    bool findNew(const ResolvedKey& key, KVDValue& out) const;

    KVDValue mValue;
    KVDValue::MemberTable mTable;
    MemberLayout* mLayout = nullptr;
};

inline KVDValue member(const Members& members, const ResolvedKey& key)
{
    KVDValue out;
    if (members.table().ready && members.value().object() == key.object && key.known && members.find(key, out))
        return out;
    return member(members.value(), key);
}

inline bool findMember(const Members& members, const ResolvedKey& key, KVDValue& out)
{
    if (members.table().ready && members.value().object() == key.object)
        return key.known && members.find(key, out);
    return findMember(members.value(), key, out);
}

// Element count of an array, 0 for anything else.
unsigned arraySize(const KVDValue& value);

// Element index, or the null value when value is not an array or index is
// not below its size.
KVDValue element(const KVDValue& value, unsigned index);

// Elements 0 .. count - 1 of an array as floats, as element(value, i).asFloat()
// reads each (a missing one reads as 0 with the container's report), with
// the array's structure read once.
void floatElements(const KVDValue& value, float* out, unsigned count);

// The text of a string value, null for anything else.
const char* text(const KVDValue& value);

// The text of a string value, "" for anything else.
const char* textOrEmpty(const KVDValue& value);

// The bytes of a stream value and their count; null and 0 for anything else.
const unsigned char* stream(const KVDValue& value, unsigned* size);

} // namespace checked
