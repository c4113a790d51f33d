/*
 * Implements the accessors of a value handle over an image that a KVDObject holds. Most accessors
 * identify the code byte at mPtr, then parse or convert its payload; when the type does not fit
 * they report and return a zero-like default. Arrays and objects find their structures and members
 * through structureAt and valueAt, which count offsets from the value's code byte and stay inside
 * the object's image part. Object lookups turn a key into a dictionary key index, then bisect
 * members ordered by that index: version-1 images put a key entry before each member, later
 * versions list keys and offsets in two separate structures. A MemberTable keeps those two
 * structures for repeated lookups.
 */
#include "kvd/KVDValue.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "foundation/DebugOutput.h"
#include "kvd/KVDObject.h"
#include "kvd/KVDRead.h"

namespace {

// Reals become integers truncated toward zero; not-a-number gives 0 and a
// value beyond the result's range its nearest end.
int realToInt(double v) {
    // This check must come first: every comparison with not-a-number is false, so NaN would
    // otherwise reach the cast, where its result is undefined.
    if (std::isnan(v))
        return 0;
    // 2147483648.0 is 2^31, the first value whose truncation exceeds INT32_MAX; 2147483647.9 still
    // truncates to INT32_MAX through the cast.
    if (v >= 2147483648.0)
        return INT32_MAX;
    // -2147483649.0 is the first value whose truncation falls below INT32_MIN; -2147483648.9
    // truncates to INT32_MIN through the cast.
    if (v <= -2147483649.0)
        return INT32_MIN;
    return static_cast<int>(v);
}

// Same clamping for 64-bit results, with bounds of plus and minus 2^63.
long long realToLongInt(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 9223372036854775808.0)
        return INT64_MAX;
    // -2^63 is a double that converts exactly, so only values strictly below it are clamped,
    // unlike the upper bound, which itself is out of range.
    if (v < -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<long long>(v);
}

// Conversions round to their result type here, also where the x87 unit of
// 32-bit x86 would keep a wider result in its registers: a store rounds.
float roundToFloat(double v) {
    // Storing into a volatile forces the value out to memory at float width, so the rounding
    // happens here.
    volatile float rounded = static_cast<float>(v);
    return rounded;
}

double roundToDouble(long long v) {
    volatile double rounded = static_cast<double>(v);
    return rounded;
}

} // namespace

// Orders by container first, then by position; std::less gives a total order even over pointers
// into unrelated objects, where a raw < does not.
bool KVDValue::operator<(const KVDValue& other) const {
    if (mObject != other.mObject)
        return std::less<const KVDObject*>()(mObject, other.mObject);
    return std::less<const unsigned char*>()(mPtr, other.mPtr);
}

// A null handle gives 0, which no case in the converters matches, so converting a null handle
// reports and returns the default.
int KVDValue::internalType() const { return mObject != nullptr ? identify_value(mPtr) : 0; }

// Reached from the inline type() when its table does not map the code; an unknown internal id
// reports and reads as VALUE_NULL.
KVDValue::ValueType KVDValue::unusualType() const {
    if (mObject == nullptr)
        return VALUE_NULL;
    switch (identify_value(mPtr)) {
    case TYPE_NULL: return VALUE_NULL;
    case TYPE_BOOL: return VALUE_BOOL;
    case TYPE_INTEGER:
    case TYPE_LONG_INTEGER: return VALUE_INTEGER;
    case TYPE_SINGLE:
    case TYPE_DOUBLE: return VALUE_REAL;
    case TYPE_STRING: return VALUE_STRING;
    case TYPE_STREAM:
    case TYPE_BSTREAM: return VALUE_STREAM;
    case TYPE_ARRAY: return VALUE_ARRAY;
    case TYPE_OBJECT: return VALUE_OBJECT;
    default:
        kvd_report("kvd: internal error: unknown internal type detected.\n");
        return VALUE_NULL;
    }
}

KVDValue KVDValue::root() const { return mObject != nullptr ? mObject->root() : KVDValue(); }

