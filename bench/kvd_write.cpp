// Writing an image of about 50 MB (many small objects, each with a stream
// of its own) against a plain memcpy of as many bytes, in the same run.
#include "kvd/KVDWriteStream.h"
#include "kvd/KVDWriterObject.h"
#include "kvd/KVDWriterValue.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned ITEM_COUNT = 20000;
const unsigned STREAM_SIZE = 2500;

struct Workload {
    std::vector<unsigned char> streamBytes;
    KVDWriterValue tree;
    std::size_t imageSize = 0;

    Workload() : streamBytes((std::size_t)ITEM_COUNT * STREAM_SIZE)
    {
        unsigned state = 12345;
        for (unsigned char& byte : streamBytes) {
            state = state * 1103515245u + 12345u;
            byte = (unsigned char)(state >> 24);
        }
        KVDWriterValue& items = tree["items"];
        for (unsigned i = 0; i < ITEM_COUNT; ++i) {
            KVDWriterValue& item = items[i];
            item["id"] = (int)i;
            item["name"] = "item " + std::to_string(i % 1000);
            item["x"] = (float)i * 0.5f;
            item["y"] = (double)i * 0.25;
            item["visible"] = (i % 3) != 0;
            for (unsigned k = 0; k < 4; ++k) {
                item["tags"][k] = (int)((i + k) % 7);
            }
            item["data"].setStream(streamBytes.data() + (std::size_t)i * STREAM_SIZE, STREAM_SIZE, 4u << (i % 3),
                                   1, (i % 4) == 0 ? 1 : 0);
        }
        tree["label"] = "benchmark";
        KVDWriterObject writer;
        imageSize = writer.createImage(tree, nullptr, 0).size();
    }
};

Workload& workload()
{
    static Workload w;
    return w;
}

void BM_WriteImage(benchmark::State& state)
{
    Workload& w = workload();
    for (auto _ : state) {
        KVDWriterObject writer;
        std::vector<unsigned char> image = writer.createImage(w.tree, nullptr, 0);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)w.imageSize);
    state.counters["image_MB"] = (double)w.imageSize / 1e6;
}

// The same image written again and again into one buffer, whose pages are
// already mapped: the writer's own work without the cost of fresh memory.
void BM_WriteImageReusedBuffer(benchmark::State& state)
{
    Workload& w = workload();
    std::vector<unsigned char> image;
    image.reserve(w.imageSize);
    for (auto _ : state) {
        image.clear();
        KVDBinaryWriteStream out(&image);
        KVDWriterObject writer;
        writer.write(w.tree, &out, nullptr, 0);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)w.imageSize);
}

// A plain copy of as many bytes into a buffer allocated for each copy, as
// the image is.
void BM_MemcpyFreshBuffer(benchmark::State& state)
{
    Workload& w = workload();
    std::vector<unsigned char> source(w.imageSize, 1);
    for (auto _ : state) {
        std::vector<unsigned char> destination;
        destination.reserve(w.imageSize);
        destination.insert(destination.end(), source.begin(), source.end());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)w.imageSize);
}

void BM_MemcpyBaseline(benchmark::State& state)
{
    Workload& w = workload();
    std::vector<unsigned char> source(w.imageSize, 1);
    std::vector<unsigned char> destination(w.imageSize);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), w.imageSize);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)w.imageSize);
}

} // namespace

BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFreshBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteImageReusedBuffer)->Unit(benchmark::kMillisecond);
