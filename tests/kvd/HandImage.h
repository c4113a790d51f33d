// Images assembled by hand, byte by byte, for the reader's tests: versions 1
// and 2 (which no writer makes) and small images of versions 3 and 4 whose
// every byte the test controls. Checksums come from zlib.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "kvd/KVDFilter.h"

namespace handimage {

using Bytes = std::vector<std::uint8_t>;

inline void putLE(Bytes& out, std::uint64_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void put32(Bytes& image, unsigned at, std::uint32_t v) {
    for (unsigned i = 0; i < 4; ++i)
        image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint32_t get32(const Bytes& image, unsigned at) {
    return image[at] | (image[at + 1] << 8) | (image[at + 2] << 16) | (std::uint32_t(image[at + 3]) << 24);
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An array structure: count (code 13 to 16), width byte 12 + width, elements.
inline Bytes structure(const std::vector<std::uint32_t>& values, unsigned width = 0) {
    std::uint32_t largest = 0;
    for (std::uint32_t v : values)
        largest = v > largest ? v : largest;
    auto widthOf = [](std::uint64_t v) -> unsigned { return v < 0x100 ? 1 : v < 0x10000 ? 2 : v < 0x1000000 ? 3 : 4; };
    if (width == 0)
        width = widthOf(largest);
    Bytes out;
    const unsigned countWidth = widthOf(values.size());
    out.push_back(static_cast<std::uint8_t>(12 + countWidth));
    putLE(out, values.size(), countWidth);
    out.push_back(static_cast<std::uint8_t>(12 + width));
    for (std::uint32_t v : values)
        putLE(out, v, width);
    return out;
}

// Values, each a code byte and its payload.
inline Bytes vInt(std::int32_t v) {
    if (v == 0)
        return {4};
    unsigned w = (v >= -128 && v <= 127) ? 1 : (v >= -32768 && v <= 32767) ? 2 : (v >= -8388608 && v <= 8388607) ? 3 : 4;
    Bytes out{static_cast<std::uint8_t>(4 + w)};
    putLE(out, static_cast<std::uint32_t>(v), w);
    return out;
}
inline Bytes vLong(std::int64_t v, unsigned bytes) { // 5 to 8 payload bytes
    Bytes out{static_cast<std::uint8_t>(9 + bytes - 5)};
    putLE(out, static_cast<std::uint64_t>(v), bytes);
    return out;
}
inline Bytes vIndex(std::uint8_t firstCode, std::uint32_t index) {
    unsigned w = index < 0x100 ? 1 : index < 0x10000 ? 2 : index < 0x1000000 ? 3 : 4;
    Bytes out{static_cast<std::uint8_t>(firstCode + w - 1)};
    putLE(out, index, w);
    return out;
}
inline Bytes vString(std::uint32_t index) { return vIndex(21, index); }
inline Bytes vStream(std::uint32_t index) { return vIndex(25, index); }
inline Bytes vBStream(std::uint32_t index) { return vIndex(34, index); }
inline Bytes vKey(std::uint32_t index) { return vIndex(17, index); }
inline Bytes vFloat(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Bytes out{30};
    putLE(out, bits, 4);
    return out;
}
inline Bytes vDouble(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    Bytes out{31};
    putLE(out, bits, 8);
    return out;
}

// An array of encoded elements, laid out one after the other.
inline Bytes vArray(const std::vector<Bytes>& elements) {
    std::vector<std::uint32_t> offsets;
    Bytes body;
    for (const Bytes& e : elements) {
        offsets.push_back(static_cast<std::uint32_t>(body.size()));
        body.insert(body.end(), e.begin(), e.end());
    }
    return cat({{32}, structure(offsets), body});
}

// An object of versions 2 to 4: key indexes ascending, with their members.
inline Bytes vObject(const std::vector<std::pair<std::uint32_t, Bytes>>& members) {
    std::vector<std::uint32_t> keys, offsets;
    Bytes body;
    for (const auto& m : members) {
        keys.push_back(m.first);
        offsets.push_back(static_cast<std::uint32_t>(body.size()));
        body.insert(body.end(), m.second.begin(), m.second.end());
    }
    return cat({{33}, structure(keys), structure(offsets), body});
}

// An object of version 1: entries of a key value followed by the member.
inline Bytes vObjectV1(const std::vector<std::pair<std::uint32_t, Bytes>>& members) {
    std::vector<std::uint32_t> offsets;
    Bytes body;
    for (const auto& m : members) {
        offsets.push_back(static_cast<std::uint32_t>(body.size()));
        Bytes key = vKey(m.first);
        body.insert(body.end(), key.begin(), key.end());
        body.insert(body.end(), m.second.begin(), m.second.end());
    }
    return cat({{33}, structure(offsets), body});
}

// A trie given slot by slot: (slot, base, check) for the used slots.
struct Slot {
    std::uint32_t slot, base, check;
};
inline Bytes trie(std::uint32_t slots, const std::vector<Slot>& used, const std::vector<std::uint32_t>& tail,
                  unsigned width = 0) {
    std::vector<std::uint32_t> base(slots, 0), check(slots, 0);
    for (const Slot& s : used) {
        base[s.slot] = s.base;
        check[s.slot] = s.check;
    }
    return cat({structure(base, width), structure(check, width), structure(tail)});
}
// The dictionary of the keys "a" (0) and "ab" (1), as the builder places them.
inline Bytes trieAAb() { return trie(100, {{0, 1, 0}, {1, 0, 98}, {2, 1, 99}, {98, 1, 0}, {99, 2, 98}}, {1, 2}); }

// Strings back to back, each with its zero byte, and their offsets.
struct StringTable {
    Bytes offsets, data;
};
inline StringTable strings(const std::vector<std::string>& texts) {
    std::vector<std::uint32_t> offsets;
    StringTable t;
    for (const std::string& s : texts) {
        offsets.push_back(static_cast<std::uint32_t>(t.data.size()));
        t.data.insert(t.data.end(), s.begin(), s.end());
        t.data.push_back(0);
    }
    t.offsets = structure(offsets);
    return t;
}

// Streams back to back, their offsets and sizes.
struct StreamTable {
    Bytes offsets, sizes, data;
};
inline StreamTable streams(const std::vector<std::string>& contents) {
    std::vector<std::uint32_t> offsets, sizes;
    StreamTable t;
    for (const std::string& s : contents) {
        offsets.push_back(static_cast<std::uint32_t>(t.data.size()));
        sizes.push_back(static_cast<std::uint32_t>(s.size()));
        t.data.insert(t.data.end(), s.begin(), s.end());
    }
    t.offsets = structure(offsets);
    t.sizes = structure(sizes);
    return t;
}

// Stores the checksum of the header as it stands (versions 3 and 4).
inline void seal(Bytes& image) {
    const unsigned version = image[4];
    if (version < 3)
        return;
    uLong sum = adler32(1L, image.data() + 8, 32);
    if (version >= 4)
        sum = adler32(sum, image.data() + 44, 12);
    put32(image, 40, static_cast<std::uint32_t>(sum));
}

// The sections of one image, laid out in the writer's order: header, key
// image (version 1: key offsets, then key names), root, string tables,
// bstream tables and data (version 4), stream tables, stream data.
struct Image {
    unsigned version = 3;
    unsigned flags = 0;
    Bytes keyOffsets; // version 1 only
    Bytes keys;       // version 1: the key names; later versions: the trie
    Bytes root;
    StringTable strings{structure({}), {}};
    StreamTable streams{structure({}), structure({}), {}};
    StreamTable bstreams{structure({}), structure({}), {}};

    unsigned headerSize() const { return version <= 2 ? 40 : version == 3 ? 44 : 56; }

    Bytes build() const {
        Bytes image(headerSize(), 0);
        image[0] = 'K';
        image[1] = 'V';
        image[2] = 'D';
        image[4] = static_cast<std::uint8_t>(version);
        if (version >= 3)
            image[6] = static_cast<std::uint8_t>(flags);
        auto mark = [&](unsigned field) { put32(image, field, static_cast<std::uint32_t>(image.size())); };
        auto add = [&](const Bytes& b) { image.insert(image.end(), b.begin(), b.end()); };
        mark(8);
        if (version == 1) {
            add(keyOffsets);
            mark(12);
        } else {
            mark(12);
        }
        add(keys);
        mark(36);
        add(root);
        mark(16);
        add(strings.offsets);
        mark(20);
        add(strings.data);
        if (version >= 4) {
            mark(44);
            add(bstreams.offsets);
            mark(48);
            add(bstreams.sizes);
            mark(52);
            add(bstreams.data);
        }
        mark(24);
        add(streams.offsets);
        mark(28);
        add(streams.sizes);
        mark(32);
        add(streams.data);
        seal(image);
        return image;
    }

};

// The self test's filter: each byte exclusive-or a counter that grows by one
// per byte, carried from call to call.
class CounterFilter : public KVDFilter {
public:
    void Apply(unsigned char* data, unsigned size) override {
        for (unsigned i = 0; i < size; ++i)
            data[i] ^= mCounter++;
    }

private:
    unsigned char mCounter = 0;
};

// Enciphers a plain image the way the writer does: header ranges (flag bit
// 0), then the body (flag bit 1), with the flags word set to `flags`.
// Versions 1 and 2 have no flags word; their body is always enciphered.
inline void encipher(Bytes& image, unsigned flags) {
    const unsigned version = image[4];
    if (version >= 3) {
        image[6] = static_cast<std::uint8_t>(flags);
        seal(image);
    } else {
        flags = 2;
    }
    const std::uint32_t begin = get32(image, 8);
    const std::uint32_t end = get32(image, version >= 4 ? 44 : 24);
    CounterFilter filter;
    if (flags & 1) {
        filter.Apply(image.data() + 8, 36);
        if (version >= 4)
            filter.Apply(image.data() + 44, 12);
    }
    if (flags & 2)
        filter.Apply(image.data() + begin, end - begin);
}

} // namespace handimage
