/*
 * Reads archive values only after checking their kind, and answers a null value, false, no names,
 * 0 or null when the kind does not fit. A key resolved once against a container's key dictionary
 * is reused by index for values of that same container. Any other value falls back to the lookup
 * by name, so both paths give the same answers. Members reads an object's member table once and,
 * given a MemberLayout, keeps each key's position across objects whose key list is the same byte
 * for byte.
 */
#include "Zantrel/ArchiveAccess.h"

#include <cstring>

#include "kvd/KVDObject.h"

namespace checked {

bool isObject(const KVDValue& value)
{
    return value.type() == KVDValue::VALUE_OBJECT;
}

bool isArray(const KVDValue& value)
{
    return value.type() == KVDValue::VALUE_ARRAY;
}

KVDValue member(const KVDValue& value, const char* key)
{
    // The null handle reports the missing key itself without reading memory;
    // values of other kinds would be a caller error to the container.
    if (value.object() != nullptr && !isObject(value))
        return KVDValue();
    return value[key];
}

bool findMember(const KVDValue& value, const char* key, KVDValue& out)
{
    return isObject(value) && value.find(key, out, nullptr);
}

std::vector<std::string> memberNames(const KVDValue& value)
{
    std::vector<std::string> names;
    if (isObject(value))
        value.getKeys(names);
    return names;
}

// When object is null or its dictionary lacks the name, known stays false and index stays 0; entry
// keeps its default, so no layout slot is used until the owner sets one.
ResolvedKey resolveKey(KVDObject* object, const char* name)
{
    ResolvedKey key;
    key.name = name;
    key.object = object;
    key.known = object != nullptr && object->findKey(name, &key.index, nullptr);
    return key;
}

// A null handle or a value from another container takes the by-name path; a non-object of this
// container gives the null value without a report.
KVDValue member(const KVDValue& value, const ResolvedKey& key)
{
    if (value.object() == nullptr || value.object() != key.object)
        return member(value, key.name);
    KVDValue out;
    if (!isObject(value))
        return out;
    if (key.known && value.findByKeyIndex(key.index, out))
        return out;
    // Missing: the lookup by name reports it.
    return value[key.name];
}

bool findMember(const KVDValue& value, const ResolvedKey& key, KVDValue& out)
{
    if (value.object() == nullptr || value.object() != key.object)
        return findMember(value, key.name, out);
    return isObject(value) && key.known && value.findByKeyIndex(key.index, out);
}

// The layout is adopted only for a ready table whose key list fits in MAX_KEY_BYTES, and the byte
// count is taken in 64 bits so count times width cannot wrap; otherwise mLayout stays null and
// find() searches each key.
Members::Members(const KVDValue& value, MemberLayout* layout) : mValue(value)
{
    value.readMemberTable(&mTable);
    if (layout == nullptr || !mTable.ready)
        return;
    const KVDArrayStructure& keys = mTable.keys;
    const kvd_u64 bytes = kvd_u64(keys.valueNum) * keys.width;
    if (bytes > MemberLayout::MAX_KEY_BYTES)
        return;
    // A handful of bytes: compared in place rather than through a call.
    bool same = layout->mWidth == keys.width && layout->mCount == keys.valueNum;
    for (kvd_u64 i = 0; same && i < bytes; ++i)
        same = layout->mKeys[i] == keys.elements[i];
    // Any changed byte, width or count resets every entry to UNKNOWN. For example, 5 keys of width
    // 4 compare 20 bytes.
    if (!same) {
        layout->mCount = keys.valueNum;
        layout->mWidth = keys.width;
        std::memcpy(layout->mKeys, keys.elements, static_cast<std::size_t>(bytes));
        for (MemberLayout::Entry& entry : layout->mEntries)
            entry.position = MemberLayout::UNKNOWN;
    }
    mLayout = layout;
}

// Caches the key index with its position, or ABSENT, so later objects with the same key list skip
// the search, missing keys included; another key index on the same entry searches again.
bool Members::findNew(const ResolvedKey& key, KVDValue& out) const
{
    MemberLayout::Entry& entry = mLayout->mEntries[key.entry];
    kvd_u32 position = 0;
    entry.keyIndex = key.index;
    entry.position = mValue.keyPosition(mTable, key.index, &position) ? position : MemberLayout::ABSENT;
    return entry.position != MemberLayout::ABSENT && mValue.memberAt(mTable, entry.position, out);
}

unsigned arraySize(const KVDValue& value)
{
    return isArray(value) ? value.size() : 0;
}

KVDValue element(const KVDValue& value, unsigned index)
{
    // One read of the array's structure; none past its end.
    KVDValue out;
    if (!isArray(value) || value.elements(index, 1, &out) != 1)
        return KVDValue();
    return out;
}

void floatElements(const KVDValue& value, float* out, unsigned count)
{
    // Elements past what the array yields, or all of them for a non-array, take the null value's
    // float reading.
    const unsigned read = isArray(value) ? value.floatElements(0, count, out) : 0;
    for (unsigned i = read; i < count; ++i)
        out[i] = KVDValue().asFloat();
}

const char* text(const KVDValue& value)
{
    if (value.type() != KVDValue::VALUE_STRING)
        return nullptr;
    return value.asString();
}

const char* textOrEmpty(const KVDValue& value)
{
    const char* t = text(value);
    return t != nullptr ? t : "";
}

const unsigned char* stream(const KVDValue& value, unsigned* size)
{
    *size = 0;
    if (value.type() != KVDValue::VALUE_STREAM)
        return nullptr;
    const unsigned char* bytes = value.asStream();
    if (bytes != nullptr)
        *size = value.streamSize();
    return bytes;
}

} // namespace checked