bool KVDValue::asBool() const {
    switch (internalType()) {
    case TYPE_BOOL: return parse_bool(mPtr);
    case TYPE_INTEGER: return parse_integer(mPtr) != 0;
    case TYPE_LONG_INTEGER: return parse_long_integer(mPtr) != 0;
    case TYPE_SINGLE: return parse_single(mPtr) != 0.0f;
    case TYPE_DOUBLE: return parse_double(mPtr) != 0.0;
    default:
        kvd_report("kvd: can't convert value to bool.\n");
        return false;
    }
}

int KVDValue::asInt() const {
    switch (internalType()) {
    case TYPE_BOOL: return parse_bool(mPtr) ? 1 : 0;
    case TYPE_INTEGER: return parse_integer(mPtr);
    // A long integer keeps only its low 32 bits here, wrapping rather than clamping as reals do;
    // 0x100000005 gives 5.
    case TYPE_LONG_INTEGER: return static_cast<int>(static_cast<kvd_u32>(parse_long_integer(mPtr)));
    case TYPE_SINGLE: return realToInt(parse_single(mPtr));
    case TYPE_DOUBLE: return realToInt(parse_double(mPtr));
    default:
        kvd_report("kvd: can't convert value to int.\n");
        return 0;
    }
}

long long KVDValue::asLongInt() const {
    switch (internalType()) {
    case TYPE_BOOL: return parse_bool(mPtr) ? 1 : 0;
    case TYPE_INTEGER: return parse_integer(mPtr);
    case TYPE_LONG_INTEGER: return parse_long_integer(mPtr);
    case TYPE_SINGLE: return realToLongInt(parse_single(mPtr));
    case TYPE_DOUBLE: return realToLongInt(parse_double(mPtr));
    default:
        kvd_report("kvd: can't convert value to long int.\n");
        return 0;
    }
}

float KVDValue::otherAsFloat() const {
    switch (internalType()) {
    case TYPE_BOOL: return parse_bool(mPtr) ? 1.0f : 0.0f;
    // The int widens exactly to double and is rounded once, to float.
    case TYPE_INTEGER: return roundToFloat(parse_integer(mPtr));
    // Rounds to double first, as asDouble does, and then to float, so the result equals asDouble()
    // narrowed to float.
    case TYPE_LONG_INTEGER: return roundToFloat(roundToDouble(parse_long_integer(mPtr)));
    case TYPE_SINGLE: return parse_single(mPtr);
    case TYPE_DOUBLE: return roundToFloat(parse_double(mPtr));
    default:
        kvd_report("kvd: can't convert value to float.\n");
        return 0.0f;
    }
}

double KVDValue::asDouble() const {
    switch (internalType()) {
    case TYPE_BOOL: return parse_bool(mPtr) ? 1.0 : 0.0;
    // Every int is exactly representable as a double, so no rounding step is needed.
    case TYPE_INTEGER: return parse_integer(mPtr);
    case TYPE_LONG_INTEGER: return roundToDouble(parse_long_integer(mPtr));
    case TYPE_SINGLE: return parse_single(mPtr);
    case TYPE_DOUBLE: return parse_double(mPtr);
    default:
        kvd_report("kvd: can't convert value to double.\n");
        return 0.0;
    }
}

// A null handle gives "" without a report; a non-string asserts in debug builds and also gives "".
const char* KVDValue::asString() const {
    if (mObject == nullptr)
        return "";
    ORVEL_ASSERT(identify_value(mPtr) == TYPE_STRING);
    if (identify_value(mPtr) != TYPE_STRING)
        return "";
    // A string index outside the table reads as "", like an unterminated text.
    const char* text = mObject->getString(parse_string(mPtr));
    return text != nullptr ? text : "";
}

