// The value handle: kinds, conversions with their exact rules and messages,
// navigation, the null value, and handle identity and order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "HandImage.h"
#include "foundation/DebugOutput.h"
#include "kvd/KVDObject.h"
#include "kvd/KVDWriterObject.h"

namespace {

using namespace handimage;

// One value and what each conversion gives for it.
struct ConversionCase {
    const char* name;
    // The element's encoded bytes; arrayImage places them in the root array at the case's index.
    Bytes value;
    KVDValue::ValueType type;
    bool asBool;
    int asInt;
    long long asLongInt;
    float asFloat;
    double asDouble;
};

// Expected NaNs are compared by expectSame as "is NaN", since NaN never equals itself.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const long long k2p40 = 1LL << 40;

// Longs report VALUE_INTEGER, and asInt keeps only their low 32 bits: 2^32 + 5 gives 5 and 2^40
// gives 0. Reals truncate toward zero (-2.7 gives -2) and clamp at each integer range: 3e9 is
// INT32_MAX as int but 3000000000 as long, and 1e300 gives INT32_MAX and INT64_MAX. NaN gives 0
// for both. asBool is true for any nonzero value, NaN included. A double beyond float range
// converts to infinity.
const ConversionCase kConversions[] = {
    {"true", {2}, KVDValue::VALUE_BOOL, true, 1, 1, 1.0f, 1.0},
    {"false", {3}, KVDValue::VALUE_BOOL, false, 0, 0, 0.0f, 0.0},
    {"integer 0", vInt(0), KVDValue::VALUE_INTEGER, false, 0, 0, 0.0f, 0.0},
    {"integer -129", vInt(-129), KVDValue::VALUE_INTEGER, true, -129, -129, -129.0f, -129.0},
    {"integer 16777217", vInt(16777217), KVDValue::VALUE_INTEGER, true, 16777217, 16777217, 16777216.0f, 16777217.0},
    {"long 2^32 + 5", vLong((1LL << 32) + 5, 5), KVDValue::VALUE_INTEGER, true, 5, (1LL << 32) + 5,
     4294967296.0f, 4294967301.0},
    {"long 2^40", vLong(k2p40, 6), KVDValue::VALUE_INTEGER, true, 0, k2p40, 1099511627776.0f, 1099511627776.0},
    {"long 2^40 low word only", vLong(-k2p40 + 7, 8), KVDValue::VALUE_INTEGER, true, 7, -k2p40 + 7,
     static_cast<float>(static_cast<double>(-k2p40 + 7)), static_cast<double>(-k2p40 + 7)},
    // Through double, then float: 2^53 + 2^29 + 1 becomes 2^53 + 2^29, then
    // 2^53 (straight to float it would round up to 2^53 + 2^30).
    {"long rounded twice", vLong((1LL << 53) + (1LL << 29) + 1, 8), KVDValue::VALUE_INTEGER, true, (1 << 29) + 1,
     (1LL << 53) + (1LL << 29) + 1, 9007199254740992.0f, 9007199791611904.0},
    {"single 0", {29}, KVDValue::VALUE_REAL, false, 0, 0, 0.0f, 0.0},
    {"single -2.7", vFloat(-2.7f), KVDValue::VALUE_REAL, true, -2, -2, -2.7f, static_cast<double>(-2.7f)},
    {"single 0.5", vFloat(0.5f), KVDValue::VALUE_REAL, true, 0, 0, 0.5f, 0.5},
    {"single NaN", vFloat(std::nanf("")), KVDValue::VALUE_REAL, true, 0, 0, std::nanf(""), kNaN},
    {"single 3e9", vFloat(3e9f), KVDValue::VALUE_REAL, true, INT32_MAX, 3000000000LL, 3e9f, 3e9},
    {"single -1e30", vFloat(-1e30f), KVDValue::VALUE_REAL, true, INT32_MIN, INT64_MIN, -1e30f,
     static_cast<double>(-1e30f)},
    {"double 2^40", vDouble(1099511627776.0), KVDValue::VALUE_REAL, true, INT32_MAX, k2p40, 1099511627776.0f,
     1099511627776.0},
    {"double -2.7", vDouble(-2.7), KVDValue::VALUE_REAL, true, -2, -2, -2.7f, -2.7},
    {"double -2147483648.9", vDouble(-2147483648.9), KVDValue::VALUE_REAL, true, INT32_MIN, -2147483648LL,
     -2147483648.0f, -2147483648.9},
    {"double 1e300", vDouble(1e300), KVDValue::VALUE_REAL, true, INT32_MAX, INT64_MAX,
     std::numeric_limits<float>::infinity(), 1e300},
    {"double NaN", vDouble(kNaN), KVDValue::VALUE_REAL, true, 0, 0, std::nanf(""), kNaN},
};

// A version-3 image whose root is the array of the given values.
Bytes arrayImage(const std::vector<Bytes>& values, const std::vector<std::string>& texts = {}) {
    // The image has no object keys. Each given value becomes one root element, and the texts fill
    // the string table that string elements index.
    Image image;
    image.keys = trie(1, {}, {});
    image.root = vArray(values);
    image.strings = strings(texts);
    return image.build();
}

// Compares exactly, except that an expected NaN needs only some NaN, of any payload or sign. Float
// results are widened to double first, which keeps their value.
void expectSame(double got, double expected) {
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(got));
    else
        EXPECT_EQ(got, expected);
}

