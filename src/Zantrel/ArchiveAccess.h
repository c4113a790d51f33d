#pragma once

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

// Element count of an array, 0 for anything else.
unsigned arraySize(const KVDValue& value);

// Element index, or the null value when value is not an array or index is
// not below its size.
KVDValue element(const KVDValue& value, unsigned index);

// The text of a string value, null for anything else.
const char* text(const KVDValue& value);

// The text of a string value, "" for anything else.
const char* textOrEmpty(const KVDValue& value);

// The bytes of a stream value and their count; null and 0 for anything else.
const unsigned char* stream(const KVDValue& value, unsigned* size);

} // namespace checked