// Plain and b-streams have separate tables in the object, each with its own getter; any other type
// gives null after the assert.
const unsigned char* KVDValue::asStream() const {
    if (mObject == nullptr)
        return nullptr;
    const int t = identify_value(mPtr);
    ORVEL_ASSERT(identify_value(mPtr) == TYPE_STREAM || identify_value(mPtr) == TYPE_BSTREAM);
    if (t == TYPE_STREAM)
        return mObject->getStreamData(parse_stream(mPtr));
    if (t == TYPE_BSTREAM)
        return mObject->getBStreamData(parse_bstream(mPtr));
    return nullptr;
}

unsigned KVDValue::streamSize() const {
    if (mObject == nullptr)
        return 0;
    const int t = identify_value(mPtr);
    ORVEL_ASSERT(identify_value(mPtr) == TYPE_STREAM || identify_value(mPtr) == TYPE_BSTREAM);
    if (t == TYPE_STREAM)
        return mObject->streamSize(parse_stream(mPtr));
    if (t == TYPE_BSTREAM)
        return mObject->bstreamSize(parse_bstream(mPtr));
    return 0;
}

KVDReadStream* KVDValue::createStreamReader() const {
    if (mObject == nullptr)
        return nullptr;
    const int t = identify_value(mPtr);
    ORVEL_ASSERT(identify_value(mPtr) == TYPE_STREAM || identify_value(mPtr) == TYPE_BSTREAM);
    if (t == TYPE_STREAM)
        return mObject->createStreamReader(parse_stream(mPtr));
    if (t == TYPE_BSTREAM)
        return mObject->createBStreamReader(parse_bstream(mPtr));
    return nullptr;
}

// The structure at an offset from this value's code byte, inside the image part.
bool KVDValue::structureAt(kvd_u64 offset, KVDArrayStructure* out) const {
    // Dereferences mObject unguarded: each caller checks for a null handle first.
    const KVDBytes& part = mObject->imagePart();
    const kvd_u64 at = part.offsetOf(mPtr);
    // offsetOf answers UINT64_MAX when mPtr is not inside the part, which is treated the same as a
    // structure that fails to parse.
    if (at == UINT64_MAX || !part.arrayStructure(at + offset, out)) {
        DEBUG_PRINTF("damaged array structure");
        return false;
    }
    return true;
}

// The value at an offset from this value's code byte; the null value when it
// does not fit the image part.
KVDValue KVDValue::valueAt(kvd_u64 offset) const {
    const KVDBytes& part = mObject->imagePart();
    const kvd_u64 at = part.offsetOf(mPtr);
    // Both a position outside the part and a target outside it give a null pointer, which becomes
    // the null handle.
    const unsigned char* p = at != UINT64_MAX ? part.value(at + offset) : nullptr;
    if (p == nullptr) {
        DEBUG_PRINTF("value outside the image part");
        return KVDValue();
    }
    return KVDValue(mObject, p);
}

unsigned KVDValue::size() const {
    if (mObject == nullptr)
        return 0;
    ORVEL_ASSERT(identify_value(mPtr) == TYPE_ARRAY);
    KVDArrayStructure offsets;
    // The structure starts on the byte right after the value's code byte.
    if (identify_value(mPtr) != TYPE_ARRAY || !structureAt(1, &offsets))
        return 0;
    return offsets.valueNum;
}

KVDValue KVDValue::at(unsigned index) const {
    if (mObject == nullptr)
        return KVDValue();
    ORVEL_ASSERT(identify_value(mPtr) == TYPE_ARRAY);
    KVDArrayStructure a;
    if (identify_value(mPtr) != TYPE_ARRAY || !structureAt(1, &a))
        return KVDValue();
    ORVEL_ASSERT(index < a.valueNum);
    if (index >= a.valueNum)
        return KVDValue();
    // Element offsets count from the end of the structure: with a 6-byte structure and a listed
    // offset of 10, the element lies 1 + 6 + 10 = 17 bytes past the code byte.
    return valueAt(kvd_u64(1) + a.size + get_array_value(&a, index));
}

