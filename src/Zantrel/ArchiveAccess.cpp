#include "Zantrel/ArchiveAccess.h"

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

unsigned arraySize(const KVDValue& value)
{
    return isArray(value) ? value.size() : 0;
}

KVDValue element(const KVDValue& value, unsigned index)
{
    if (index >= arraySize(value))
        return KVDValue();
    return value.at(index);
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
