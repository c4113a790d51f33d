// Random trees of every value kind, written in every configuration of the
// writer, read back through the reader and compared with what was written.
#include "kvd/KVDImage.h"
#include "kvd/KVDObject.h"
#include "kvd/KVDReadStream.h"
#include "kvd/KVDValue.h"
#include "kvd/KVDWriterObject.h"
#include "kvd/KVDWriterValue.h"
#include "kvd/TestFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The order matters: ARRAY and OBJECT come last, so pick(ARRAY) in make draws only the leaf kinds
// NONE to STREAM.
enum Kind { NONE, BOOLEAN, INTEGER, SINGLE, DOUBLE, TEXT, STREAM, ARRAY, OBJECT };

// What a node holds, kept beside the writer's tree to compare against.
struct Model {
    Kind kind = NONE;
    bool boolean = false;
    long long integer = 0;
    // When false the value is written with setInt, and compare expects it back through a kvd_s32
    // cast.
    bool longInteger = false;
    float single = 0;
    double real = 0;
    std::string text;
    std::vector<unsigned char> bytes;
    // Zero asks for no alignment; otherwise compare checks that the stream's offset from the image
    // start is a multiple of it.
    unsigned alignment = 0;
    // Any bstream in a tree makes the test expect a version-4 image.
    bool bstream = false;
    int streamForm = 0; // 0 referred, 1 copied, 2 from a source stream
    std::vector<Model> elements;
    std::vector<std::string> names; // object members, parallel to elements
};

// Builds random Model trees from a seeded mt19937, so each seed always gives the same tree. The
// node budget, the name list and the last stream bytes are shared across all nodes of one tree.
class TreeMaker {
public:
    explicit TreeMaker(unsigned seed) : mRandom(seed) {}

    // At most this many nodes per tree; past it only leaves are made.
    int mBudget = 800;

    // Containers grow likelier towards the root, which is an object.
    Model make(int depth, Kind kind = NONE)
    {
        Model m;
        // Every node costs one, leaves included. Once it reaches zero, containers stop adding
        // children and no new container is chosen.
        --mBudget;
        // An explicit kind wins. Otherwise, while budget remains, pick(4) < depth makes a
        // container: always at depth 4, one time in four at depth 1, never at depth 0.
        if (kind != NONE) {
            m.kind = kind;
        } else if (depth > 0 && mBudget > 0 && pick(4) < depth) {
            m.kind = pick(2) ? ARRAY : OBJECT;
        } else {
            // pick(ARRAY) returns 0 to 6, which is NONE through STREAM.
            m.kind = (Kind)pick(ARRAY);
        }
        switch (m.kind) {
        case NONE: break;
        case BOOLEAN: m.boolean = pick(2) == 1; break;
        case INTEGER: makeInteger(m); break;
        case SINGLE: m.single = makeSingle(); break;
        case DOUBLE: m.real = makeDouble(); break;
        // One time in three a name of up to 40 bytes, otherwise up to 6.
        case TEXT: m.text = name(pick(3) == 0 ? 40 : 6); break;
        case STREAM: makeStream(m); break;
        case ARRAY:
            // One array in six asks for 300 elements, the rest for 0 to 5; the budget may end the
            // loop sooner.
            for (int i = pick(6) == 0 ? 300 : pick(6); i > 0 && mBudget > 0; --i) {
                // Repeated elements exercise sharing.
                if (!m.elements.empty() && pick(4) == 0) {
                    // This copies the Model, so build later makes a separate but equal writer
                    // value for it.
                    m.elements.push_back(m.elements.back());
                } else {
                    m.elements.push_back(make(depth - 1));
                }
            }
            break;
        case OBJECT: {
            // One object in eight tries 200 members, the rest 0 to 5.
            int count = pick(8) == 0 ? 200 : pick(6);
            for (int i = 0; i < count && mBudget > 0; ++i) {
                // A third of the time it reuses a name seen anywhere earlier in this tree, so keys
                // repeat across objects and collide within one.
                std::string key = pick(3) == 0 && !mNames.empty() ? mNames[pick((int)mNames.size())] : name(8);
                if (pick(5) == 0 && !key.empty()) {
                    key += key.substr(0, 1); // a name with its own prefix among the keys
                }
                // Every candidate is recorded, including ones dropped below as duplicates.
                mNames.push_back(key);
                // std::string compares bytes as unsigned char, so names stay sorted in unsigned
                // byte order. This is the order compare expects from getKeys.
                auto at = std::lower_bound(m.names.begin(), m.names.end(), key);
                if (at != m.names.end() && *at == key) {
                    // A duplicate name is skipped before make is called, so it costs no budget.
                    continue;
                }
                // The element goes in at the same index as its name, keeping elements parallel to
                // names.
                m.elements.insert(m.elements.begin() + (at - m.names.begin()), make(depth - 1));
                m.names.insert(at, key);
            }
            break;
        }
        }
        return m;
    }

private:
    // Returns 0 to n-1; n must be positive.
    int pick(int n) { return (int)(mRandom() % (unsigned)n); }