unsigned KVDValue::elementRun(unsigned first, unsigned count, KVDArrayStructure* a) const {
    if (mObject == nullptr)
        return 0;
    ORVEL_ASSERT(identify_value(mPtr) == TYPE_ARRAY);
    if (identify_value(mPtr) != TYPE_ARRAY || !structureAt(1, a) || first >= a->valueNum)
        return 0;
    // The run is clipped to what remains: 5 elements, first 3, count 10 gives 2; a first at or
    // past the end gives 0.
    return count < a->valueNum - first ? count : a->valueNum - first;
}

unsigned KVDValue::elements(unsigned first, unsigned count, KVDValue* out) const {
    KVDArrayStructure a;
    const unsigned n = elementRun(first, count, &a);
    for (unsigned i = 0; i < n; ++i)
        out[i] = valueAt(kvd_u64(1) + a.size + get_array_value(&a, first + i));
    return n;
}

namespace {

// Elements of a float run whose offsets are `Width` bytes wide: a single
// whose code byte and payload lie inside, at most `limit` past `base`, is
// read in place with one bound; anything else goes the general way.
template <unsigned Width, class General>
void floatRun(const unsigned char* offsets, unsigned n, const unsigned char* base, kvd_s64 limit, float* out,
              General general)
{
    for (unsigned i = 0; i < n; ++i) {
        // Each listed offset takes Width bytes, so entry i starts i * Width bytes in.
        const kvd_u32 offset = read_unsigned(offsets + kvd_u64(i) * Width, Width);
        // An offset at most limit leaves room for the code byte and a 4-byte payload; limit is
        // signed so that a part with fewer than 5 bytes left gives a negative limit and rejects
        // every offset.
        const unsigned char* p = kvd_s64(offset) <= limit ? base + offset : nullptr;
        if (p != nullptr && *p == ID_SINGLE)
            out[i] = read_float(p + 1);
        else if (p != nullptr && *p == ID_SINGLE_ZERO)
            out[i] = 0.0f;
        else
            out[i] = general(offset);
    }
}

} // namespace

unsigned KVDValue::floatElements(unsigned first, unsigned count, float* out) const {
    KVDArrayStructure a;
    const unsigned n = elementRun(first, count, &a);
    if (n == 0)
        return 0;
    const KVDBytes& part = mObject->imagePart();
    // Offsets count from the end of the structure, which lies inside the
    // part: a single at offset o fits when o + 5 <= the bytes left after it.
    const kvd_u64 start = part.offsetOf(mPtr) + 1 + a.size;
    const unsigned char* base = part.data() + start;
    // For a part of 100 bytes and a start of 40, 60 bytes remain and limit is 55: a single at
    // offset 55 uses bytes 55 to 59, the last ones that fit.
    const kvd_s64 limit = kvd_s64(part.size() - start) - 5;
    // Elements that are not in-place singles are read through asFloat, so they get the same
    // conversions and reports as at(i).asFloat().
    const auto general = [&](kvd_u32 offset) { return valueAt(kvd_u64(1) + a.size + offset).asFloat(); };
    // Points at the offset entry of element first; widths other than 1 to 3 are read as 4 below.
    const unsigned char* offsets = a.elements + kvd_u64(first) * a.width;
    switch (a.width) {
    case 1: floatRun<1>(offsets, n, base, limit, out, general); break;
    case 2: floatRun<2>(offsets, n, base, limit, out, general); break;
    case 3: floatRun<3>(offsets, n, base, limit, out, general); break;
    default: floatRun<4>(offsets, n, base, limit, out, general); break;
    }
    return n;
}

unsigned KVDValue::count() const {
    if (mObject == nullptr)
        return 0;
    ORVEL_ASSERT(identify_value(mPtr) == TYPE_OBJECT);
    KVDArrayStructure first;
    if (identify_value(mPtr) != TYPE_OBJECT || !structureAt(1, &first))
        return 0;
    return first.valueNum;
}

