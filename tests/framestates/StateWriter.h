// The text of one archive's frame states, written compressed (gzip): a header line per frame, then one
// line per item. Floats are written exactly (hexadecimal, a NaN with its
// bits), so that two dumps are equal only when every value is. A frame
// writes at most FRAME_LINES lines and an archive at most ARCHIVE_LINES;
// the lines past either cap are folded into a digest line that ends the
// frame, so a change there still shows, as a differing digest. Trace lines
// have caps and a digest of their own, so that a change in what is traced
// moves no state line past its cap.
#pragma once

#include <cstdint>
#include <string>

#include <zlib.h>

namespace framestates {

class Line {
public:
    explicit Line(const char* head) : mText(head) {}

    Line& f(const char* key, float value);
    Line& fs(const char* key, const float* values, int count);
    Line& i(const char* key, long long value);
    Line& u(const char* key, unsigned long long value);
    Line& x(const char* key, std::uint32_t value);
    Line& b(const char* key, bool value);
    // Quoted, with bytes outside printable ASCII escaped; long texts cut.
    Line& s(const char* key, const char* text);
    Line& s(const char* key, const std::string& text) { return s(key, text.c_str()); }
    Line& raw(const char* text);

    const std::string& text() const { return mText; }

private:
    Line& key(const char* name);
    std::string mText;
};

class StateWriter {
public:
    enum : unsigned { FRAME_LINES = 400, ARCHIVE_LINES = 40000 };

    explicit StateWriter(gzFile out) : mOut(out) {}
    ~StateWriter() { EndFrame(); }
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;

    // Ends the frame under way, if any, and starts the next.
    void BeginFrame(const std::string& name);
    void EndFrame();
    void Put(const Line& line) { Put(line.text()); }
    void Put(const std::string& text);
    // A line outside every frame and cap (the input's header and end).
    void PutOutside(const std::string& text);

    unsigned long long frames() const { return mFrames; }

private:
    void Write(const std::string& text);

    gzFile mOut;
    bool mInFrame = false;
    unsigned long long mFrames = 0;
    // The lines of one kind: written in this frame and archive, and folded.
    struct Tally {
        unsigned long long archiveLines = 0;
        unsigned frameLines = 0;
        unsigned long long folded = 0;
        std::uint64_t digest = 0;
    };
    void Fold(const char* kind, Tally& tally);
    Tally mState;
    Tally mTrace;
};

// The text of a float that tells every value apart.
std::string exactFloat(float value);

} // namespace framestates