    // Any bytes but zero, high ones included; sometimes empty.
    std::string name(int maxLength)
    {
        std::string text;
        for (int i = pick(maxLength + 1); i > 0; --i) {
            // The letters 'a' to 'd' make shared prefixes and repeated names likely.
            text += (char)(pick(4) == 0 ? 1 + pick(255) : 'a' + pick(4));
        }
        return text;
    }

    void makeInteger(Model& m)
    {
        // The number of significant bytes, 1 to 8.
        int bytes = 1 + pick(8);
        unsigned long long value = ((unsigned long long)mRandom() << 32) | mRandom();
        int shift = 64 - 8 * bytes;
        // Shifting the signed value right keeps only the top bytes, sign-extended on the usual
        // arithmetic shift. For example, bytes = 2 gives shift 48 and a result in -32768..32767.
        m.integer = shift ? (long long)value >> shift : (long long)value;
        // Values of more than four bytes are always long. setInt therefore only gets values that
        // fit kvd_s32 unchanged.
        m.longInteger = bytes > 4 || pick(2) == 0;
    }

    float makeSingle()
    {
        // Signed zeros, one, values near the float limits and the subnormal range.
        const float special[] = {0.0f, -0.0f, 1.0f, -1e-38f, 3.4e38f, 1e-45f};
        if (pick(3) == 0) {
            return special[pick(6)];
        }
        // A fraction in [-1, 1) scaled by 2^-100 to 2^99, well inside float range.
        return std::ldexp((float)(int)mRandom() / 2147483648.0f, pick(200) - 100);
    }

    double makeDouble()
    {
        const double special[] = {0.0, -0.0, 1.0, 1e-310, 1.7e308, -2.5};
        if (pick(3) == 0) {
            return special[pick(6)];
        }
        // The same for double, scaled by 2^-1000 to 2^999.
        return std::ldexp((double)(int)mRandom() / 2147483648.0, pick(2000) - 1000);
    }

    void makeStream(Model& m)
    {
        const unsigned alignments[] = {0, 1, 2, 4, 8, 16, 64, 256};
        m.alignment = alignments[pick(8)];
        m.bstream = pick(2) == 0;
        m.streamForm = pick(3);
        // One stream in five is empty. Of the rest, a third hold 10000 to 14999 bytes and the
        // others 0 to 39.
        int size = pick(5) == 0 ? 0 : pick(3) == 0 ? 10000 + pick(5000) : pick(40);
        for (int i = 0; i < size; ++i) {
            m.bytes.push_back((unsigned char)mRandom());
        }
        // Equal bytes in another stream collapse into one table entry.
        if (!mLastStream.empty() && pick(4) == 0) {
            m.bytes = mLastStream;
        }
        // Updated on every stream, so a copy can chain through several streams.
        mLastStream = m.bytes;
    }

    std::mt19937 mRandom;
    // The names of all members tried so far in this tree, the pool reused at the name choice.
    std::vector<std::string> mNames;
    std::vector<unsigned char> mLastStream;
};

