// The operation log: recording the host's operations as text lines, and
// replaying such a text frame by frame.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "OrvelDriver/APILogText.h"
#include "OrvelDriver/MOrvelPlayer.h"
#include "foundation/DebugOutput.h"

MOrvelPlayer::APILogScope::APILogScope(MOrvelPlayer& player, const char* format, ...) : mPlayer(player)
{
    ++mPlayer.mAPILogDepth;
    if (mPlayer.mAPILogDepth != 1 || mPlayer.mAPILogMode != 1)
        return;
    char line[API_LOG_LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length < 0 || length >= API_LOG_LINE_SIZE)
        mPlayer.mAPILog.emplace_back("BufferOverflow");
    else
        mPlayer.mAPILog.emplace_back(line, static_cast<std::size_t>(length));
}

void MOrvelPlayer::StartReplayAPILog()
{
    mAPILogMode = 2;
    mAPILogReplayPos = 0;
    mAPILogReplayFrames = 1.0f;
}

void MOrvelPlayer::ClearAPILog()
{
    mAPILog.clear();
    mAPILogText.clear();
    mAPILogReplayPos = 0;
    mAPILogMode = 0;
}

const char* MOrvelPlayer::GetAPILog()
{
    apilog::joinLines(mAPILog, mAPILogText, "\r\n");
    return mAPILogText.c_str();
}

void MOrvelPlayer::SetAPILog(const char* text)
{
    apilog::splitLines(text != nullptr ? std::string_view(text) : std::string_view(), mAPILog);
    mAPILogReplayPos = 0;
    if (!mAPILog.empty())
        mAPILogMode = 0;
}

void MOrvelPlayer::ParseAPILog()
{
    while (mAPILogReplayPos < mAPILog.size()) {
        const string line = mAPILog[mAPILogReplayPos++];
        if (apilog::word(line) == "CalcLayerFrameInfo") {
            std::string_view parts[2];
            float frames = 0.0f;
            if (apilog::fields(line, parts, 2) && apilog::parseFloat(parts[1], &frames)) {
                mAPILogReplayFrames = frames;
                return;
            }
        } else if (ReplayAPILine(line)) {
            continue;
        }
        DEBUG_PRINTF("OrvelPlayer: Unhandled API Log: %s\n", line.c_str());
    }
    mAPILogMode = 0;
}

namespace {

// The fields of one log line after its word, read as the word's format
// says: L a label, F a finite float, I an int. The line must hold exactly
// these fields.
struct LineFields {
    MOrvelPlayer::string labels[2];
    float floats[5] = {};
    std::int32_t ints[1] = {};

    bool read(std::string_view line, const char* format)
    {
        constexpr std::size_t kMax = 8;
        std::string_view parts[kMax];
        const std::size_t wanted = std::strlen(format) + 1;
        if (wanted > kMax || !apilog::fields(line, parts, wanted))
            return false;
        std::size_t label = 0;
        std::size_t number = 0;
        std::size_t integer = 0;
        for (std::size_t i = 1; i < wanted; ++i) {
            const std::string_view part = parts[i];
            switch (format[i - 1]) {
            case 'L':
                if (!apilog::isLabel(part))
                    return false;
                labels[label++].assign(part.data(), part.size());
                break;
            case 'F':
                if (!apilog::parseFloat(part, &floats[number++]))
                    return false;
                break;
            default:
                if (!apilog::parseInt(part, &ints[integer++]))
                    return false;
                break;
            }
        }
        return true;
    }
};

// An operation without arguments is recorded as its word and one blank.
bool isBare(std::string_view line, std::string_view word)
{
    return line.size() <= word.size() + 1;
}

} // namespace

bool MOrvelPlayer::ReplayAPILine(const string& line)
{
    const std::string_view word = apilog::word(line);
    LineFields f;
    const string* label = f.labels;
    const float* v = f.floats;
    if (word == "Pass" && isBare(line, word)) {
        Pass();
    } else if (word == "Skip" && isBare(line, word)) {
        Skip();
    } else if (word == "Step" && isBare(line, word)) {
        Step();
    } else if (word == "StopTimeline" && isBare(line, word)) {
        // An empty label (stop all) is recorded as "StopTimeline ".
        StopTimeline(string());
    } else if (word == "StopTimeline" && f.read(line, "L")) {
        StopTimeline(label[0]);
    } else if (word == "FadeInTimeline" && f.read(line, "LFF")) {
        FadeInTimeline(label[0], v[0], v[1]);
    } else if (word == "FadeOutTimeline" && f.read(line, "LFF")) {
        FadeOutTimeline(label[0], v[0], v[1]);
    } else if (word == "PlayTimeline" && f.read(line, "LI")) {
        PlayTimeline(label[0], f.ints[0]);
    } else if (word == "SetColor" && f.read(line, "IFF")) {
        SetColor(static_cast<std::uint32_t>(f.ints[0]), v[0], v[1]);
    } else if (word == "SetCoord" && f.read(line, "FFFF")) {
        SetCoord(v[0], v[1], v[2], v[3]);
    } else if (word == "SetGrayscale" && f.read(line, "FFF")) {
        SetGrayscale(v[0], v[1], v[2]);
    } else if (word == "SetOuterForce" && f.read(line, "LFFFF")) {
        SetOuterForce(label[0], v[0], v[1], v[2], v[3]);
    } else if (word == "SetOuterRot" && f.read(line, "FFF")) {
        SetOuterRot(v[0], v[1], v[2]);
    } else if (word == "SetRot" && f.read(line, "FFF")) {
        SetRot(v[0], v[1], v[2]);
    } else if (word == "SetScale" && f.read(line, "FFF")) {
        SetScale(v[0], v[1], v[2]);
    } else if (word == "SetTimelineBlendRatio" && f.read(line, "LFFFI")) {
        SetTimelineBlendRatio(label[0], v[0], v[1], v[2], f.ints[0] != 0);
    } else if (word == "SetVariable" && f.read(line, "LFFF")) {
        SetVariable(label[0], v[0], v[1], v[2]);
    } else if (word == "SetVariableDiff" && f.read(line, "LLFFF")) {
        SetVariableDiff(label[0], label[1], v[0], v[1], v[2]);
    } else {
        return false;
    }
    return true;
}
