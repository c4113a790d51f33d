// Collects the debug lines emitted while it lives, instead of stderr.
#pragma once

#include <string>
#include <vector>

#include "foundation/DebugOutput.h"

// The constructor installs Collect with this as context and keeps the binding it replaces, and the
// destructor restores that binding, so nested captures must end in reverse order. Copying is
// deleted because the sink points at this object.
class CapturedLines {
public:
    CapturedLines() : mPrevious(setDebugSink(DebugSinkBinding{&CapturedLines::Collect, this})) {}
    ~CapturedLines() { setDebugSink(mPrevious); }
    CapturedLines(const CapturedLines&) = delete;
    CapturedLines& operator=(const CapturedLines&) = delete;

    const std::vector<std::string>& lines() const { return mLines; }

private:
    static void Collect(void* context, const char* line) {
        static_cast<CapturedLines*>(context)->mLines.emplace_back(line);
    }

    DebugSinkBinding mPrevious;
    std::vector<std::string> mLines;
};
