// Collects trace lines and failed assertions while it lives: lines go to a
// list instead of stderr, and a failed assertion is recorded and returns
// instead of stopping, so the caller's failure path can be checked.
#pragma once

#include <string>
#include <vector>

#include "foundation/DebugOutput.h"

class TraceCapture {
public:
    TraceCapture()
        : mPreviousSink(setDebugSink(DebugSinkBinding{&TraceCapture::collect, this})),
          mPreviousStop(setAssertStopHandler(&TraceCapture::stop))
    {
        sCurrent = this;
    }
    ~TraceCapture()
    {
        setAssertStopHandler(mPreviousStop);
        setDebugSink(mPreviousSink);
        sCurrent = nullptr;
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    const std::vector<std::string>& lines() const { return mLines; }
    const std::vector<std::string>& stops() const { return mStops; }

    // Whether some line ends with the given message.
    bool has(const std::string& message) const
    {
        for (const std::string& line : mLines) {
            if (line.size() >= message.size() && line.compare(line.size() - message.size(), message.size(), message) == 0)
                return true;
        }
        return false;
    }

private:
    static void collect(void* context, const char* line) { static_cast<TraceCapture*>(context)->mLines.emplace_back(line); }
    static void stop(const char*, int, const char*, const char* expression)
    {
        if (sCurrent != nullptr)
            sCurrent->mStops.emplace_back(expression);
    }

    static inline TraceCapture* sCurrent = nullptr;
    DebugSinkBinding mPreviousSink;
    AssertStopHandler mPreviousStop;
    std::vector<std::string> mLines;
    std::vector<std::string> mStops;
};
