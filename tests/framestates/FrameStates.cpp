// frame_states KIND OUTDIR FILE...: plays each input as the fuzz target of
// its kind and a host would, and writes the state of every frame to
// OUTDIR/<the input's file name>.gz, the player's trace lines among them
// (the message only: file, line and function move with any edit), and the
// number of frames to OUTDIR/<the input's file name>.frames. Kinds: motion
// (motion archives), lifetime (record-lifetime scripts), character
// (character archives), replay (operation logs), labels (timeline labels),
// public (enciphered archives through the exported interface). The calendar
// time is fixed as in the fuzz programs, and every input starts from the
// same state, so a dump is a function of the input and the library alone.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzArchive.h"
#include "Plays.h"
#include "StateWriter.h"
#include "foundation/DebugOutput.h"

namespace framestates {

Bytes archiveImage(const Bytes& input)
{
    return fuzzarchive::archiveImage(input.data(), input.size());
}

} // namespace framestates

namespace {

using namespace framestates;

using Play = bool (*)(StateWriter&, const Bytes&);

struct Kind {
    const char* name;
    Play play;
    void (*prepare)();
};

const Kind kKinds[] = {
    {"motion", playMotionArchive, nullptr},
    {"lifetime", playLifetimeScript, nullptr},
    {"character", playCharacterArchive, nullptr},
    {"replay", playReplayLog, nullptr},
    {"labels", playLabel, nullptr},
#ifdef FRAME_STATES_PUBLIC
    {"public", playPublicArchive, preparePublicDevice},
#endif
};

StateWriter* gWriter = nullptr;

void traceLine(void*, const char* line)
{
    if (gWriter == nullptr)
        return;
    // "base(line): function(): message"
    const char* message = line;
    if (const char* afterLine = std::strstr(line, "): ")) {
        if (const char* afterFunction = std::strstr(afterLine + 3, "(): "))
            message = afterFunction + 4;
    }
    std::string text(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    gWriter->Put(Line("trace").s("m", text));
}

bool readFile(const char* path, Bytes& bytes)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    unsigned char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: frame_states KIND OUTDIR FILE...\n");
        return 2;
    }
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds) {
        if (std::strcmp(k.name, argv[1]) == 0)
            kind = &k;
    }
    if (kind == nullptr) {
        std::fprintf(stderr, "frame_states: unknown kind %s\n", argv[1]);
        return 2;
    }
    const std::string outDir = argv[2];
    // The container's messages go to the standard output; the trace channel
    // is what the dump keeps.
    std::freopen("/dev/null", "w", stdout);
    setDebugSink(DebugSinkBinding{traceLine, nullptr});
    // A failed assertion traces, and the run goes on as in the fuzz programs.
    setAssertStopHandler([](const char*, int, const char*, const char*) {});
    if (kind->prepare != nullptr)
        kind->prepare();
    int failed = 0;
    for (int i = 3; i < argc; ++i) {
        const char* path = argv[i];
        const char* slash = std::strrchr(path, '/');
        const std::string outPath = outDir + "/" + (slash != nullptr ? slash + 1 : path) + ".gz";
        Bytes input;
        if (!readFile(path, input)) {
            std::fprintf(stderr, "frame_states: cannot read %s\n", path);
            ++failed;
            continue;
        }
        gzFile out = gzopen(outPath.c_str(), "wb1");
        if (out == nullptr) {
            std::fprintf(stderr, "frame_states: cannot write %s\n", outPath.c_str());
            ++failed;
            continue;
        }
        unsigned long long frames = 0;
        {
            StateWriter writer(out);
            gWriter = &writer;
            writer.PutOutside(std::string("input ") + argv[1] + " " + (slash != nullptr ? slash + 1 : path) + " " +
                              std::to_string(input.size()) + " bytes");
            const bool opened = kind->play(writer, input);
            writer.PutOutside(std::string("end ") + (opened ? "played " : "not-opened ") +
                              std::to_string(writer.frames()) + " frames");
            frames = writer.frames();
            gWriter = nullptr;
        }
        if (gzclose(out) != Z_OK) {
            std::fprintf(stderr, "frame_states: cannot write %s\n", outPath.c_str());
            ++failed;
        }
        // The frame count beside the dump, so that a comparison can add the
        // counts up without decompressing every dump.
        const std::string countPath = outDir + "/" + (slash != nullptr ? slash + 1 : path) + ".frames";
        if (std::FILE* count = std::fopen(countPath.c_str(), "w")) {
            std::fprintf(count, "%llu\n", frames);
            std::fclose(count);
        }
    }
    return failed == 0 ? 0 : 1;
}