namespace {

// Bisection over n members ordered by key index. keyAt(i, &key) reads the
// key of member i and answers false when the member is damaged, which ends
// the search. True when a member with keyIndex was reached (it was the last
// one read).
template <class KeyAt>
bool bisectByKey(kvd_u32 n, kvd_u32 keyIndex, KeyAt keyAt)
{
    kvd_u32 lo = 0;
    kvd_u32 hi = n;
    while (lo < hi) {
        // Computed as lo plus half the gap so that lo + hi cannot overflow for large n.
        const kvd_u32 mid = lo + (hi - lo) / 2;
        kvd_u32 entryKey = 0;
        // A damaged member ends the search with false, even if the key lies elsewhere.
        if (!keyAt(mid, &entryKey))
            return false;
        if (entryKey == keyIndex)
            return true;
        if (keyIndex < entryKey)
            hi = mid;
        else
            lo = mid + 1;
    }
    return false;
}

} // namespace

bool KVDValue::find(const char* key, KVDValue& out, int* hint) const {
    // Member lookups never use the key cache: the hint is not touched.
    (void)hint;
    if (mObject == nullptr || key == nullptr)
        return false;
    ORVEL_ASSERT(identify_value(mPtr) == TYPE_OBJECT);
    if (identify_value(mPtr) != TYPE_OBJECT)
        return false;
    unsigned keyIndex = 0;
    // A key missing from the dictionary cannot belong to any member, so the lookup ends without
    // touching the object.
    if (!mObject->findKey(key, &keyIndex, nullptr))
        return false;
    return findByKeyIndex(keyIndex, out);
}

bool KVDValue::findByKeyIndex(unsigned keyIndex, KVDValue& out) const {
    if (mObject == nullptr)
        return false;
    ORVEL_ASSERT(identify_value(mPtr) == TYPE_OBJECT);
    if (identify_value(mPtr) != TYPE_OBJECT)
        return false;
    KVDArrayStructure first;
    if (!structureAt(1, &first))
        return false;
    // In version 1 each listed offset leads to a key value, and the member follows directly after
    // that key.
    if (mObject->version() == 1) {
        // Entries: a key value followed by the member, ordered by key index.
        KVDValue member;
        const bool found = bisectByKey(first.valueNum, keyIndex, [&](kvd_u32 i, kvd_u32* entryKey) {
            const kvd_u64 entryOffset = kvd_u64(1) + first.size + get_array_value(&first, i);
            const KVDValue entry = valueAt(entryOffset);
            if (entry.mObject == nullptr || identify_value(entry.mPtr) != TYPE_KEY) {
                DEBUG_PRINTF("damaged object entry");
                return false;
            }
            *entryKey = parse_key(entry.mPtr);
            // The member is read only for the matching entry; adding the key value's size skips
            // past it.
            if (*entryKey == keyIndex)
                member = valueAt(entryOffset + get_value_size(entry.mPtr));
            return true;
        });
        // A key that matched but whose member does not fit the part counts as not found.
        if (!found || member.mObject == nullptr)
            return false;
        out = member;
        return true;
    }

    // A key structure and an offset structure of the same order.
    kvd_u32 position = 0;
    if (!bisectByKey(first.valueNum, keyIndex, [&](kvd_u32 i, kvd_u32* entryKey) {
            *entryKey = get_array_value(&first, i);
            position = i;
            return true;
        }))
        return false;
    KVDArrayStructure offsets;
    // The offset structure follows the key structure, and member offsets count from the end of
    // both.
    return structureAt(kvd_u64(1) + first.size, &offsets) && listedMember(first, offsets, position, out);
}

// Member `position` of an object whose key and offset structures are given.
bool KVDValue::listedMember(const KVDArrayStructure& keys, const KVDArrayStructure& offsets, unsigned position,
                            KVDValue& out) const {
    if (position >= offsets.valueNum)
        return false;
    // With 4 bytes of keys, 3 of offsets and a listed offset of 8, the member lies 1 + 4 + 3 + 8 =
    // 16 bytes past the code byte.
    const KVDValue member = valueAt(kvd_u64(1) + keys.size + offsets.size + get_array_value(&offsets, position));
    if (member.mObject == nullptr)
        return false;
    out = member;
    return true;
}