// All cases share one image, so element i answers for kConversions[i]. Stdout is captured across
// every conversion and must stay empty: clamping, truncation and NaN print nothing.
TEST(ValueHandle, ConversionsFollowTheirRules) {
    std::vector<Bytes> values;
    for (const ConversionCase& c : kConversions)
        values.push_back(c.value);
    const Bytes image = arrayImage(values);
    KVDObject object(image, nullptr);
    ASSERT_EQ(object.root().size(), std::size(kConversions));
    testing::internal::CaptureStdout();
    for (unsigned i = 0; i < std::size(kConversions); ++i) {
        const ConversionCase& c = kConversions[i];
        SCOPED_TRACE(c.name);
        const KVDValue v = object.root()[i];
        EXPECT_EQ(v.type(), c.type);
        EXPECT_EQ(v.asBool(), c.asBool);
        EXPECT_EQ(v.asInt(), c.asInt);
        EXPECT_EQ(v.asLongInt(), c.asLongInt);
        expectSame(v.asFloat(), c.asFloat);
        expectSame(v.asDouble(), c.asDouble);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A null, a string, an array, an object and a default handle each give false or zero from every
// numeric conversion. Each conversion prints its own line, in call order. Capture restarts for
// each value, so each must print the same five lines.
TEST(ValueHandle, ConversionsOfOtherKindsReportAndAnswerNeutrally) {
    const Bytes image = arrayImage({{1}, vString(0), vArray({}), vObject({})}, {"text"});
    KVDObject object(image, nullptr);
    const KVDValue values[] = {object.root()[0], object.root()[1], object.root()[2], object.root()[3], KVDValue()};
    for (const KVDValue& v : values) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(v.asBool());
        EXPECT_EQ(v.asInt(), 0);
        EXPECT_EQ(v.asLongInt(), 0);
        EXPECT_EQ(v.asFloat(), 0.0f);
        EXPECT_EQ(v.asDouble(), 0.0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "kvd: can't convert value to bool.\n"
                  "kvd: can't convert value to int.\n"
                  "kvd: can't convert value to long int.\n"
                  "kvd: can't convert value to float.\n"
                  "kvd: can't convert value to double.\n");
    }
}

// A run of elements read at once gives what element-by-element reads give:
// the same handles, the same floats and the same reports, and nothing past
// the end of the array.
TEST(ValueHandle, ElementRunsReadAsSingleElementsDo) {
    // The elements mix floats, integers, null, string, the zero single, a double and an empty
    // array, so the batch float read meets both values it converts and kinds it reports on.
    const Bytes image = arrayImage({vFloat(1.5f), vInt(-3), {1}, vString(0), {29}, vDouble(-2.5), vArray({})},
                                   {"text"});
    KVDObject object(image, nullptr);
    const KVDValue root = object.root();
    const unsigned n = root.size();
    // first runs one past the end, so starts at n and n + 1 both expect 0 elements, and count 16
    // overruns the seven elements from every start. For first 5 and count 3, min(3, 7 - 5) = 2.
    for (unsigned first = 0; first <= n + 1; ++first) {
        for (unsigned count : {0u, 1u, 3u, 16u}) {
            SCOPED_TRACE(testing::Message() << "first " << first << ", count " << count);
            const unsigned expected = first < n ? std::min(count, n - first) : 0;
            KVDValue handles[16];
            ASSERT_EQ(root.elements(first, count, handles), expected);
            float floats[16];
            // The batch read's reports are captured first, then those of reading the same elements
            // one at a time. The two texts must be equal, so the batch call reports exactly as
            // often and in the same order. Output slots past the expected count are not checked.
            testing::internal::CaptureStdout();
            ASSERT_EQ(root.floatElements(first, count, floats), expected);
            const std::string reports = testing::internal::GetCapturedStdout();
            testing::internal::CaptureStdout();
            for (unsigned i = 0; i < expected; ++i) {
                EXPECT_EQ(handles[i], root.at(first + i));
                EXPECT_EQ(floats[i], root.at(first + i).asFloat());
            }
            EXPECT_EQ(reports, testing::internal::GetCapturedStdout());
        }
    }
    float unused = 0.0f;
    // A default handle is no array, so it yields no floats at all.
    EXPECT_EQ(KVDValue().floatElements(0, 1, &unused), 0u);
}

// Caller errors stop the debug flavours; here they return so that the
// neutral answers can be seen.
class CallerErrors : public testing::Test {
protected:
    // The handler counts stops instead of halting. The previous handler is kept and restored in
    // TearDown, so later tests get the usual behaviour. The counter is static because the
    // capture-less handler can reach only static state.
    void SetUp() override { mPrevious = setAssertStopHandler([](const char*, int, const char*, const char*) { ++sStops; }); }
    void TearDown() override { setAssertStopHandler(mPrevious); }
    static inline int sStops = 0;

private:
    AssertStopHandler mPrevious = nullptr;
};

// Each misuse on an integer handle counts one stop and returns a neutral answer: empty string,
// null pointer, zero size, the null handle or no keys. The eleven calls here each count once.
// getKeys also clears the stale name. Only the lookup by name prints, with no newline.
TEST_F(CallerErrors, WrongKindsAnswerNeutrally) {
    const Bytes image = arrayImage({vInt(3), vString(0)}, {"text"});
    KVDObject object(image, nullptr);
    const KVDValue number = object.root()[0];
    sStops = 0;
    testing::internal::CaptureStdout();
    EXPECT_STREQ(number.asString(), "");
    EXPECT_EQ(number.asStream(), nullptr);
    EXPECT_EQ(number.streamSize(), 0u);
    EXPECT_EQ(number.createStreamReader(), nullptr);
    EXPECT_EQ(number.size(), 0u);
    EXPECT_EQ(number[0u], KVDValue());
    EXPECT_EQ(number.count(), 0u);
    EXPECT_FALSE(number.isExist("x", nullptr));
    std::vector<std::string> names{"stale"};
    number.getKeys(names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(number["x"], KVDValue());
    EXPECT_EQ(object.root()[2u], KVDValue()); // index past the count
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kvd: undefined object key 'x' is referenced.");
    EXPECT_EQ(sStops, 11);
}

// The default handle answers every call with null, zero or false and raises no stop, so none of
// these is a caller error for it. Lookup by name still prints once per lookup: null["k"] gives
// another null handle, and its ["j"] prints again, joined with no newline.
TEST_F(CallerErrors, NullValueAnswersWithoutReadingMemory) {
    const KVDValue null;
    sStops = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(null.type(), KVDValue::VALUE_NULL);
    EXPECT_EQ(null.object(), nullptr);
    EXPECT_EQ(null.root(), KVDValue());
    EXPECT_STREQ(null.asString(), "");
    EXPECT_EQ(null.asStream(), nullptr);
    EXPECT_EQ(null.size(), 0u);
    EXPECT_EQ(null.count(), 0u);
    EXPECT_EQ(null[3u], KVDValue());
    KVDValue out;
    EXPECT_FALSE(null.find("k", out, nullptr));
    EXPECT_FALSE(null.isExist("k"));
    EXPECT_EQ(null["k"]["j"], KVDValue());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kvd: undefined object key 'k' is referenced.kvd: undefined object key 'j' is referenced.");
    EXPECT_EQ(sStops, 0);
}

TEST(ValueHandle, NavigationStringsAndIdentity) {
    // tree["list"][2] makes list an array of three with [1] left null, and ["inner"] then turns
    // the null [0] into an object. toArray leaves "empty" an empty array rather than null.
    KVDWriterValue tree;
    tree["name"] = "shared";
    tree["alias"] = "shared";
    tree["list"][2] = 5;
    tree["list"][0]["inner"] = 1.5;
    tree["zero"] = 0.0;
    tree["empty"].toArray();
    KVDWriterObject writer;
    // Two objects are built over the same bytes, so handles can be compared across objects.
    const std::vector<unsigned char> image = writer.createImage(tree, nullptr, 0);
    KVDObject object(image, nullptr);
    KVDObject other(image, nullptr);
    const KVDValue root = object.root();

    // Equal texts share one string: the same pointer, into the image.
    EXPECT_STREQ(root["name"].asString(), "shared");
    EXPECT_EQ(root["name"].asString(), root["alias"].asString());

    // The zero double is written as the single zero code, which still reads back as a real.
    EXPECT_EQ(root["zero"].type(), KVDValue::VALUE_REAL);
    EXPECT_EQ(root["empty"].type(), KVDValue::VALUE_ARRAY);
    EXPECT_EQ(root["empty"].size(), 0u);
    EXPECT_EQ(root["list"].size(), 3u);
    EXPECT_EQ(root["list"][1].type(), KVDValue::VALUE_NULL);
    EXPECT_EQ(root["list"][0]["inner"].asDouble(), 1.5);
    EXPECT_EQ(root.count(), 5u);

    // getKeys replaces the vector's contents, dropping "stale". It lists the names alphabetically,
    // not in the order they were set.
    std::vector<std::string> names{"stale"};
    root.getKeys(names);
    EXPECT_EQ(names, (std::vector<std::string>{"alias", "empty", "list", "name", "zero"}));

    KVDValue out = root;
    // The same hint is later passed to a lookup in a different object, which must still give the
    // right answer.
    int hint = 0;
    EXPECT_TRUE(root.find("list", out, &hint));
    EXPECT_EQ(out, root.at("list"));
    EXPECT_EQ(out.root(), root);
    EXPECT_EQ(out.object(), &object);
    // A failed find must leave its output handle as it was.
    KVDValue unchanged = root;
    EXPECT_FALSE(root["list"][0].find("name", unchanged, &hint)); // a key, not a member there
    EXPECT_EQ(unchanged, root);

    // Handles order by container, then by position, and work as map keys.
    const KVDValue theirs = other.root()["list"];
    // Both handles are at the same place in equal bytes, yet they differ because their objects
    // differ, and exactly one orders before the other.
    EXPECT_NE(out, theirs);
    EXPECT_TRUE((out < theirs) != (theirs < out));
    EXPECT_TRUE(root < root["name"] || root["name"] < root);
    // A member by its key's dictionary index is the member by its name.
    for (const char* key : {"alias", "empty", "list", "name", "zero"}) {
        // findKey gives a name's index in the key dictionary. List[0] has a dictionary but none of
        // these names, so its lookup by index must fail.
        unsigned keyIndex = 0;
        ASSERT_TRUE(object.findKey(key, &keyIndex, nullptr)) << key;
        KVDValue byIndex;
        EXPECT_TRUE(root.findByKeyIndex(keyIndex, byIndex)) << key;
        EXPECT_EQ(byIndex, root[key]) << key;
        EXPECT_FALSE(root["list"][0].findByKeyIndex(keyIndex, byIndex)) << key;
    }

    // root["list"] and object.root().at(std::string("list")) are one handle, so the third
    // assignment overwrites the first entry. theirs belongs to the other object and stays
    // separate, leaving two entries with 3 for list.
    std::map<KVDValue, int> seen;
    seen[root["list"]] = 1;
    seen[theirs] = 2;
    seen[object.root().at(std::string("list"))] = 3;
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[root["list"]], 3);
}

} // namespace
