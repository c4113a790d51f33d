// Visits every value reachable from a root through the value handle, with
// every read its type allows, up to a bound on the values visited: a damaged
// image may share or loop its offsets. Used by the damaged-image tests and
// the fuzz target.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "kvd/KVDObject.h"
#include "kvd/KVDValue.h"

namespace treewalk {

// Returns a sum of what was read, so that no read can be left out.
inline unsigned long long walk(const KVDValue& root, unsigned budget) {
    unsigned long long sum = 0;
    std::vector<KVDValue> pending{root};
    std::vector<std::string> names;
    unsigned char chunk[64];
    while (!pending.empty() && budget > 0) {
        --budget;
        const KVDValue v = pending.back();
        pending.pop_back();
        switch (v.type()) {
        case KVDValue::VALUE_BOOL:
        case KVDValue::VALUE_INTEGER:
        case KVDValue::VALUE_REAL:
            sum += v.asBool() + static_cast<unsigned>(v.asInt()) + static_cast<unsigned long long>(v.asLongInt());
            sum += static_cast<unsigned long long>(v.asFloat() == 1.0f) + (v.asDouble() == 1.0);
            break;
        case KVDValue::VALUE_STRING:
            sum += std::strlen(v.asString());
            break;
        case KVDValue::VALUE_STREAM: {
            const unsigned char* bytes = v.asStream();
            const unsigned size = v.streamSize();
            for (unsigned i = 0; bytes != nullptr && i < size; ++i)
                sum += bytes[i];
            if (KVDReadStream* reader = v.createStreamReader()) {
                sum += reader->Size();
                for (unsigned got; (got = reader->Read(chunk, sizeof chunk)) > 0;)
                    sum += chunk[got - 1];
                delete reader;
            }
            break;
        }
        case KVDValue::VALUE_ARRAY: {
            const unsigned n = v.size();
            for (unsigned i = 0; i < n && pending.size() < budget; ++i)
                pending.push_back(v[i]);
            break;
        }
        case KVDValue::VALUE_OBJECT: {
            if (v.count() > budget)
                break;
            v.getKeys(names);
            for (const std::string& name : names) {
                KVDValue member;
                if (v.find(name, member))
                    pending.push_back(member);
                sum += v.isExist(name);
            }
            break;
        }
        default:
            break;
        }
        sum += v.root() == root;
    }
    return sum;
}

} // namespace treewalk
