// Opening images: the five allocation modes and what each does to the
// caller's bytes, opening from a stream, failed opens, and damaged images.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "HandImage.h"
#include "TreeWalk.h"
#include "kvd/KVDObject.h"

namespace {

using namespace handimage;

// An array whose count and offsets are all four bytes wide, so that a test
// can patch any count into it.
Bytes wideArray(const std::vector<Bytes>& elements) {
    // Offsets count from the start of the element bytes, which follow the structure: for [vInt(7),
    // vInt(8)] they are 0 and 2.
    std::vector<std::uint32_t> offsets;
    Bytes body;
    for (const Bytes& e : elements) {
        offsets.push_back(static_cast<std::uint32_t>(body.size()));
        body.insert(body.end(), e.begin(), e.end());
    }
    // Code byte 32 marks an array and 16 is the count code for a four-byte count (12 + 4);
    // structure() would pick a one-byte count for so few elements.
    Bytes out{32, 16};
    putLE(out, offsets.size(), 4);
    // Width byte 16 fixes every offset at four bytes, so for two elements the array's header is 15
    // bytes: code, count code, four count bytes, width, two four-byte offsets.
    out.push_back(16);
    for (std::uint32_t o : offsets)
        putLE(out, o, 4);
    return cat({out, body});
}

// Version 4: "a" is 1, "ab" the array [string "hello", string "world",
// stream "0123456789", bstream "bstream!", 2.5, [7, 8]].
Image fixture() {
    Image image;
    image.version = 4;
    image.keys = trieAAb();
    // Key index 0 is "a" and 1 is "ab", as trieAAb() places them; vObject needs its keys
    // ascending.
    image.root = vObject({{0, vInt(1)},
                          {1, vArray({vString(0), vString(1), vStream(0), vBStream(0), vDouble(2.5),
                                      wideArray({vInt(7), vInt(8)})})}});
    image.strings = strings({"hello", "world"});
    image.streams = streams({"0123456789"});
    image.bstreams = streams({"bstream!"});
    return image;
}

// asStream() is null when stream data was never loaded or was purged; an empty string is returned
// then.
std::string streamText(const KVDValue& v) {
    const unsigned char* p = v.asStream();
    return p != nullptr ? std::string(reinterpret_cast<const char*>(p), v.streamSize()) : std::string();
}

std::string readAll(KVDReadStream* reader) {
    std::string text;
    char chunk[3];
    // Reading three bytes at a time makes each reader cross chunk boundaries; the loop stops at
    // the first read returning 0, and the reader is deleted here, so each call must pass a freshly
    // created one.
    for (unsigned got; (got = reader->Read(chunk, sizeof chunk)) > 0;)
        text.append(chunk, got);
    delete reader;
    return text;
}

// With streamsInMemory false, as after opening from a stream, stream bytes are reachable only
// through a reader; bstreams are expected in memory either way, and totalStreamSize counts the 10
// stream bytes but not the 8 bstream bytes.
void expectFixtureValues(KVDObject& object, bool streamsInMemory) {
    ASSERT_TRUE(object.isOpen());
    const KVDValue root = object.root();
    EXPECT_EQ(root["a"].asInt(), 1);
    const KVDValue list = root["ab"];
    ASSERT_EQ(list.size(), 6u);
    EXPECT_STREQ(list[0].asString(), "hello");
    EXPECT_STREQ(list[1].asString(), "world");
    EXPECT_EQ(list[2].streamSize(), 10u);
    EXPECT_EQ(streamText(list[2]), streamsInMemory ? "0123456789" : "");
    EXPECT_EQ(readAll(list[2].createStreamReader()), "0123456789");
    EXPECT_EQ(streamText(list[3]), "bstream!");
    EXPECT_EQ(readAll(list[3].createStreamReader()), "bstream!");
    EXPECT_EQ(list[4].asDouble(), 2.5);
    EXPECT_EQ(list[5][1].asInt(), 8);
    EXPECT_EQ(object.totalStreamSize(), 10u);
}

// Allocated with new[] at exactly the image's size, so modes that take the buffer over get heap
// memory of their own and the sanitizer sees any read past the end.
unsigned char* newCopy(const Bytes& bytes) {
    unsigned char* buffer = new unsigned char[bytes.size()];
    std::memcpy(buffer, bytes.data(), bytes.size());
    return buffer;
}

struct ModeCase {
    int mode;
    unsigned flags;
};

TEST(ContainerObject, ModesReadTheSameValuesAndKeepTheirPromises) {
    // Flags 3 enciphers both the header ranges and the body; REFER appears only with 0, since it
    // refuses a filter.
    const ModeCase cases[] = {
        {KVD_ALLOC_COPY, 0},         {KVD_ALLOC_COPY, 3},         {KVD_ALLOC_REFER, 0},
        {KVD_ALLOC_ATTACH, 0},       {KVD_ALLOC_ATTACH, 3},       {KVD_ALLOC_PURGE, 0},
        {KVD_ALLOC_PURGE, 3},        {KVD_ALLOC_PURGE_REFER, 0},  {KVD_ALLOC_PURGE_REFER, 3},
    };
    const Bytes plain = fixture().build();
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flags " << c.flags);
        Bytes host = plain;
        // The object gets a fresh CounterFilter whose counter starts at 0 like encipher()'s, so
        // the XOR is undone only if the reader applies it over the same ranges in the same order:
        // bytes 8 to 44, then 44 to 56, then the body.
        encipher(host, c.flags);
        const Bytes given = host;
        const bool takenOver = c.mode == KVD_ALLOC_ATTACH || c.mode == KVD_ALLOC_PURGE;
        // ATTACH and PURGE take the buffer over, so they get a heap copy the test never deletes;
        // every other mode reads host's own bytes, which the vector keeps owning.
        unsigned char* buffer = takenOver ? newCopy(host) : host.data();
        CounterFilter filter;
        KVDObject object(buffer, static_cast<unsigned>(host.size()), c.mode,
                         c.mode == KVD_ALLOC_REFER ? nullptr : &filter);
        expectFixtureValues(object, true);
        EXPECT_EQ(object.version(), 4u);
        EXPECT_FALSE(object.isStreamUnloaded());

        if (c.mode == KVD_ALLOC_ATTACH) {
            // Deciphered in place, but the header keeps its enciphered bytes
            // and flags word.
            EXPECT_TRUE(std::equal(given.begin(), given.begin() + 56, buffer));
            EXPECT_TRUE(std::equal(plain.begin() + 56, plain.end(), buffer + 56));
            EXPECT_EQ(object.image(), buffer);
        } else {
            // Every other mode leaves the given bytes as they were.
            EXPECT_TRUE(std::equal(given.begin(), given.end(), buffer));
        }
        if (c.mode == KVD_ALLOC_REFER) {
            EXPECT_EQ(object.image(), buffer);
        }
        if (c.mode == KVD_ALLOC_PURGE_REFER) {
            // Here the stream is served from the caller's buffer itself, at the stream data offset
            // held in header field 32, rather than from a copy.
            EXPECT_EQ(object.root()["ab"][2].asStream(), buffer + get32(plain, 32));
        }

        // Only PURGE drops stream data; in every other mode this call leaves streams loaded.
        object.purgeStreams();
        if (c.mode == KVD_ALLOC_PURGE) {
            // The taken-over buffer is gone with the stream data; bstreams
            // lie in the compact copy.
            EXPECT_TRUE(object.isStreamUnloaded());
            EXPECT_EQ(object.root()["ab"][2].asStream(), nullptr);
            EXPECT_EQ(object.root()["ab"][2].streamSize(), 10u);
            EXPECT_EQ(streamText(object.root()["ab"][3]), "bstream!");
        } else {
            EXPECT_FALSE(object.isStreamUnloaded());
        }
    }
}

