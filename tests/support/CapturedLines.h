// Collects the debug lines emitted while it lives, instead of stderr.
#pragma once

#include <string>
#include <vector>

#include "foundation/DebugOutput.h"

class CapturedLines {
public:
    CapturedLines() : mPrevious(setDebugSink(DebugSinkBinding{&CapturedLines::Collect, this})) {}
    ~CapturedLines() { setDebugSink(mPrevious); }
    CapturedLines(const CapturedLines&) = delete;
    CapturedLines& operator=(const CapturedLines&) = delete;

    const std::vector<std::string>& lines() const { return mLines; }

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
    static void Collect(void* context, const char* line) { static_cast<CapturedLines*>(context)->mLines.emplace_back(line); }

    DebugSinkBinding mPrevious;
    std::vector<std::string> mLines;
};
