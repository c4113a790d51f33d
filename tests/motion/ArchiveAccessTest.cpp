// Member lookups by a key resolved once in a container's dictionary, also
// through an object's members read once, give what lookups by name give,
// with the same reports, for values of that container and of any other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Zantrel/ArchiveAccess.h"
#include "kvd/KVDObject.h"
#include "kvd/KVDWriterObject.h"
#include "kvd/KVDWriterValue.h"

namespace {

// Writes the tree with a fresh writer and returns the image bytes.
std::vector<unsigned char> imageOf(const KVDWriterValue& tree)
{
    KVDWriterObject writer;
    return writer.createImage(tree, nullptr, 0);
}

// member() and findMember() of one value and key, with their reports.
struct Lookup {
    // Holds the output of both lookups, so a report printed by either one must match.
    std::string reports;
    KVDValue member;
    // The return of findMember(); found is its output argument.
    bool has = false;
    KVDValue found;
};

// Works for a KVDValue or checked::Members and for a name or a ResolvedKey, so one helper drives
// every pairing the tests compare.
template <class Value, class Key>
Lookup lookUp(const Value& value, const Key& key)
{
    Lookup out;
    testing::internal::CaptureStdout();
    // member() runs before findMember(), so each variant prints its reports in the same order.
    out.member = checked::member(value, key);
    out.has = checked::findMember(value, key, out.found);
    out.reports = testing::internal::GetCapturedStdout();
    return out;
}

TEST(ArchiveAccess, ResolvedKeysReadAsNamesDo)
{
    KVDWriterValue tree;
    tree["frame"]["time"] = 4.0f;
    tree["frame"]["content"]["mask"] = 2;
    tree["list"][0] = 1.5f;
    tree["other"] = 7;
    const std::vector<unsigned char> image = imageOf(tree);
    // other has a dictionary of its own, so keys resolved in object must still read its values
    // correctly.
    KVDObject object(image, nullptr);
    KVDWriterValue elsewhere;
    elsewhere["mask"] = 9;
    elsewhere["time"] = 1.0f;
    const std::vector<unsigned char> otherImage = imageOf(elsewhere);
    KVDObject other(otherImage, nullptr);

    const KVDValue root = object.root();
    // Objects at three depths, an array, an integer, another archive's root and a default value,
    // so both hits and every kind of miss are compared.
    const KVDValue values[] = {root,           root["frame"], root["frame"]["content"], root["list"],
                               root["other"],  other.root(),  KVDValue()};
    // "absent" is in no dictionary; "time" and "mask" are in both.
    for (const char* name : {"time", "content", "mask", "frame", "absent"}) {
        const checked::ResolvedKey key = checked::resolveKey(&object, name);
        // Only "absent" fails to resolve, since every other name is a member somewhere in tree.
        EXPECT_EQ(key.known, std::string(name) != "absent") << name;
        for (const KVDValue& value : values) {
            SCOPED_TRACE(name);
            const Lookup byName = lookUp(value, name);
            const Lookup byKey = lookUp(value, key);
            // The third route reads the value's members once into Members and looks the key up
            // there.
            const Lookup byMembers = lookUp(checked::Members(value), key);
            for (const Lookup* other : {&byKey, &byMembers}) {
                EXPECT_EQ(other->reports, byName.reports);
                EXPECT_EQ(other->member, byName.member);
                EXPECT_EQ(other->has, byName.has);
                EXPECT_EQ(other->found, byName.found);
            }
        }
    }
    // Without a container every lookup goes by name.
    const checked::ResolvedKey unresolved = checked::resolveKey(nullptr, "time");
    EXPECT_FALSE(unresolved.known);
    // An unresolved key still finds "time" by its name.
    EXPECT_EQ(checked::member(root["frame"], unresolved), root["frame"]["time"]);
}

TEST(ArchiveAccess, FloatElementsReadEveryElementOrZero)
{
    KVDWriterValue tree;
    tree["bp"][0] = 1.5f;
    // An integer element converts to 2.0 without a report.
    tree["bp"][1] = 2;
    tree["bp"][2] = -0.25f;
    tree["bp"][3] = 0.0f;
    tree["scalar"] = 3.0f;
    const std::vector<unsigned char> image = imageOf(tree);
    KVDObject object(image, nullptr);
    const KVDValue root = object.root();

    float out[6] = {9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f};
    testing::internal::CaptureStdout();
    // Six slots for four elements: slots 4 and 5 each print a report and get 0, replacing the 9.0
    // fill.
    checked::floatElements(root["bp"], out, 6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kvd: can't convert value to float.\nkvd: can't convert value to float.\n");
    EXPECT_EQ(std::vector<float>(out, out + 6), (std::vector<float>{1.5f, 2.0f, -0.25f, 0.0f, 0.0f, 0.0f}));
    // The 0.0f element stays a positive zero.
    EXPECT_FALSE(std::signbit(out[3]));

    testing::internal::CaptureStdout();
    // A scalar is not an array, so every requested slot reports and reads 0.
    checked::floatElements(root["scalar"], out, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kvd: can't convert value to float.\nkvd: can't convert value to float.\n");
    EXPECT_EQ(std::vector<float>(out, out + 2), (std::vector<float>{0.0f, 0.0f}));
}

TEST(ArchiveAccess, MembersThroughOneLayoutReadAsNamesDo)
{
    // Objects whose key lists are equal, grow, shrink or exceed what a layout
    // holds, read in turn through one layout.
    KVDWriterValue tree;
    const std::vector<std::vector<std::string>> lists = {
        {"a", "c"}, {"a", "c"}, {"a", "b", "c"}, {"c"}, {}, {"a", "c"}, {"b"}};
    for (std::size_t i = 0; i < lists.size(); ++i) {
        // Member values are i * 10 plus the code of the name's first letter, so they differ per
        // object: "b" in object 2 is 20 + 98 = 118.
        KVDWriterValue& object = tree["objects"][static_cast<int>(i)];
        object["x"] = 0; // an object even without keys of the list
        for (const std::string& name : lists[i])
            object[name] = static_cast<int>(i * 10 + name[0]);
    }
    // The last object has 80 "k" members plus "a"; "k70" exists only here.
    KVDWriterValue& wide = tree["objects"][static_cast<int>(lists.size())];
    for (int k = 0; k < 80; ++k)
        wide["k" + std::to_string(k)] = k;
    wide["a"] = 1;
    const std::vector<unsigned char> image = imageOf(tree);
    KVDObject object(image, nullptr);
    const KVDValue objects = object.root()["objects"];

    std::vector<checked::ResolvedKey> keys;
    for (const char* name : {"a", "b", "c", "k70", "absent"}) {
        keys.push_back(checked::resolveKey(&object, name));
        // Sets entry to the key's position in keys, 0 to 4, so each key gets its own slot in the
        // layout.
        keys.back().entry = static_cast<unsigned>(keys.size() - 1);
    }
    checked::MemberLayout layout;
    // There are two passes, so the second pass starts from the layout that the wide last object
    // left behind.
    for (int pass = 0; pass < 2; ++pass) {
        for (unsigned i = 0; i < objects.size(); ++i) {
            const KVDValue value = objects[i];
            // The same layout serves every object in turn.
            const checked::Members members(value, &layout);
            for (const checked::ResolvedKey& key : keys) {
                SCOPED_TRACE(std::to_string(i) + key.name);
                const Lookup byName = lookUp(value, key.name);
                const Lookup byLayout = lookUp(members, key);
                EXPECT_EQ(byLayout.reports, byName.reports);
                EXPECT_EQ(byLayout.member, byName.member);
                EXPECT_EQ(byLayout.has, byName.has);
                EXPECT_EQ(byLayout.found, byName.found);
            }
        }
    }
}

TEST(ArchiveAccess, FloatRunsOfEveryOffsetWidthReadAsElementsDo)
{
    // Runs whose element offsets take one, two and three bytes, mixing
    // singles, zeros, integers, doubles and values that read as 0 with a report.
    for (int count : {6, 120, 30000}) {
        KVDWriterValue tree;
        for (int i = 0; i < count; ++i) {
            // i % 6 cycles through six kinds; i = 0 and case 1 give zeros, and "text" reads as 0
            // with a report.
            KVDWriterValue& element = tree["run"][i];
            switch (i % 6) {
            case 0: element = static_cast<float>(i) * 0.5f; break;
            case 1: element = 0.0f; break;
            case 2: element = i; break;
            case 3: element = static_cast<double>(i) / 3.0; break;
            case 4: element = "text"; break;
            default: element = -static_cast<float>(i); break;
            }
        }
        const std::vector<unsigned char> image = imageOf(tree);
        KVDObject object(image, nullptr);
        const KVDValue run = object.root()["run"];
        SCOPED_TRACE(count);

        // Two slots past the end also check reading beyond the run.
        std::vector<float> expected(static_cast<std::size_t>(count) + 2);
        testing::internal::CaptureStdout();
        // The reference values come from reading each element one at a time, with their reports
        // captured.
        for (int i = 0; i < count + 2; ++i)
            expected[static_cast<std::size_t>(i)] = checked::element(run, static_cast<unsigned>(i)).asFloat();
        const std::string expectedReports = testing::internal::GetCapturedStdout();

        std::vector<float> read(expected.size(), 9.0f);
        testing::internal::CaptureStdout();
        checked::floatElements(run, read.data(), static_cast<unsigned>(read.size()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expectedReports);
        // memcmp compares bits, so even the sign of a zero must match the element-by-element read.
        EXPECT_EQ(0, std::memcmp(read.data(), expected.data(), read.size() * sizeof(float)));
    }
}

} // namespace