// The writer's tree of a model. Referred stream bytes stay in the model.
KVDWriterValue build(const Model& m)
{
    // A default value stands for NONE and must read back as null.
    KVDWriterValue v;
    switch (m.kind) {
    case NONE: break;
    case BOOLEAN: v = m.boolean; break;
    case INTEGER:
        if (m.longInteger) {
            v.setLongInt(m.integer);
        } else {
            v.setInt((kvd_s32)m.integer);
        }
        break;
    case SINGLE: v = m.single; break;
    case DOUBLE: v = m.real; break;
    case TEXT: v = m.text; break;
    case STREAM: {
        // Flag 1 marks a bstream.
        int flags = m.bstream ? 1 : 0;
        unsigned size = (unsigned)m.bytes.size();
        if (m.streamForm == 2) {
            // The source stream reads the model's bytes, so the model must outlive createImage. It
            // lives across all configurations of its seed.
            v.setStream(new KVDMemoryReadStream(m.bytes.data(), size), m.alignment, flags);
        } else {
            // Form 0 passes 1 and form 1 passes 0, matching the Model's referred and copied forms.
            v.setStream(m.bytes.data(), size, m.alignment, m.streamForm == 0 ? 1 : 0, flags);
        }
        break;
    }
    case ARRAY:
        v.toArray();
        for (const Model& element : m.elements) {
            v.add(build(element));
        }
        break;
    case OBJECT:
        v.toObject();
        for (std::size_t i = 0; i < m.elements.size(); ++i) {
            // Names in a model are unique, so each assignment adds a new member.
            v[m.names[i]] = build(m.elements[i]);
        }
        break;
    }
    return v;
}

// Decides whether the test expects version 4. Non-stream leaves have no elements, so they give
// false.
bool hasBStream(const Model& m)
{
    if (m.kind == STREAM) {
        return m.bstream;
    }
    return std::any_of(m.elements.begin(), m.elements.end(), hasBStream);
}

// Walks the model and the read value in parallel. path, such as "/3/{1}", names the node in the
// trace. A non-null image enables the alignment check.
void compare(const Model& m, const KVDValue& v, const unsigned char* image, bool streamsInMemory,
             const std::string& path)
{
    SCOPED_TRACE(path);
    switch (m.kind) {
    case NONE: ASSERT_EQ(v.type(), KVDValue::VALUE_NULL); break;
    case BOOLEAN:
        ASSERT_EQ(v.type(), KVDValue::VALUE_BOOL);
        ASSERT_EQ(v.asBool(), m.boolean);
        break;
    case INTEGER:
        ASSERT_EQ(v.type(), KVDValue::VALUE_INTEGER);
        // Short integers are compared through the same kvd_s32 cast used when writing.
        ASSERT_EQ(v.asLongInt(), m.longInteger ? m.integer : (long long)(kvd_s32)m.integer);
        break;
    case SINGLE:
        ASSERT_EQ(v.type(), KVDValue::VALUE_REAL);
        ASSERT_EQ(v.asFloat(), m.single);
        break;
    case DOUBLE:
        ASSERT_EQ(v.type(), KVDValue::VALUE_REAL);
        ASSERT_EQ(v.asDouble(), m.real);
        break;
    case TEXT:
        ASSERT_EQ(v.type(), KVDValue::VALUE_STRING);
        ASSERT_EQ(std::string(v.asString()), m.text);
        break;
    case STREAM: {
        ASSERT_EQ(v.type(), KVDValue::VALUE_STREAM);
        ASSERT_EQ(v.streamSize(), m.bytes.size());
        const unsigned char* data = v.asStream();
        // In these cases asStream must hand out the bytes directly, not only through a reader.
        if (streamsInMemory || m.bstream) {
            ASSERT_NE(data, nullptr);
            ASSERT_TRUE(std::equal(m.bytes.begin(), m.bytes.end(), data));
            // Powers of two also hold counted from the image start.
            if (image && m.alignment) {
                ASSERT_EQ((std::size_t)(data - image) % m.alignment, 0u);
            }
        }
        std::unique_ptr<KVDReadStream> reader(v.createStreamReader());
        ASSERT_NE(reader, nullptr);
        // One byte more than the stream is asked for. A 40-byte stream asks for 41, and the read
        // must still return 40.
        std::vector<unsigned char> read(m.bytes.size() + 1);
        ASSERT_EQ(reader->Read(read.data(), (unsigned)read.size()), m.bytes.size());
        ASSERT_TRUE(std::equal(m.bytes.begin(), m.bytes.end(), read.begin()));
        break;
    }
    case ARRAY:
        ASSERT_EQ(v.type(), KVDValue::VALUE_ARRAY);
        ASSERT_EQ(v.size(), m.elements.size());
        for (unsigned i = 0; i < m.elements.size(); ++i) {
            compare(m.elements[i], v[i], image, streamsInMemory, path + "/" + std::to_string(i));
        }
        break;
    case OBJECT: {
        ASSERT_EQ(v.type(), KVDValue::VALUE_OBJECT);
        ASSERT_EQ(v.count(), m.elements.size());
        std::vector<std::string> names;
        v.getKeys(names);
        // Member order must match the model's unsigned byte order.
        ASSERT_EQ(names, m.names);
        for (std::size_t i = 0; i < m.elements.size(); ++i) {
            KVDValue member;
            ASSERT_TRUE(v.find(m.names[i], member));
            compare(m.elements[i], member, image, streamsInMemory, path + "/{" + std::to_string(i) + "}");
        }
        break;
    }
    }
}