TEST(ContainerObject, ReferModeRefusesAFilter) {
    Bytes host = fixture().build();
    CounterFilter filter;
    testing::internal::CaptureStdout();
    // The message goes to stdout without a trailing newline, and the object stays closed with a
    // default root.
    KVDObject object(host.data(), static_cast<unsigned>(host.size()), KVD_ALLOC_REFER, &filter);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't apply filter to refered data");
    EXPECT_FALSE(object.isOpen());
    EXPECT_EQ(object.root(), KVDValue());
}

TEST(ContainerObject, FailedOpenNeverFreesTheCallersBuffer) {
    Bytes bad = fixture().build();
    // The first byte of the magic no longer matches, so every mode must fail to open; 7 is a mode
    // value outside the named ones.
    bad[0] = 'X';
    for (int mode : {int(KVD_ALLOC_ATTACH), int(KVD_ALLOC_PURGE), int(KVD_ALLOC_PURGE_REFER), 7}) {
        SCOPED_TRACE(mode);
        unsigned char* buffer = newCopy(bad);
        {
            KVDObject object(buffer, static_cast<unsigned>(bad.size()), mode, nullptr);
            EXPECT_FALSE(object.isOpen());
            EXPECT_EQ(object.root().type(), KVDValue::VALUE_NULL);
            object.purgeStreams();
        }
        // Still the caller's: the sanitizer reports a second delete.
        EXPECT_EQ(buffer[1], 'V');
        delete[] buffer;
    }
}

