// A handle to one value inside an opened KVD image: two pointers, copied by
// value, ordered so that it can serve as a map key.
#pragma once

#include <string>
#include <vector>

#include "kvd/KVDFormat.h"
#include "kvd/KVDRead.h"

class KVDObject;
class KVDReadStream;

class KVDValue {
public:
    enum ValueType {
        VALUE_NULL = 0,
        VALUE_BOOL = 1,
        VALUE_INTEGER = 2,
        VALUE_REAL = 3,
        VALUE_STRING = 4,
        VALUE_STREAM = 5,
        VALUE_ARRAY = 6,
        VALUE_OBJECT = 7,
    };

    KVDValue() = default;
    KVDValue(KVDObject* object, const unsigned char* position) : mObject(object), mPtr(position) {}

    bool operator==(const KVDValue& other) const { return mObject == other.mObject && mPtr == other.mPtr; }
    bool operator!=(const KVDValue& other) const { return !(*this == other); }
    bool operator<(const KVDValue& other) const;

    // Inline for the codes of a known type; the others report out of line.
    ValueType type() const {
        if (mObject != nullptr && *mPtr < ID_MAX) {
            const int known = KNOWN_TYPES[kvd_codes[*mPtr].type];
            if (known >= 0)
                return static_cast<ValueType>(known);
        }
        return unusualType();
    }
    KVDObject* object() const { return mObject; }
    KVDValue root() const;
    // Asks the cache for the first `bytes` of the value's image, so that a
    // later read does not wait on memory. Reads nothing and cannot fail.
    void prefetch(unsigned bytes) const
    {
        for (unsigned at = 0; mPtr != nullptr && at < bytes; at += 64)
            __builtin_prefetch(mPtr + at, 0, 2);
    }

    bool asBool() const;
    int asInt() const;
    long long asLongInt() const;
    // Inline for a single-precision value, read as parse_single reads it.
    float asFloat() const { return mObject != nullptr && *mPtr == ID_SINGLE ? read_float(mPtr + 1) : otherAsFloat(); }
    double asDouble() const;
    const char* asString() const;
    const unsigned char* asStream() const;
    unsigned streamSize() const;
    KVDReadStream* createStreamReader() const;

    unsigned size() const;
    unsigned count() const;
    KVDValue operator[](unsigned index) const { return at(index); }
    KVDValue operator[](int index) const { return at(static_cast<unsigned>(index)); }
    KVDValue at(unsigned index) const;
    // Elements first .. first + count - 1 into out, as at() would give them,
    // reading the array's structure once; the number written (none past the
    // end of the array).
    unsigned elements(unsigned first, unsigned count, KVDValue* out) const;
    // The same elements as at(i).asFloat() reads them, with their reports;
    // single-precision elements are read in place.
    unsigned floatElements(unsigned first, unsigned count, float* out) const;
    bool find(const char* key, KVDValue& out, int* hint) const;
    // find() for a key already looked up in the container's key dictionary
    // (KVDObject::findKey).
    bool findByKeyIndex(unsigned keyIndex, KVDValue& out) const;
    // The member structures of an object, read once for several lookups.
    struct MemberTable {
        KVDArrayStructure keys;
        KVDArrayStructure offsets;
        kvd_u64 values = 0; // where member offsets count from, in the image part
        bool ready = false; // false: lookups go the way of findByKeyIndex
    };
    // Reads this object's table, whole, into the caller's, without a
    // report; not ready for anything but an object whose keys and offsets
    // are listed apart and well formed.
    void readMemberTable(MemberTable* table) const;
    // findByKeyIndex(keyIndex, out) through a table this value read.
    bool findByKeyIndex(const MemberTable& table, unsigned keyIndex, KVDValue& out) const;
    // The two steps of that lookup: the position of the key among the keys
    // of a ready table (false when the search does not reach it), then the
    // member at that position. A position depends on the key list alone.
    bool keyPosition(const MemberTable& table, unsigned keyIndex, kvd_u32* position) const;
    bool memberAt(const MemberTable& table, kvd_u32 position, KVDValue& out) const;
    bool find(const std::string& key, KVDValue& out) const { return find(key.c_str(), out, nullptr); }
    KVDValue operator[](const char* key) const { return at(key, nullptr); }
    KVDValue operator[](const std::string& key) const { return at(key.c_str(), nullptr); }
    KVDValue at(const char* key, int* hint) const;
    KVDValue at(const std::string& key) const { return at(key.c_str(), nullptr); }
    bool isExist(const char* key, int* hint) const;
    bool isExist(const std::string& key) const { return isExist(key.c_str(), nullptr); }
    void getKeys(std::vector<std::string>& names) const;

private:
    // The ValueType of each internal type id; -1 where type() reports.
    static constexpr signed char KNOWN_TYPES[TYPE_OBJECT + 1] = {
        -1,          VALUE_NULL,  VALUE_BOOL,   VALUE_INTEGER, VALUE_INTEGER, -1,          -1,
        VALUE_STRING, VALUE_STREAM, VALUE_STREAM, VALUE_REAL,  VALUE_REAL,    VALUE_ARRAY, VALUE_OBJECT,
    };
    ValueType unusualType() const;
    float otherAsFloat() const;
    int internalType() const;
    bool structureAt(kvd_u64 offset, KVDArrayStructure* out) const;
    // The number of elements from first on, at most count, that the array
    // holds, with its structure in a; 0 for anything but an array.
    unsigned elementRun(unsigned first, unsigned count, KVDArrayStructure* a) const;
    KVDValue valueAt(kvd_u64 offset) const;
    bool listedMember(const KVDArrayStructure& keys, const KVDArrayStructure& offsets, unsigned position,
                      KVDValue& out) const;

    KVDObject* mObject = nullptr;
    const unsigned char* mPtr = nullptr;
};