// flags -1 writes without a filter; endian -1 keeps the writer's default.
struct Config {
    int flags;          // -1: no filter
    int endian;         // -1: not set
    bool share;
    int allocType;
};

} // namespace

TEST(RoundTrip, RandomTreesReadBackEqualInEveryConfiguration)
{
    const Config configs[] = {
        {-1, -1, true, KVD_ALLOC_COPY},
        {-1, 0, false, KVD_ALLOC_PURGE_REFER},
        {1, -1, false, KVD_ALLOC_COPY},
        {2, 1, true, KVD_ALLOC_COPY},
        {3, -1, true, KVD_ALLOC_PURGE_REFER},
        {3, 0, false, KVD_ALLOC_COPY},
    };
    for (unsigned seed = 1; seed <= 20; ++seed) {
        TreeMaker maker(seed);
        // The root is an object at depth 4, so the top levels are always containers while budget
        // lasts.
        Model model = maker.make(4, OBJECT);
        // One writer tree per seed is written under all six configurations.
        KVDWriterValue tree = build(model);
        for (const Config& c : configs) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " flags " + std::to_string(c.flags) + " endian " +
                         std::to_string(c.endian) + " share " + std::to_string(c.share));
            KVDWriterObject writer;
            writer.setShare(c.share);
            if (c.endian >= 0) {
                writer.setEndian(c.endian);
            }
            TestFilter writeFilter;
            std::vector<unsigned char> image =
                writer.createImage(tree, c.flags >= 0 ? &writeFilter : nullptr, c.flags >= 0 ? c.flags : 0);
            ASSERT_FALSE(image.empty());

            TestFilter readFilter;
            KVDObject object(image.data(), (unsigned)image.size(), c.allocType, &readFilter);
            ASSERT_TRUE(object.isOpen());
            // An explicit endian or any bstream is expected to give version 4, otherwise 3.
            unsigned expectedVersion = c.endian >= 0 || hasBStream(model) ? 4 : 3;
            ASSERT_EQ(object.version(), expectedVersion);
            EXPECT_EQ(object.isBigEndian(), c.endian == 1);
            // Only a copied image is checked for stream alignment against object.image().
            bool inMemory = c.allocType == KVD_ALLOC_COPY;
            compare(model, object.root(), inMemory ? object.image() : nullptr, true, "");
            // An ASSERT inside compare returns only from compare, so the test must stop here
            // itself.
            if (HasFatalFailure()) {
                return;
            }

            // The same image validated in place and opened without a filter.
            TestFilter checkFilter;
            // Deciphers the image in place, so the filterless open below must read it back the
            // same.
            ASSERT_TRUE(predecode_image(image, &checkFilter));
            KVDObject plain(image, nullptr);
            compare(model, plain.root(), nullptr, true, "");
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST(RoundTrip, ManyKeysAreAllFoundAndNamed)
{
    std::mt19937 random(7);
    std::vector<std::string> names;
    KVDWriterValue root;
    for (int i = 0; i < 3000; ++i) {
        std::string name;
        // Names of 0 to 11 bytes, mostly 'k' to 'm', so names often repeat, including the empty
        // name.
        for (int n = (int)(random() % 12); n > 0; --n) {
            name += (char)(random() % 3 == 0 ? 1 + random() % 255 : 'k' + random() % 3);
        }
        // A repeated name overwrites its member; the stored numbers are never checked.
        root[name] = i;
        names.push_back(name);
    }
    // Sorted unique names give the index order the dictionary is expected to use.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    KVDWriterObject writer;
    KVDObject object(writer.createImage(root, nullptr, 0), nullptr);
    ASSERT_TRUE(object.isOpen());
    for (unsigned i = 0; i < names.size(); ++i) {
        unsigned index = ~0u;
        ASSERT_TRUE(object.findKey(names[i].c_str(), &index, nullptr)) << i;
        ASSERT_EQ(index, i);
        ASSERT_EQ(object.getKeyName(i), names[i]);
    }
    unsigned index;
    EXPECT_FALSE(object.findKey("not a key \x7f", &index, nullptr));
}
