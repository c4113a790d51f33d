// Collects trace lines and failed assertions while it lives: lines go to a
// list instead of stderr, and a failed assertion is recorded and returns
// instead of stopping, so the caller's failure path can be checked.
#pragma once

#include <string>
#include <vector>

#include "support/CapturedLines.h"

class TraceCapture : public CapturedLines {
public:
    TraceCapture() : mPreviousStop(setAssertStopHandler(&TraceCapture::stop)) { sCurrent = this; }
    ~TraceCapture()
    {
        setAssertStopHandler(mPreviousStop);
        sCurrent = nullptr;
    }

    const std::vector<std::string>& stops() const { return mStops; }

private:
    static void stop(const char*, int, const char*, const char* expression)
    {
        if (sCurrent != nullptr)
            sCurrent->mStops.emplace_back(expression);
    }

    static inline TraceCapture* sCurrent = nullptr;
    AssertStopHandler mPreviousStop;
    std::vector<std::string> mStops;
};
