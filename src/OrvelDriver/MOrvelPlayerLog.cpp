// The operation log: recording the host's operations as text lines, and
// replaying such a text frame by frame.
#include "OrvelDriver/APILogText.h"
#include "OrvelDriver/MOrvelPlayer.h"
#include "foundation/DebugOutput.h"

MOrvelPlayer::APILogScope::APILogScope(MOrvelPlayer& player, apilog::Operation operation,
                                       std::initializer_list<apilog::Argument> arguments)
    : mPlayer(player)
{
    ++mPlayer.mAPILogDepth;
    if (mPlayer.mAPILogDepth != 1 || mPlayer.mAPILogMode != 1)
        return;
    char line[API_LOG_LINE_SIZE];
    const std::size_t length = apilog::writeLine(operation, arguments, line, sizeof line);
    if (length >= API_LOG_LINE_SIZE)
        mPlayer.mAPILog.emplace_back("BufferOverflow");
    else
        mPlayer.mAPILog.emplace_back(line, length);
}

void MOrvelPlayer::StartReplayAPILog()
{
    // Mode 2 makes CalcLayerFrameInfo replay from the first line; each step stays 1 frame until a
    // frame line is read.
    mAPILogMode = 2;
    mAPILogReplayPos = 0;
    mAPILogReplayFrames = 1.0f;
}

void MOrvelPlayer::ClearAPILog()
{
    mAPILog.clear();
    mAPILogText.clear();
    mAPILogReplayPos = 0;
    // Mode 0 neither records nor replays.
    mAPILogMode = 0;
}

const char* MOrvelPlayer::GetAPILog()
{
    // The text is rebuilt from the lines on every call; the returned pointer stays valid only
    // until mAPILogText next changes.
    apilog::joinLines(mAPILog, mAPILogText, "\r\n");
    return mAPILogText.c_str();
}

void MOrvelPlayer::SetAPILog(const char* text)
{
    apilog::splitLines(text != nullptr ? std::string_view(text) : std::string_view(), mAPILog);
    mAPILogReplayPos = 0;
    // An empty text leaves the mode as it was.
    if (!mAPILog.empty())
        mAPILogMode = 0;
}

// Replays lines from the current position up to the next frame line, whose first number becomes
// this step's frame count; e.g. lines SetCoord, CalcLayerFrameInfo 2, Step replay SetCoord and
// give 2 frames, and the next call resumes at Step. Unreadable lines are printed and skipped; once
// the lines run out the mode falls to 0, ending the replay.
void MOrvelPlayer::ParseAPILog()
{
    while (mAPILogReplayPos < mAPILog.size()) {
        const string line = mAPILog[mAPILogReplayPos++];
        apilog::Call call;
        if (!apilog::readLine(line, &call)) {
            DEBUG_PRINTF("OrvelPlayer: Unhandled API Log: %s\n", line.c_str());
            continue;
        }
        if (call.operation == apilog::Operation::CalcLayerFrameInfo) {
            mAPILogReplayFrames = call.numbers[0];
            return;
        }
        // The replayed methods open their own scopes, which record nothing because the mode is 2
        // rather than 1.
        ReplayAPICall(call);
    }
    mAPILogMode = 0;
}

void MOrvelPlayer::ReplayAPICall(const apilog::Call& call)
{
    using apilog::Operation;
    const string label(call.labels[0]);
    const float* v = call.numbers;
    switch (call.operation) {
    case Operation::SetVariable: SetVariable(label, v[0], v[1], v[2]); break;
    case Operation::SetVariableDiff: SetVariableDiff(label, string(call.labels[1]), v[0], v[1], v[2]); break;
    case Operation::SetCoord: SetCoord(v[0], v[1], v[2], v[3]); break;
    case Operation::SetScale: SetScale(v[0], v[1], v[2]); break;
    case Operation::SetRot: SetRot(v[0], v[1], v[2]); break;
    case Operation::SetColor: SetColor(static_cast<std::uint32_t>(call.integers[0]), v[0], v[1]); break;
    case Operation::SetGrayscale: SetGrayscale(v[0], v[1], v[2]); break;
    case Operation::SetOuterForce: SetOuterForce(label, v[0], v[1], v[2], v[3]); break;
    case Operation::SetOuterRot: SetOuterRot(v[0], v[1], v[2]); break;
    case Operation::PlayTimeline: PlayTimeline(label, call.integers[0]); break;
    case Operation::StopTimeline: StopTimeline(label); break;
    case Operation::SetTimelineBlendRatio: SetTimelineBlendRatio(label, v[0], v[1], v[2], call.integers[0] != 0); break;
    case Operation::FadeInTimeline: FadeInTimeline(label, v[0], v[1]); break;
    case Operation::FadeOutTimeline: FadeOutTimeline(label, v[0], v[1]); break;
    case Operation::Skip: Skip(); break;
    case Operation::Step: Step(); break;
    case Operation::Pass: Pass(); break;
    case Operation::CalcLayerFrameInfo: break; // a frame line ends the replay of its frame
    }
}
