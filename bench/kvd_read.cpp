// Opening a large image and looking up members of a 100,000-member object,
// against std::map and std::unordered_map lookups of the same keys.
//
// The image holds a 48 MiB stream besides the object, so that an open that
// copied or scanned the whole image would show; the refer modes read only the
// header and the tables. Lookups go over the keys in a shuffled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "kvd/KVDObject.h"
#include "kvd/KVDWriterObject.h"

namespace {

constexpr unsigned kMembers = 100000;
// 48u << 20 is 50,331,648 bytes, which is 48 MiB.
constexpr unsigned kStreamBytes = 48u << 20;

struct Fixture {
    std::vector<std::string> keys; // shuffled
    std::vector<unsigned char> stream;
    std::vector<unsigned char> large;
    std::vector<unsigned char> small; // the same object without the stream
    std::map<std::string, int> ordered;
    std::unordered_map<std::string, int> hashed;

    Fixture() {
        // The fixed seed repeats the same keys and the same shuffled order on every run.
        std::mt19937 random(1);
        KVDWriterValue members;
        for (unsigned i = 0; i < kMembers; ++i) {
            char name[40];
            // The i % 97 spreads names over 97 prefixes, each followed by a random 8-digit hex
            // suffix; the longest, "layer/96/param_xxxxxxxx", is 23 characters. A repeated name
            // would overwrite one member in all three containers while keys holds it twice, so
            // every lookup still finds it.
            std::snprintf(name, sizeof name, "layer/%u/param_%08x", i % 97, static_cast<unsigned>(random()));
            keys.push_back(name);
            members[name] = static_cast<int>(i);
            ordered[name] = static_cast<int>(i);
            hashed[name] = static_cast<int>(i);
        }
        // The shuffle reuses the generator after the names were drawn, so lookups visit the keys
        // in an order unrelated to insertion.
        std::shuffle(keys.begin(), keys.end(), random);

        KVDWriterValue root;
        root["members"] = members;
        KVDWriterObject writer;
        // small is written before the payload is attached to the same root, so large holds the
        // same members plus the stream.
        small = writer.createImage(root, nullptr, 0);
        stream.assign(kStreamBytes, 0x5A);
        root["payload"].setStream(stream.data(), kStreamBytes, 16, 1, 0);
        large = writer.createImage(root, nullptr, 0);
    }
};

const Fixture& fixture() {
    // The function-local static builds the fixture once, on first use. The images therefore
    // outlive every KVDObject opened over them.
    static const Fixture f;
    return f;
}

// Each iteration opens an image and destroys it, timing construction plus teardown. For refer
// modes, the gap between the _Small and _Large runs shows whether the stream's 48 MiB is touched.
void open(benchmark::State& state, const std::vector<unsigned char>& image, int mode) {
    for (auto _ : state) {
        KVDObject object(image.data(), static_cast<unsigned>(image.size()), mode);
        benchmark::DoNotOptimize(object.root());
    }
    state.counters["image MiB"] = static_cast<double>(image.size()) / (1 << 20);
}

void BM_OpenRefer_Small(benchmark::State& state) { open(state, fixture().small, KVD_ALLOC_REFER); }
void BM_OpenRefer_Large(benchmark::State& state) { open(state, fixture().large, KVD_ALLOC_REFER); }
void BM_OpenPurgeRefer_Small(benchmark::State& state) { open(state, fixture().small, KVD_ALLOC_PURGE_REFER); }
void BM_OpenPurgeRefer_Large(benchmark::State& state) { open(state, fixture().large, KVD_ALLOC_PURGE_REFER); }
void BM_OpenCopy_Large(benchmark::State& state) { open(state, fixture().large, KVD_ALLOC_COPY); }

template <typename Lookup>
void lookups(benchmark::State& state, Lookup lookup) {
    const std::vector<std::string>& keys = fixture().keys;
    std::size_t i = 0;
    long long sum = 0;
    for (auto _ : state) {
        sum += lookup(keys[i]);
        i = i + 1 < keys.size() ? i + 1 : 0;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_Lookup_KVDValue(benchmark::State& state) {
    // The object is opened once, in refer mode, outside the timed lookups.
    KVDObject object(fixture().large.data(), static_cast<unsigned>(fixture().large.size()), KVD_ALLOC_REFER);
    const KVDValue members = object.root()["members"];
    lookups(state, [&](const std::string& key) {
        KVDValue member;
        members.find(key.c_str(), member, nullptr);
        return member.asInt();
    });
}

void BM_Lookup_KVDFindKey(benchmark::State& state) {
    KVDObject object(fixture().large.data(), static_cast<unsigned>(fixture().large.size()), KVD_ALLOC_REFER);
    lookups(state, [&](const std::string& key) {
        unsigned index = 0;
        // Returns the index findKey reports rather than a member value, so this measures the key
        // search alone.
        object.findKey(key.c_str(), &index, nullptr);
        return index;
    });
}

void BM_Lookup_StdMap(benchmark::State& state) {
    const std::map<std::string, int>& map = fixture().ordered;
    // Every key was inserted into both maps, so find never returns end here.
    lookups(state, [&](const std::string& key) { return map.find(key)->second; });
}

void BM_Lookup_StdUnorderedMap(benchmark::State& state) {
    const std::unordered_map<std::string, int>& map = fixture().hashed;
    lookups(state, [&](const std::string& key) { return map.find(key)->second; });
}

} // namespace

BENCHMARK(BM_OpenRefer_Small);
BENCHMARK(BM_OpenRefer_Large);
BENCHMARK(BM_OpenPurgeRefer_Small);
BENCHMARK(BM_OpenPurgeRefer_Large);
BENCHMARK(BM_OpenCopy_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_KVDValue);
BENCHMARK(BM_Lookup_KVDFindKey);
BENCHMARK(BM_Lookup_StdMap);
BENCHMARK(BM_Lookup_StdUnorderedMap);
