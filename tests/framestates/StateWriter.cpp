/*
 * Builds the text of each line, writes lines to the gzip stream, and applies the per-frame and
 * per-archive caps, folding the overflow into a running hash that is written when the frame ends.
 * Lines pass through Put, which picks the state or trace tally by the line's prefix and opens a
 * "setup" frame if none is open.
 */
#include "StateWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace framestates {

namespace {

constexpr std::size_t kTextCut = 512;
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// The 64-bit FNV-1a hash over the line's bytes, then a newline, so "ab" followed by "c" hashes
// differently from "a" followed by "bc".
std::uint64_t fold(std::uint64_t digest, const std::string& text)
{
    for (unsigned char c : text)
        digest = (digest ^ c) * kFnvPrime;
    return (digest ^ '\n') * kFnvPrime;
}

} // namespace

// A NaN is written with its bits, so that different payloads differ. Other values are written as
// hexadecimal floats, which are exact and keep the sign of zero: 1.5f gives "0x1.8p+0".
std::string exactFloat(float value)
{
    char text[48];
    if (std::isnan(value)) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        std::snprintf(text, sizeof text, "nan:%08x", bits);
    } else {
        std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
    }
    return text;
}

Line& Line::key(const char* name)
{
    mText += ' ';
    mText += name;
    mText += '=';
    return *this;
}

Line& Line::f(const char* name, float value)
{
    key(name);
    mText += exactFloat(value);
    return *this;
}

Line& Line::fs(const char* name, const float* values, int count)
{
    key(name);
    for (int k = 0; k < count; ++k) {
        if (k != 0)
            mText += ',';
        mText += exactFloat(values[k]);
    }
    return *this;
}

Line& Line::i(const char* name, long long value)
{
    key(name);
    mText += std::to_string(value);
    return *this;
}

Line& Line::u(const char* name, unsigned long long value)
{
    key(name);
    mText += std::to_string(value);
    return *this;
}

Line& Line::x(const char* name, std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    key(name);
    mText += text;
    return *this;
}

Line& Line::b(const char* name, bool value)
{
    key(name);
    mText += value ? '1' : '0';
    return *this;
}

// A null text writes null, unquoted. Quotes, backslashes and control or non-ASCII bytes become
// \xHH, and after 512 bytes the text stops, with "..." following the closing quote.
Line& Line::s(const char* name, const char* text)
{
    key(name);
    if (text == nullptr) {
        mText += "null";
        return *this;
    }
    mText += '"';
    std::size_t n = 0;
    for (; text[n] != '\0' && n < kTextCut; ++n) {
        const unsigned char c = static_cast<unsigned char>(text[n]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            mText += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            mText += escaped;
        }
    }
    mText += '"';
    if (text[n] != '\0')
        mText += "...";
    return *this;
}

Line& Line::raw(const char* text)
{
    mText += ' ';
    mText += text;
    return *this;
}

void StateWriter::BeginFrame(const std::string& name)
{
    EndFrame();
    mInFrame = true;
    // Only the per-frame counts and the digest reset; archiveLines carries on, so once the archive
    // cap is reached every later line is folded.
    for (Tally* tally : {&mState, &mTrace}) {
        tally->frameLines = 0;
        tally->folded = 0;
        tally->digest = kFnvOffset;
    }
    // Frames are numbered from 0, in the order they are begun.
    Write("== " + std::to_string(mFrames) + " " + name);
    ++mFrames;
}

void StateWriter::EndFrame()
{
    if (!mInFrame)
        return;
    Fold("lines", mState);
    Fold("trace lines", mTrace);
    mInFrame = false;
}

void StateWriter::Fold(const char* kind, Tally& tally)
{
    // A frame with no overflow writes no digest line.
    if (tally.folded == 0)
        return;
    char digest[24];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(tally.digest));
    Write("... " + std::to_string(tally.folded) + " more " + kind + ", digest " + digest);
}

void StateWriter::Put(const std::string& text)
{
    if (!mInFrame)
        BeginFrame("setup");
    // Lines that start with "trace " count against their own tally.
    Tally& tally = text.rfind("trace ", 0) == 0 ? mTrace : mState;
    if (tally.frameLines < FRAME_LINES && tally.archiveLines < ARCHIVE_LINES) {
        Write(text);
        ++tally.frameLines;
        ++tally.archiveLines;
        return;
    }
    tally.digest = fold(tally.digest, text);
    ++tally.folded;
}

void StateWriter::PutOutside(const std::string& text)
{
    // Ending the frame first keeps this line out of every frame's count and digest.
    EndFrame();
    Write(text);
}

void StateWriter::Write(const std::string& text)
{
    gzwrite(mOut, text.data(), static_cast<unsigned>(text.size()));
    gzputc(mOut, '\n');
}

} // namespace framestates
