// Diagnostic lines: the trace channel (debugPrintf, DEBUG_PRINTF), the error
// channel (errorPrintf, ERROR_PRINTF) and the assertions of the debug
// flavours (ORVEL_ASSERT). Each line reads "file(line): function(): message"
// and goes to DebugOutput.
#pragma once

#include "foundation/FunctionName.h"

#if defined(__GNUC__) || defined(__clang__)
#define ORVEL_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ORVEL_PRINTF_FORMAT(fmt, args)
#endif

#ifndef ORVEL_TRACE
#define ORVEL_TRACE 1
#endif
#ifndef ORVEL_ASSERTIONS
#define ORVEL_ASSERTIONS 1
#endif

// Longest message kept: the rest of the formatted text is cut.
enum : unsigned { DEBUG_MESSAGE_MAX = 2046, DEBUG_BUFFER_SIZE = 2048 };

// The trace channel. level is not read (every caller passes 0); function is
// the qualified name of the calling function.
void debugPrintf(int level, const char* file, int line, const char* function, const char* format, ...)
    ORVEL_PRINTF_FORMAT(5, 6);

// The error channel: the same line, kept in every flavour.
void errorPrintf(int level, const char* file, int line, const char* function, const char* format, ...)
    ORVEL_PRINTF_FORMAT(5, 6);

// Hands one finished line to the sink: stderr, or the sink a test installed.
// No newline is added.
void DebugOutput(const char* line);

// Formats the line "base(line): function(): message" into out (size bytes,
// size > 0), cut to fit and always terminated. Returns the length written.
unsigned formatDebugLine(char* out, unsigned size, const char* file, int line, const char* function,
                         const char* message);

// Reports made so far: lines of the trace and error channels and messages
// noted with noteReport. Two counts taken around some work tell whether it
// reported anything (or another thread did meanwhile).
unsigned long reportCount();
// Counts a report printed outside the channels (the container's messages).
void noteReport();

// While one lives, its thread's reports (lines of the trace and error
// channels, the container's messages) are neither written nor counted: for
// a walk over archive data that the reads after it read again and report.
// Failed assertions still trace.
class MutedReports {
public:
    MutedReports();
    ~MutedReports();
    MutedReports(const MutedReports&) = delete;
    MutedReports& operator=(const MutedReports&) = delete;
};
// Whether a MutedReports lives on the calling thread; a report that
// bypasses the channels asks before it prints.
bool reportsMuted();

// Base name of a source path: the part after the last '/' or '\'.
const char* debugBaseName(const char* path);

// Test seam: every line goes to sink(context, line) instead of stderr while a
// sink is installed; null restores stderr. Returns the previous sink.
typedef void (*DebugSink)(void* context, const char* line);
struct DebugSinkBinding {
    DebugSink sink;
    void* context;
};
DebugSinkBinding setDebugSink(DebugSinkBinding binding);

// What a failed assertion does after its trace line: abort by default. A test
// may install a handler that returns, and the caller then carries on.
typedef void (*AssertStopHandler)(const char* file, int line, const char* function, const char* expression);
AssertStopHandler setAssertStopHandler(AssertStopHandler handler);

// Traces "assert(expression)" and stops through the installed handler.
void assertionFailed(const char* file, int line, const char* function, const char* expression);

#if ORVEL_TRACE
#define DEBUG_PRINTF(...)                                                                         \
    do {                                                                                          \
        ORVEL_FUNCTION_DECLARE(orvelFunction_);                                                   \
        ::debugPrintf(0, __FILE__, __LINE__, orvelFunction_, __VA_ARGS__);                        \
    } while (0)
#else
// Compiled out: the arguments are still checked against the format but never
// evaluated.
#define DEBUG_PRINTF(...)                                                                         \
    do {                                                                                          \
        if (false)                                                                                \
            ::debugPrintf(0, __FILE__, __LINE__, "", __VA_ARGS__);                                \
    } while (0)
#endif

#define ERROR_PRINTF(...)                                                                         \
    do {                                                                                          \
        ORVEL_FUNCTION_DECLARE(orvelFunction_);                                                   \
        ::errorPrintf(0, __FILE__, __LINE__, orvelFunction_, __VA_ARGS__);                        \
    } while (0)

#if ORVEL_ASSERTIONS
#define ORVEL_ASSERT(expr)                                                                        \
    do {                                                                                          \
        if (!(expr)) {                                                                            \
            ORVEL_FUNCTION_DECLARE(orvelFunction_);                                               \
            ::assertionFailed(__FILE__, __LINE__, orvelFunction_, #expr);                         \
        }                                                                                         \
    } while (0)
#else
#define ORVEL_ASSERT(expr) ((void)sizeof(!(expr)))
#endif
