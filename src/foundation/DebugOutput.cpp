/*
 * Builds each diagnostic line in two steps, first the message and then its "file(line):
 * function(): " prefix, and passes it to the installed sink, or else to the Windows debugger
 * output or stderr. The trace and error channels share emitLine and drop their line on a thread
 * that holds a MutedReports. Failed assertions go through emitFormatted and skip that check. An
 * atomic counts every line emitLine writes, and a thread-local depth records muting.
 */
#include "foundation/DebugOutput.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/CLocaleFormat.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

DebugSinkBinding gSink = {nullptr, nullptr};
AssertStopHandler gAssertStop = nullptr;
std::atomic<unsigned long> gReports{0};
// A depth, not a flag, so nested MutedReports on one thread stack and reports stay muted until the
// outermost one is destroyed.
thread_local unsigned tMuted = 0;

void emitLine(const char* file, int line, const char* function, const char* format, va_list args) {
    // Counted before formatting, so a line whose format fails still counts.
    noteReport();
    char message[DEBUG_BUFFER_SIZE];
    // The message keeps at most DEBUG_MESSAGE_MAX characters plus its terminator. A negative
    // result leaves an empty message instead of undefined buffer contents.
    if (formatCLocale(message, DEBUG_MESSAGE_MAX + 1, format, args) < 0)
        message[0] = '\0';
    char text[DEBUG_BUFFER_SIZE];
    formatDebugLine(text, sizeof text, file, line, function, message);
    DebugOutput(text);
}

// This declaration carries the format attribute so the compiler checks the format that
// assertionFailed passes.
void emitFormatted(const char* file, int line, const char* function, const char* format, ...)
    ORVEL_PRINTF_FORMAT(4, 5);

void emitFormatted(const char* file, int line, const char* function, const char* format, ...) {
    va_list args;
    va_start(args, format);
    emitLine(file, line, function, format, args);
    va_end(args);
}

} // namespace

unsigned long reportCount() {
    return gReports.load(std::memory_order_relaxed);
}

void noteReport() {
    gReports.fetch_add(1, std::memory_order_relaxed);
}

MutedReports::MutedReports() {
    ++tMuted;
}

MutedReports::~MutedReports() {
    --tMuted;
}

bool reportsMuted() {
    return tMuted != 0;
}

// For "src\\a/b.cpp" the result is "b.cpp". A path ending in a separator yields an empty name.
const char* debugBaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    return base;
}

unsigned formatDebugLine(char* out, unsigned size, const char* file, int line, const char* function,
                         const char* message) {
    // A null file or function prints as an empty string.
    int n = std::snprintf(out, size, "%s(%d): %s(): %s", debugBaseName(file ? file : ""), line,
                          function ? function : "", message);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    // snprintf returns the length the full text needed, so a value below size means nothing was
    // cut.
    if (static_cast<unsigned>(n) < size)
        return static_cast<unsigned>(n);
    // Cut to fit; a message that ended its line still does, so the next line
    // starts on its own.
    unsigned length = size - 1;
    std::size_t messageLength = std::strlen(message);
    // With size 16 and a 30-character line whose message ends in '\n', out keeps 15 characters and
    // the 15th becomes '\n'. With size 1 nothing is replaced.
    if (length > 0 && messageLength > 0 && message[messageLength - 1] == '\n')
        out[length - 1] = '\n';
    return length;
}

void DebugOutput(const char* line) {
    // An installed sink takes every line instead of the platform output.
    if (gSink.sink) {
        gSink.sink(gSink.context, line);
        return;
    }
#if defined(_WIN32)
    OutputDebugStringA(line);
#else
    std::fputs(line, stderr);
#endif
}

void debugPrintf(int, const char* file, int line, const char* function, const char* format, ...) {
    // The mute check comes before any formatting. The level argument is ignored.
    if (reportsMuted())
        return;
    va_list args;
    va_start(args, format);
    emitLine(file, line, function, format, args);
    va_end(args);
}

void errorPrintf(int, const char* file, int line, const char* function, const char* format, ...) {
    if (reportsMuted())
        return;
    va_list args;
    va_start(args, format);
    emitLine(file, line, function, format, args);
    va_end(args);
}

DebugSinkBinding setDebugSink(DebugSinkBinding binding) {
    DebugSinkBinding previous = gSink;
    gSink = binding;
    return previous;
}

AssertStopHandler setAssertStopHandler(AssertStopHandler handler) {
    AssertStopHandler previous = gAssertStop;
    gAssertStop = handler;
    return previous;
}

void assertionFailed(const char* file, int line, const char* function, const char* expression) {
    // A caller's error, not the data's: traced even while reports are muted.
    emitFormatted(file, line, function, "assert(%s)", expression);
    // If the handler returns, assertionFailed returns too and the failing caller continues.
    if (gAssertStop)
        gAssertStop(file, line, function, expression);
    else
        std::abort();
}