TEST(ContainerObject, VectorOpensAPrivateCopy) {
    Bytes image = fixture().build();
    encipher(image, 3);
    CounterFilter filter;
    // Opened with flags 3; zeroing the vector afterwards shows that the object reads nothing back
    // from it.
    KVDObject object(image, &filter);
    expectFixtureValues(object, true);
    image.assign(image.size(), 0);
    EXPECT_EQ(object.root()["a"].asInt(), 1);
}

TEST(ContainerObject, OldVersionsDecipherTheirBodyThroughAFilter) {
    // Versions 1 and 2 have no flags word: their body counts as enciphered.
    for (unsigned version : {1u, 2u}) {
        SCOPED_TRACE(version);
        Image image;
        image.version = version;
        const StringTable names = strings({"a"});
        image.keyOffsets = names.offsets;
        image.keys = version == 1 ? names.data : trie(99, {{0, 1, 0}, {98, 1, 0}, {1, 0, 98}}, {1});
        image.root = version == 1 ? vObjectV1({{0, vString(0)}}) : vObject({{0, vString(0)}});
        image.strings = strings({"old"});
        Bytes bytes = image.build();
        // The first 40 bytes are the whole header of versions 1 and 2; encipher() forces flags to
        // 2 for them, leaving these bytes alone and enciphering from field 8 up to the string data
        // offset in field 24.
        const Bytes header(bytes.begin(), bytes.begin() + 40);
        encipher(bytes, 0);
        EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
        CounterFilter filter;
        KVDObject object(bytes, &filter);
        EXPECT_STREQ(object.root()["a"].asString(), "old");
    }
}

// A stream over memory that delivers at most `limit` bytes per read.
class TrickleStream : public KVDMemoryReadStream {
public:
    // claimedSize lets Size() report a length other than the bytes present, and limit caps each
    // read below what was asked.
    TrickleStream(const unsigned char* data, unsigned size, unsigned limit, unsigned claimedSize)
        : KVDMemoryReadStream(data, size), mLimit(limit), mClaimedSize(claimedSize) {}
    unsigned Size() override { return mClaimedSize; }
    unsigned Read(void* destination, unsigned size) override {
        return KVDMemoryReadStream::Read(destination, size < mLimit ? size : mLimit);
    }

private:
    unsigned mLimit;
    unsigned mClaimedSize;
};

TEST(ContainerObject, StreamOpenKeepsOnlyTheImagePart) {
    for (unsigned flags : {0u, 3u}) {
        Bytes image = fixture().build();
        encipher(image, flags);
        CounterFilter filter;
        // Opening from a stream leaves stream data unloaded, so streams are checked through
        // readers while everything before field 32's offset is held.
        KVDObject object(new KVDMemoryReadStream(image.data(), static_cast<unsigned>(image.size())), &filter);
        EXPECT_TRUE(object.isStreamUnloaded());
        expectFixtureValues(object, false);
    }
}

