// The release switches: the trace channel and the assertions compile out,
// the error channel stays.
#undef ORVEL_TRACE
#define ORVEL_TRACE 0
#undef ORVEL_ASSERTIONS
#define ORVEL_ASSERTIONS 0

#include "foundation/DebugOutput.h"

#include <gtest/gtest.h>

#include "support/CapturedLines.h"

namespace {

int gEvaluations = 0;

int sideEffect() {
    ++gEvaluations;
    return 0;
}

void traceAll() {
    DEBUG_PRINTF("traced %d\n", sideEffect());
    ORVEL_ASSERT(sideEffect() != 0);
    ERROR_PRINTF("error %d\n", 7);
}

TEST(TraceDisabled, OnlyTheErrorChannelRemains) {
    CapturedLines captured;
    traceAll();
    EXPECT_EQ(gEvaluations, 0);
    ASSERT_EQ(captured.lines().size(), 1u);
    EXPECT_NE(captured.lines()[0].find("TraceDisabledTest.cpp("), std::string::npos);
    EXPECT_NE(captured.lines()[0].find("::traceAll(): error 7\n"), std::string::npos) << captured.lines()[0];
}

} // namespace