void KVDValue::readMemberTable(MemberTable* table) const {
    // Version 1, non-objects and null handles leave a table that is not ready, so lookups through
    // it fall back to findByKeyIndex.
    if (mObject == nullptr || mObject->version() == 1 || identify_value(mPtr) != TYPE_OBJECT) {
        *table = MemberTable();
        return;
    }
    const KVDBytes& part = mObject->imagePart();
    const kvd_u64 at = part.offsetOf(mPtr);
    if (at == UINT64_MAX || !part.arrayStructure(at + 1, &table->keys) ||
        !part.arrayStructure(at + 1 + table->keys.size, &table->offsets)) {
        *table = MemberTable();
        return;
    }
    // Unlike the other offsets here, values is measured from the start of the image part, not from
    // the code byte.
    table->values = at + 1 + table->keys.size + table->offsets.size;
    table->ready = true;
}

bool KVDValue::findByKeyIndex(const MemberTable& table, unsigned keyIndex, KVDValue& out) const {
    // A table that is not ready sends the lookup through the structures again.
    if (!table.ready)
        return findByKeyIndex(keyIndex, out);
    kvd_u32 position = 0;
    return keyPosition(table, keyIndex, &position) && memberAt(table, position, out);
}

bool KVDValue::keyPosition(const MemberTable& table, unsigned keyIndex, kvd_u32* position) const {
    return bisectByKey(table.keys.valueNum, keyIndex, [&](kvd_u32 i, kvd_u32* entryKey) {
        *entryKey = get_array_value(&table.keys, i);
        *position = i;
        return true;
    });
}

bool KVDValue::memberAt(const MemberTable& table, kvd_u32 position, KVDValue& out) const {
    // listedMember with the table's start of the values: a member that
    // does not fit goes that way, for its report.
    if (position >= table.offsets.valueNum)
        return false;
    // A member outside the part gives null; listedMember then repeats the lookup through valueAt,
    // which gives the debug message.
    const unsigned char* p = mObject->imagePart().value(table.values + get_array_value(&table.offsets, position));
    if (p == nullptr)
        return listedMember(table.keys, table.offsets, position, out);
    out = KVDValue(mObject, p);
    return true;
}

KVDValue KVDValue::at(const char* key, int* hint) const {
    KVDValue member;
    // A missing key prints a report unless reports are muted, and the null handle is returned
    // either way.
    if (!find(key, member, hint) && !reportsMuted()) {
        std::printf("kvd: undefined object key '%s' is referenced.", key != nullptr ? key : "");
        noteReport();
    }
    return member;
}

// The found member is discarded; only whether the lookup succeeded matters.
bool KVDValue::isExist(const char* key, int* hint) const {
    KVDValue member;
    return find(key, member, hint);
}

void KVDValue::getKeys(std::vector<std::string>& names) const {
    // Cleared first, so a null handle, a non-object or a damaged structure leaves the list empty.
    names.clear();
    if (mObject == nullptr)
        return;
    ORVEL_ASSERT(identify_value(mPtr) == TYPE_OBJECT);
    KVDArrayStructure first;
    if (identify_value(mPtr) != TYPE_OBJECT || !structureAt(1, &first))
        return;
    for (kvd_u32 i = 0; i < first.valueNum; ++i) {
        // From version 2 on, the first structure holds key indices, which are turned straight into
        // names.
        if (mObject->version() != 1) {
            names.push_back(mObject->getKeyName(get_array_value(&first, i)));
            continue;
        }
        // Version 1 lists entry offsets; each entry starts with its key.
        const KVDValue entry = valueAt(kvd_u64(1) + first.size + get_array_value(&first, i));
        if (entry.mObject == nullptr || identify_value(entry.mPtr) != TYPE_KEY) {
            DEBUG_PRINTF("damaged object entry");
            // A damaged entry adds an empty name, so names still line up with member positions.
            names.push_back(std::string());
            continue;
        }
        names.push_back(mObject->getKeyName(parse_key(entry.mPtr)));
    }
}
