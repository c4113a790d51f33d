// Key lookups: the double-array trie (versions 2 to 4), the sorted key list
// (version 1), member listings, and the key cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "HandImage.h"
#include "kvd/KVDObject.h"
#include "kvd/KVDWriterObject.h"

namespace {

using namespace handimage;

struct TrieCase {
    const char* name;
    Bytes trie;
    std::vector<std::string> keys; // in index order
    std::vector<std::string> absent;
};

// Version-2 images (no flags word, no checksum) with an object holding
// member i = i for each key.
Bytes version2(const Bytes& trie, unsigned keyCount) {
    Image image;
    image.version = 2;
    image.keys = trie;
    std::vector<std::pair<std::uint32_t, Bytes>> members;
    for (unsigned i = 0; i < keyCount; ++i)
        members.push_back({i, vInt(static_cast<std::int32_t>(i))});
    image.root = vObject(members);
    return image.build();
}

TEST(KeyDictionary, TrieExamplesFindEveryKeyAndNothingElse) {
    const TrieCase cases[] = {
        {"no keys", trie(1, {}, {}), {}, {"", "a"}},
        {"the key a", trie(99, {{0, 1, 0}, {98, 1, 0}, {1, 0, 98}}, {1}), {"a"}, {"", "b", "aa", "`"}},
        {"a and ab", trieAAb(), {"a", "ab"}, {"", "b", "abc", "aa", "abb"}},
        {"bytes above 127", trie(197, {{0, 1, 0}, {196, 1, 0}, {170, 1, 196}, {1, 0, 170}}, {1}), {"\xC3\xA9"},
         {"\xC3", "\xC3\xA9\xC3"}},
        {"wide tables", trie(100, {{0, 1, 0}, {1, 0, 98}, {2, 1, 99}, {98, 1, 0}, {99, 2, 98}}, {1, 2}, 4),
         {"a", "ab"}, {"", "b"}},
    };
    for (const TrieCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes image = version2(c.trie, static_cast<unsigned>(c.keys.size()));
        KVDObject object(image, nullptr);
        ASSERT_TRUE(object.isOpen());
        EXPECT_EQ(object.version(), 2u);
        for (unsigned i = 0; i < c.keys.size(); ++i) {
            unsigned index = 99;
            EXPECT_TRUE(object.findKey(c.keys[i].c_str(), &index, nullptr)) << c.keys[i];
            EXPECT_EQ(index, i);
            EXPECT_EQ(object.getKeyName(i), c.keys[i]);
            EXPECT_EQ(object.root()[c.keys[i]].asInt(), static_cast<int>(i));
        }
        for (const std::string& name : c.absent) {
            unsigned index = 99;
            EXPECT_FALSE(object.findKey(name.c_str(), &index, nullptr)) << name;
            EXPECT_EQ(index, 99u);
            EXPECT_FALSE(object.root().isExist(name));
        }
        EXPECT_EQ(object.getKeyName(static_cast<unsigned>(c.keys.size())), "");
        std::vector<std::string> names{"stale"};
        object.root().getKeys(names);
        EXPECT_EQ(names, c.keys);
    }
}

TEST(KeyDictionary, WrittenDictionaryOfManyKeysReadsBack) {
    // Names with shared prefixes, empty and high bytes, in the writer's order.
    std::mt19937 random(11);
    std::set<std::string> keys{"", "a", "ab", "abc", "\xFF", "\xFF\xFF", "\x01"};
    while (keys.size() < 3000) {
        std::string name(1 + random() % 6, 'a');
        for (char& ch : name)
            ch = static_cast<char>(1 + random() % (random() % 2 ? 4 : 255));
        keys.insert(name);
    }
    KVDWriterValue root;
    for (const std::string& k : keys)
        root[k] = static_cast<int>(k.size());
    KVDWriterObject writer;
    const std::vector<unsigned char> image = writer.createImage(root, nullptr, 0);
    KVDObject object(image, nullptr);
    ASSERT_TRUE(object.isOpen());
    unsigned expected = 0;
    for (const std::string& k : keys) {
        unsigned index = 0;
        ASSERT_TRUE(object.findKey(k.c_str(), &index, nullptr)) << k;
        EXPECT_EQ(index, expected);
        EXPECT_EQ(object.getKeyName(expected), k);
        EXPECT_EQ(object.root()[k].asInt(), static_cast<int>(k.size()));
        ++expected;
        const std::string longer = k + "\x02\x7F";
        if (keys.count(longer) == 0) {
            EXPECT_FALSE(object.root().isExist(longer));
        }
    }
}

// Version 1: key offsets and sorted names; objects of key entries.
Bytes version1() {
    Image image;
    image.version = 1;
    const StringTable names = strings({"alpha", "beta", "gamma", "gammas"});
    image.keyOffsets = names.offsets;
    image.keys = names.data;
    image.root = vObjectV1({{0, vInt(10)}, {2, vObjectV1({{1, vString(0)}, {3, vInt(-5)}})}, {3, vInt(30)}});
    image.strings = strings({"text"});
    return image.build();
}

TEST(KeyDictionary, VersionOneBisectsSortedNames) {
    const Bytes image = version1();
    for (int mode : {int(KVD_ALLOC_COPY), int(KVD_ALLOC_REFER)}) {
        KVDObject object(image.data(), static_cast<unsigned>(image.size()), mode);
        ASSERT_TRUE(object.isOpen());
        EXPECT_EQ(object.version(), 1u);
        const char* keys[] = {"alpha", "beta", "gamma", "gammas"};
        for (unsigned i = 0; i < 4; ++i) {
            unsigned index = 99;
            EXPECT_TRUE(object.findKey(keys[i], &index, nullptr));
            EXPECT_EQ(index, i);
            EXPECT_EQ(object.getKeyName(i), keys[i]);
        }
        for (const char* absent : {"", "a", "alphas", "delta", "gamm", "zeta"}) {
            unsigned index = 99;
            EXPECT_FALSE(object.findKey(absent, &index, nullptr)) << absent;
        }
        EXPECT_EQ(object.getKeyName(4), "");

        const KVDValue root = object.root();
        EXPECT_EQ(root.count(), 3u);
        EXPECT_EQ(root["alpha"].asInt(), 10);
        EXPECT_EQ(root["gammas"].asInt(), 30);
        EXPECT_STREQ(root["gamma"]["beta"].asString(), "text");
        EXPECT_EQ(root["gamma"]["gammas"].asInt(), -5);
        KVDValue out = root;
        EXPECT_FALSE(root.find("beta", out, nullptr)); // a key, but not a member here
        EXPECT_EQ(out, root);
        std::vector<std::string> names;
        root["gamma"].getKeys(names);
        EXPECT_EQ(names, (std::vector<std::string>{"beta", "gammas"}));
    }
}

TEST(KeyDictionary, CacheAnswersRepeatedLookupsByText) {
    Bytes image = version2(trieAAb(), 2);
    KVDObject object(image.data(), static_cast<unsigned>(image.size()), KVD_ALLOC_REFER);
    ASSERT_TRUE(object.isOpen());
    unsigned index = 0;

    // Disabled: the hint is not used.
    int hint = 0;
    EXPECT_TRUE(object.findKey("ab", &index, &hint));
    EXPECT_EQ(hint, 0);

    object.setKeyHash(true);
    int hitHint = 0, missHint = 0;
    EXPECT_TRUE(object.findKey("ab", &index, &hitHint));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(object.findKey("abc", &index, &missHint));
    EXPECT_GE(hitHint, 1);
    EXPECT_LE(hitHint, 307);

    // The cache keeps the text, not the caller's pointer: a buffer that now
    // holds another name is not taken for the one it held.
    char buffer[8] = "a";
    int bufferHint = 0;
    EXPECT_TRUE(object.findKey(buffer, &index, &bufferHint));
    EXPECT_EQ(index, 0u);
    std::strcpy(buffer, "b");
    EXPECT_FALSE(object.findKey(buffer, &index, &bufferHint));

    // Break the dictionary under the object (refer mode reads these very
    // bytes): cached answers still come, walks find nothing.
    image[get32(image, 12) + 103 + 3 + 98] = 7;
    const std::string copy = "ab";
    index = 0;
    EXPECT_TRUE(object.findKey(copy.c_str(), &index, &hitHint));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(object.findKey("abc", &index, &missHint));
    EXPECT_FALSE(object.findKey("ab", &index, nullptr));
    int freshHint = 0;
    EXPECT_TRUE(object.findKey("a", &index, &freshHint)); // cached by text through the buffer
    EXPECT_EQ(index, 0u);

    // A hint outside the table is ignored and set again.
    int wildHint = 5000;
    EXPECT_TRUE(object.findKey("ab", &index, &wildHint));
    EXPECT_EQ(wildHint, hitHint);

    // Value lookups never touch the hint nor the cache.
    int valueHint = 4242;
    EXPECT_FALSE(object.root().isExist("ab", &valueHint));
    EXPECT_EQ(valueHint, 4242);

    object.setKeyHash(false);
    EXPECT_FALSE(object.findKey("ab", &index, &hitHint));
}

} // namespace