TEST(ContainerObject, StreamOpenRefusesShortReads) {
    const Bytes image = fixture().build();
    const unsigned size = static_cast<unsigned>(image.size());
    // part is the stream data offset, which is also the size of the image part, the bytes read on
    // open.
    const unsigned part = get32(image, 32);
    // The capped reads of 16 bytes are expected to fail too, so the open treats a read returning
    // fewer bytes than asked as failure.
    struct {
        const char* name;
        unsigned available, limit, claimed;
    } cases[] = {
        {"header cut", 20, size, size},
        {"image part cut", part - 1, size, size},
        {"reads in pieces", size, 16, size},
        {"size below the stream data", size, size, part - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KVDObject object(new TrickleStream(image.data(), c.available, c.limit, c.claimed), nullptr);
        EXPECT_FALSE(object.isOpen());
    }
}

// One damaged image: a patch of the plain fixture, and whether it may still
// open (its damage then shows as null values, "" or missing members).
struct DamageCase {
    // opens says whether the object must open after the patch; check, when not null, runs only on
    // an opened object.
    const char* name;
    void (*patch)(Bytes& image);
    bool opens;
    void (*check)(KVDObject& object);
};

// Header field 36 holds the root's offset.
unsigned rootAt(const Bytes& i) { return get32(i, 36); }
// The "ab" array: after the root's code byte, two 5-byte structures and the
// 2-byte integer.
unsigned listAt(const Bytes& i) { return rootAt(i) + 13; }
// The wide array: the list's code byte, its 9-byte structure, then five
// elements of 2, 2, 2, 2 and 9 bytes.
unsigned wideAt(const Bytes& i) { return listAt(i) + 1 + 9 + 17; }
// Header field 12 holds the offset of the key trie.
unsigned trieAt(const Bytes& i) { return get32(i, 12); }
// Element s of the check array of the 100-slot trie (base takes 103 bytes).
unsigned checkAt(const Bytes& i, unsigned s) { return trieAt(i) + 103 + 3 + s; }

// Patches address header fields as Image::build lays them out: 8 body begin, 12 trie, 16 and 20
// string offsets and data, 24 and 28 stream offsets and sizes, 32 stream data (the end of the
// image part), 36 root, 40 checksum, 44 to 52 the bstream tables and data. Table patches at +1, +2
// and +3 hit a structure's count, width byte and first entry.
const DamageCase kDamage[] = {
    {"root past the end", [](Bytes& i) { put32(i, 36, static_cast<std::uint32_t>(i.size()) + 100); }, false, nullptr},
    {"root at the stream data", [](Bytes& i) { put32(i, 36, get32(i, 32)); }, false, nullptr},
    {"string table past the image part", [](Bytes& i) { put32(i, 16, get32(i, 32) + 1); }, false, nullptr},
    {"stream data past the end", [](Bytes& i) { put32(i, 32, static_cast<std::uint32_t>(i.size()) + 1); }, false, nullptr},
    {"stream data offset wraps", [](Bytes& i) { put32(i, 32, 0xFFFFFFF0u); }, false, nullptr},
    {"stream data inside the header", [](Bytes& i) { put32(i, 32, 20); }, false, nullptr},
    {"image cut inside the image part", [](Bytes& i) { i.resize(get32(i, 32) - 1); }, false, nullptr},
    {"image cut inside the stream data", [](Bytes& i) { i.resize(i.size() - 1); }, false, nullptr},
    {"stream past the end", [](Bytes& i) { i[get32(i, 28) + 3] = 11; }, false, nullptr},
    {"bstream past its block", [](Bytes& i) { i[get32(i, 48) + 3] = 40; }, false, nullptr},
    {"string offsets count 0xFF", [](Bytes& i) { i[get32(i, 16) + 1] = 0xFF; }, false, nullptr},
    {"string offsets bad width byte", [](Bytes& i) { i[get32(i, 16) + 2] = 17; }, false, nullptr},
    {"trie count 0xFF", [](Bytes& i) { i[trieAt(i) + 1] = 0xFF; }, false, nullptr},
    {"trie base and check counts differ", [](Bytes& i) { i[trieAt(i) + 1] = 99; }, false, nullptr},
    {"version 0", [](Bytes& i) { i[4] = 0; }, false, nullptr},
    {"version 5", [](Bytes& i) { i[4] = 5; }, false, nullptr},
    {"header cut", [](Bytes& i) { i.resize(50); }, false, nullptr},
    {"checksum mismatch", [](Bytes& i) { i[9] ^= 1; }, false, nullptr},
    {"array count 0xFFFFFFFF",
     [](Bytes& i) { put32(i, wideAt(i) + 2, 0xFFFFFFFFu); }, true,
     [](KVDObject& o) {
         // A count of 0xFFFFFFFF makes the array read as empty, and indexing it gives a default
         // value instead of reading past the image.
         EXPECT_EQ(o.root()["ab"][5].size(), 0u);
         EXPECT_EQ(o.root()["ab"][5][0], KVDValue());
     }},
    {"array count past its bytes",
     [](Bytes& i) { put32(i, wideAt(i) + 2, 0x10000000u); }, true,
     [](KVDObject& o) { EXPECT_EQ(o.root()["ab"][5].size(), 0u); }},
    {"array bad width byte",
     [](Bytes& i) { i[wideAt(i) + 6] = 17; }, true,
     [](KVDObject& o) { EXPECT_EQ(o.root()["ab"][5].size(), 0u); }},
    {"element offset past the image part",
     [](Bytes& i) { put32(i, wideAt(i) + 7, 0xFFFFFFF0u); }, true,
     [](KVDObject& o) {
         // Only element 0's offset is bad; element 1 still reads 8, so each element's offset is
         // checked on its own.
         EXPECT_EQ(o.root()["ab"][5][0], KVDValue());
         EXPECT_EQ(o.root()["ab"][5][1].asInt(), 8);
     }},
    {"element payload past the image part",
     [](Bytes& i) {
         // The last element moves to the last byte of the image part, where
         // its code byte says that eight more bytes follow.
         const unsigned part = get32(i, 32);
         // Offsets count from the element bytes at wideAt + 15, so this puts element 1 at part -
         // 1; with elements at 200 and part 300 the offset is 99, landing on byte 299.
         put32(i, wideAt(i) + 11, part - 1 - (wideAt(i) + 15));
         ASSERT_EQ(i[part - 1], 10); // the stream's size, read as a 7-byte code
     },
     true, [](KVDObject& o) { EXPECT_EQ(o.root()["ab"][5][1], KVDValue()); }},
    {"member offset past the image part",
     [](Bytes& i) { i[rootAt(i) + 10] = 0xFF; }, true,
     [](KVDObject& o) {
         // rootAt + 10 is the second member offset: the root's code byte, its 5-byte key
         // structure, the offset structure's code, count and width at +6 to +8, then offsets at +9
         // and +10; the lookup prints the message with no newline and yields a default value.
         testing::internal::CaptureStdout();
         EXPECT_EQ(o.root()["ab"], KVDValue());
         EXPECT_EQ(testing::internal::GetCapturedStdout(), "kvd: undefined object key 'ab' is referenced.");
     }},
    {"member with an invalid code",
     [](Bytes& i) { i[rootAt(i) + 11] = 0; }, true,
     [](KVDObject& o) {
         // rootAt + 11 is the code byte of member "a", the first byte after both structures; code
         // 0 is no known type, so the value reads as null with a message ending in a newline.
         testing::internal::CaptureStdout();
         EXPECT_EQ(o.root()["a"].type(), KVDValue::VALUE_NULL);
         EXPECT_EQ(testing::internal::GetCapturedStdout(), "kvd: internal error: unknown internal type detected.\n");
     }},
    {"string without terminator",
     [](Bytes& i) { i[get32(i, 44) - 1] = 'x'; }, true,
     [](KVDObject& o) {
         // Field 44 is where the bstream offsets begin, so the byte before it is the zero ending
         // "world"; "hello" keeps its terminator and still reads, while the unterminated "world"
         // reads as "".
         EXPECT_STREQ(o.root()["ab"][0].asString(), "hello");
         EXPECT_STREQ(o.root()["ab"][1].asString(), "");
     }},
    {"string index past the table",
     [](Bytes& i) { i[listAt(i) + 10 + 1] = 9; }, true,
     [](KVDObject& o) { EXPECT_STREQ(o.root()["ab"][0].asString(), ""); }},
    {"stream index past the table",
     [](Bytes& i) { i[listAt(i) + 10 + 5] = 9; }, true,
     [](KVDObject& o) {
         // listAt + 15 is the stream element's index byte (elements from +10, two bytes each);
         // index 9 is past the one-entry stream table, so the value has no data, no size and no
         // reader.
         EXPECT_EQ(o.root()["ab"][2].asStream(), nullptr);
         EXPECT_EQ(o.root()["ab"][2].streamSize(), 0u);
         EXPECT_EQ(o.root()["ab"][2].createStreamReader(), nullptr);
     }},
    {"trie index out of range",
     [](Bytes& i) { i[trieAt(i) + 3] = 0xFF; }, true,
     [](KVDObject& o) {
         // trieAt + 3 is the first base entry, after the count code, count and width bytes; with
         // 0xFF there, no lookup by name succeeds and key 0 has no name.
         EXPECT_FALSE(o.root().isExist("a", nullptr));
         EXPECT_FALSE(o.root().isExist("ab", nullptr));
         EXPECT_EQ(o.getKeyName(0), "");
     }},
    {"tail index out of range",
     [](Bytes& i) { i[trieAt(i) + 206 + 3] = 0xFF; }, true,
     [](KVDObject& o) {
         // 206 skips the base and check structures, 103 bytes each, and 3 skips the tail's header,
         // reaching key 0's tail entry; only that key loses its name, so "ab" still resolves while
         // "a" and index 2, past the two keys, read as "".
         EXPECT_FALSE(o.root().isExist("a", nullptr));
         EXPECT_EQ(o.getKeyName(0), "");
         EXPECT_EQ(o.getKeyName(1), "ab");
         EXPECT_EQ(o.getKeyName(2), "");
     }},
    {"cycle in the trie",
     [](Bytes& i) { i[checkAt(i, 98)] = 99; }, true,
     [](KVDObject& o) {
         // With check entry 98 set to 99, the lookups must still return, giving no name for key 1
         // and no member "ab".
         EXPECT_EQ(o.getKeyName(1), "");
         EXPECT_FALSE(o.root().isExist("ab", nullptr));
     }},
};

TEST(ContainerObject, DamagedImagesAreRefusedOrReadAsNull) {
    for (const DamageCase& c : kDamage) {
        SCOPED_TRACE(c.name);
        Bytes damaged = fixture().build();
        c.patch(damaged);
        // The checksum is recomputed after the patch so that each image fails for its damage
        // rather than its checksum; this is skipped for the checksum case, cut headers and
        // versions without a checksum.
        if (damaged.size() >= 44 && damaged[4] >= 3 && damaged[4] <= 4 && std::string(c.name) != "checksum mismatch")
            seal(damaged);
        // Mode -1 means opening through a memory stream rather than from a buffer.
        for (int mode : {int(KVD_ALLOC_COPY), int(KVD_ALLOC_REFER), int(KVD_ALLOC_PURGE_REFER), -1}) {
            SCOPED_TRACE(mode);
            const Bytes given = damaged;
            // Exactly the image's bytes, so that the sanitizer sees any read
            // past them.
            std::unique_ptr<unsigned char[]> bytes(newCopy(damaged));
            std::unique_ptr<KVDObject> object(
                mode < 0 ? new KVDObject(new KVDMemoryReadStream(bytes.get(), static_cast<unsigned>(damaged.size())), nullptr)
                         : new KVDObject(bytes.get(), static_cast<unsigned>(damaged.size()), mode, nullptr));
            EXPECT_EQ(object->isOpen(), c.opens);
            if (!object->isOpen()) {
                EXPECT_EQ(object->root().type(), KVDValue::VALUE_NULL);
            } else if (c.check != nullptr) {
                c.check(*object);
            }
            // Walking the tree touches every reachable value, so damage not checked above must
            // still read without faults.
            treewalk::walk(object->root(), 1000);
            // No mode, open or not, may write into the caller's bytes.
            EXPECT_TRUE(std::equal(given.begin(), given.end(), bytes.get()));
        }
    }
}

TEST(ContainerObject, BodyRangeIsCheckedBeforeFiltering) {
    struct {
        const char* name;
        void (*patch)(Bytes& image);
    } cases[] = {
        {"begin after end", [](Bytes& i) { put32(i, 8, get32(i, 44) + 1); }},
        {"end past the image part", [](Bytes& i) { put32(i, 44, get32(i, 32) + 1); }},
        {"begin inside the header", [](Bytes& i) { put32(i, 8, 12); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fields 8 and 44 bound the version-4 body; the image is body-enciphered (flags 2) before
        // the patch and resealed after it, so only the bad range can stop the open.
        Bytes image = fixture().build();
        encipher(image, 2);
        c.patch(image);
        seal(image);
        for (int mode : {KVD_ALLOC_COPY, KVD_ALLOC_ATTACH, KVD_ALLOC_PURGE_REFER}) {
            const Bytes given = image;
            unsigned char* buffer = newCopy(image);
            CounterFilter filter;
            {
                KVDObject object(buffer, static_cast<unsigned>(image.size()), mode, &filter);
                EXPECT_FALSE(object.isOpen());
            }
            // A failed open must neither decipher nor free the buffer, even in ATTACH mode, since
            // the test deletes it itself.
            EXPECT_TRUE(std::equal(given.begin(), given.end(), buffer));
            delete[] buffer;
        }
    }
}

} // namespace
