// The trace and assertion paths are tested with both switched on, whatever
// the flavour being built.
#undef ORVEL_TRACE
// The #undef before each #define keeps the build's own value of the switch from clashing with the
// one set here.
#define ORVEL_TRACE 1
#undef ORVEL_ASSERTIONS
#define ORVEL_ASSERTIONS 1

#include "foundation/DebugOutput.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>

#include "support/CapturedLines.h"
#include "support/ScopedLocale.h"

namespace {

// Each case checks the layout "base(line): function(): message". The base name is what follows the
// last '/' or '\\', whichever comes later, so mixed separators work. The line number is printed
// signed. A newline in the message is kept, and none is added. "dir/" leaves an empty base name,
// which gives "(1): (): z\n".
TEST(DebugOutput, LineIsBaseNameLineFunctionMessage) {
    struct Case {
        const char* file;
        int line;
        const char* function;
        const char* message;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\work\\src\\a.cpp", 12, "F", "x\n", "a.cpp(12): F(): x\n"},
        {"/work/src\\kvd/b.cpp", 7, "G", "y", "b.cpp(7): G(): y"},
        {"src\\core/x\\c.cpp", 0, "ns::H", "", "c.cpp(0): ns::H(): "},
        {"plain.cpp", -3, "K", "%d", "plain.cpp(-3): K(): %d"},
        {"dir/", 1, "", "z\n", "(1): (): z\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh capture for each case, so the size check counts only the two lines written in
        // this iteration.
        CapturedLines captured;
        // The message goes through a "%s" so a '%' in it stays literal.
        debugPrintf(0, c.file, c.line, c.function, "%s", c.message);
        // Both channels must produce the same text from the same arguments.
        errorPrintf(0, c.file, c.line, c.function, "%s", c.message);
        // ASSERT rather than EXPECT, so lines()[1] is never read when fewer than two lines
        // arrived.
        ASSERT_EQ(captured.lines().size(), 2u);
        EXPECT_EQ(captured.lines()[0], c.expected);
        EXPECT_EQ(captured.lines()[1], c.expected);
    }
}

// The format and its arguments go through printf-style formatting: "%.1f" of 2.5 gives "2.5".
TEST(DebugOutput, MessageIsFormattedWithItsArguments) {
    CapturedLines captured;
    debugPrintf(0, "m.cpp", 3, "F", "%s has %d layers (%.1f)\n", "body", 12, 2.5);
    ASSERT_EQ(captured.lines().size(), 1u);
    EXPECT_EQ(captured.lines()[0], "m.cpp(3): F(): body has 12 layers (2.5)\n");
}

// A host may set a locale with a decimal comma: the lines stay as the C
// locale writes them, in both channels, and a comma in a text argument stays.
TEST(DebugOutput, NumbersAreWrittenAsInTheCLocaleWhateverTheHostsLocale) {
    // Each host locale sets one category. ASSERT on set makes a locale the system lacks stop this
    // case, rather than pass while checking nothing.
    for (const HostLocale& locale : HOST_LOCALES) {
        SCOPED_TRACE(locale.name);
        ScopedLocale host;
        ASSERT_TRUE(host.set(locale.category, locale.name));
        CapturedLines captured;
        // Worked values in the C locale: %f of 0.026 is "0.026000" (six decimals), %.04f of 1.5 is
        // "1.5000", %g of 1e-5 is "1e-05" (at least two exponent digits), and %e of -0.0 keeps its
        // sign as "-0.000000e+00".
        debugPrintf(0, "m.cpp", 3, "F", "%s ignored: value %f, version %.04f, %g, %e\n", "a,b", 0.026, 1.5, 1e-5,
                    -0.0);
        errorPrintf(0, "m.cpp", 4, "F", "%f", -2.5);
        ASSERT_EQ(captured.lines().size(), 2u);
        EXPECT_EQ(captured.lines()[0], "m.cpp(3): F(): a,b ignored: value 0.026000, version 1.5000, 1e-05, -0.000000e+00\n");
        EXPECT_EQ(captured.lines()[1], "m.cpp(4): F(): -2.500000");
    }
}

// The counter is not reset between tests, so only the difference from before is checked.
// noteReport adds one without printing, which is why three reports give only two captured lines.
TEST(DebugOutput, ReportsOfEveryChannelAreCounted) {
    CapturedLines captured;
    const unsigned long before = reportCount();
    debugPrintf(0, "m.cpp", 1, "F", "trace\n");
    errorPrintf(0, "m.cpp", 2, "F", "error\n");
    noteReport(); // a message printed elsewhere
    EXPECT_EQ(reportCount() - before, 3u);
    EXPECT_EQ(captured.lines().size(), 2u);
}

// The message keeps at most 2046 characters; the line keeps at most 2047, and
// a message that ends its line still does when the line is cut.
TEST(DebugOutput, LongMessagesAreCutAndLinesNeverOverflow) {
    // The prefix is 15 characters, so a 2047-character line leaves 2032 for the message.
    const std::string prefix = "f.cpp(1): F(): ";
    struct Case {
        const char* name;
        std::string message;
        std::string expected;
    };
    const std::string fill(3000, 'a');
    // Traced: 2045 'a' plus '\n' is 2046 and fits the message, but 15 + 2046 = 2061 overflows the
    // line, so the line keeps 2031 'a' and the newline (15 + 2031 + 1 = 2047). 2046 'a' plus '\n'
    // is 2047 and overflows the message, so the newline is lost before the line is cut to 2032
    // 'a'.
    const Case cases[] = {
        {"fits", std::string(100, 'a') + "\n", prefix + std::string(100, 'a') + "\n"},
        {"line cut, newline kept", fill.substr(0, 2045) + "\n",
         prefix + fill.substr(0, 2047 - prefix.size() - 1) + "\n"},
        {"message cut before its newline", fill.substr(0, 2046) + "\n", prefix + fill.substr(0, 2047 - prefix.size())},
        {"far too long", fill, prefix + fill.substr(0, 2047 - prefix.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLines captured;
        debugPrintf(0, "f.cpp", 1, "F", "%s", c.message.c_str());
        ASSERT_EQ(captured.lines().size(), 1u);
        EXPECT_EQ(captured.lines()[0], c.expected);
    }
}

// The base name alone (3000 'f') fills the line: 2046 'f', then the message's newline. The second
// line keeps "x.cpp(5): " (10 characters), then 2036 'g' and the newline, which drops the "():
// tail" text.
TEST(DebugOutput, LongFileAndFunctionNamesAreCutSafely) {
    const std::string longFile = "dir/" + std::string(3000, 'f');
    const std::string longFunction(3000, 'g');
    CapturedLines captured;
    debugPrintf(0, longFile.c_str(), 5, longFunction.c_str(), "%s\n", std::string(2000, 'm').c_str());
    errorPrintf(0, "x.cpp", 5, longFunction.c_str(), "tail\n");
    ASSERT_EQ(captured.lines().size(), 2u);
    EXPECT_EQ(captured.lines()[0], std::string(2046, 'f') + "\n");
    EXPECT_EQ(captured.lines()[1], "x.cpp(5): " + std::string(2047 - 10 - 1, 'g') + "\n");

    // With an 8-byte buffer the call writes 7 characters plus the terminator. It returns 7, the
    // count written, not the length the full line would need.
    char small[8];
    EXPECT_EQ(formatDebugLine(small, sizeof small, "a.cpp", 1, "F", "x"), 7u);
    EXPECT_STREQ(small, "a.cpp(1");
}

// Compile-time extraction of the qualified name from the decorated texts that
// GCC and Clang give for __PRETTY_FUNCTION__.
TEST(DebugOutput, QualifiedNameFromDecoratedText) {
    struct Case {
        const char* decorated;
        const char* name;
    };
    // The extracted name drops the return type, "static" and "virtual", the parameter list, cv and
    // ref qualifiers, and a "[with T = ...]" or "[T = ...]" tail. It keeps operator names,
    // including "operator()" and the spaced forms "operator new" and "operator bool". It also
    // keeps both anonymous-namespace spellings and template arguments inside the scope. Text with
    // no leading return type, such as the lambda, comes back whole, as do "ns::f" and "".
    const Case cases[] = {
        {"void MMotionResourceManager::RegisterArchive(KVDObject*)", "MMotionResourceManager::RegisterArchive"},
        {"static void ns::A::s()", "ns::A::s"},
        {"ns::A::A()", "ns::A::A"},
        {"virtual ns::A::~A()", "ns::A::~A"},
        {"int main()", "main"},
        {"bool ns::A::operator()(int) const", "ns::A::operator()"},
        {"bool ns::A::operator<(const ns::A&) const", "ns::A::operator<"},
        {"bool ns::A::operator<(const ns::A &) const", "ns::A::operator<"},
        {"void ns::A::operator<<(int)", "ns::A::operator<<"},
        {"bool ns::operator==(const X&, const X&)", "ns::operator=="},
        {"static void* ns::A::operator new(std::size_t)", "ns::A::operator new"},
        {"ns::A::operator bool() const", "ns::A::operator bool"},
        {"bool ns::A::operator bool() const", "ns::A::operator bool"},
        {"const char* ns::A::name() const &", "ns::A::name"},
        {"const char *ns::A::name() const &", "ns::A::name"},
        {"T ns::tf(T) [with T = int]", "ns::tf"},
        {"T ns::tf(T) [T = int]", "ns::tf"},
        {"void ns::B<T>::m() [with T = int]", "ns::B<T>::m"},
        {"void ns::B<int>::m() [T = int]", "ns::B<int>::m"},
        {"std::map<int, std::vector<int> > ns::Operators::make(std::pair<int, int>)", "ns::Operators::make"},
        {"void ns::{anonymous}::anon()", "ns::{anonymous}::anon"},
        {"void ns::(anonymous namespace)::anon()", "ns::(anonymous namespace)::anon"},
        {"ns::tf<int>(int)::<lambda(int)>", "ns::tf<int>(int)::<lambda(int)>"},
        {"auto ns::tf(int)::(anonymous class)::operator()(int) const", "ns::tf(int)::(anonymous class)::operator()"},
        {"ns::f", "ns::f"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string_view text(c.decorated);
        // The span holds begin and end offsets into the given text, not a copy; here it is called
        // at run time with a pointer and a length.
        orvel_detail::NameSpan span = orvel_detail::qualifiedNameSpan(text.data(), text.size());
        EXPECT_EQ(text.substr(span.begin, span.end - span.begin), c.name) << c.decorated;
    }
}

// Functions of each kind whose traces name them.
std::string lastLine(const CapturedLines& captured) {
    // With nothing captured this gives an empty string, which functionOf returns unchanged, so the
    // comparison fails visibly instead of reading past an empty vector.
    return captured.lines().empty() ? std::string() : captured.lines().back();
}

// The function text of a line "file(line): function(): message".
std::string functionOf(const std::string& line) {
    // The first "): " closes the line number; the function ends at the next "(): ". For
    // "a.cpp(12): F(): x", begin is 8 and end is 12, so substr(11, 1) gives "F". For
    // "W::operator()(): m" the search skips "()(" and finds the second pair, keeping
    // "W::operator()".
    std::size_t begin = line.find("): ");
    std::size_t end = line.find("(): ", begin);
    if (begin == std::string::npos || end == std::string::npos)
        return line;
    return line.substr(begin + 3, end - begin - 3);
}

} // namespace

static void freeFunction() {
    DEBUG_PRINTF("free\n");
}

namespace outer::inner {
static void nsFunction() {
    DEBUG_PRINTF("namespace\n");
}
} // namespace outer::inner

template <class T>
static T templated(T value) {
    DEBUG_PRINTF("template\n");
    return value;
}

template <class T>
struct Box {
    T Get() const {
        DEBUG_PRINTF("class template\n");
        return T();
    }
};

class Widget {
public:
    explicit Widget(int size) : mSize(size) { DEBUG_PRINTF("constructed %d\n", mSize); }
    // The trailing const& must be stripped from the name, leaving "Widget::Poke".
    const int* Poke(int times) const& {
        DEBUG_PRINTF("poked %d\n", times);
        return &mSize;
    }
    bool operator()(const Widget&) const {
        // The error channel goes to the same capture as the trace channel.
        ERROR_PRINTF("called\n");
        return true;
    }

private:
    int mSize;
};

// The counter shows how many calls ran to the end. With a stop handler that returns, a failing
// assert falls through and the function still returns.
static int checkedValue(int value, int* evaluations) {
    ++*evaluations;
    ORVEL_ASSERT(value != 0);
    return value;
}

namespace {

TEST(DebugOutput, MacrosNameTheCallingFunction) {
    CapturedLines captured;
    Widget widget(3);
    EXPECT_EQ(functionOf(lastLine(captured)), "Widget::Widget");
    widget.Poke(2);
    EXPECT_EQ(functionOf(lastLine(captured)), "Widget::Poke");
    widget(widget);
    EXPECT_EQ(functionOf(lastLine(captured)), "Widget::operator()");
    freeFunction();
    EXPECT_EQ(functionOf(lastLine(captured)), "freeFunction");
    outer::inner::nsFunction();
    EXPECT_EQ(functionOf(lastLine(captured)), "outer::inner::nsFunction");
    templated(1.5);
    EXPECT_EQ(functionOf(lastLine(captured)), "templated");
    Box<int>().Get();
    // GCC names the template's parameter, Clang its argument.
    const std::string boxGet = functionOf(lastLine(captured));
    // The class template is the one case where compilers differ, so either spelling is accepted.
    EXPECT_TRUE(boxGet == "Box<T>::Get" || boxGet == "Box<int>::Get") << boxGet;

    // Seven lines: constructed, poked, called, free, namespace, template and class template, in
    // call order.
    ASSERT_EQ(captured.lines().size(), 7u);
    // rfind(..., 0) == 0 is a prefix test: the line starts with this file's base name, with no
    // directory.
    EXPECT_EQ(captured.lines()[1].rfind("DebugOutputTest.cpp(", 0), 0u) << captured.lines()[1];
    EXPECT_EQ(captured.lines()[1].substr(captured.lines()[1].find("(): ")), "(): poked 2\n");
}

// A stop handler that records instead of stopping. The handler is a plain function pointer with no
// context, so what it sees is kept in static members that the fixture resets.
struct StopRecord {
    static inline int stops = 0;
    static inline std::string expression;
    static void stop(const char*, int, const char*, const char* expr) {
        ++stops;
        expression = expr;
    }
};

// setAssertStopHandler returns the handler it replaces. TearDown puts that one back so later tests
// see the default stop again.
class AssertTest : public ::testing::Test {
protected:
    void SetUp() override {
        StopRecord::stops = 0;
        mPrevious = setAssertStopHandler(StopRecord::stop);
    }
    void TearDown() override { setAssertStopHandler(mPrevious); }
    AssertStopHandler mPrevious = nullptr;
};

TEST_F(AssertTest, FailureTracesTheExpressionThenStops) {
    CapturedLines captured;
    int evaluations = 0;
    checkedValue(5, &evaluations);
    EXPECT_TRUE(captured.lines().empty());
    EXPECT_EQ(StopRecord::stops, 0);

    checkedValue(0, &evaluations);
    ASSERT_EQ(captured.lines().size(), 1u);
    EXPECT_EQ(functionOf(captured.lines()[0]), "checkedValue");
    // The assertion line carries no trailing newline.
    EXPECT_EQ(captured.lines()[0].substr(captured.lines()[0].find("(): ")), "(): assert(value != 0)");
    EXPECT_EQ(StopRecord::stops, 1);
    EXPECT_EQ(StopRecord::expression, "value != 0");
    // Two evaluations: both calls ran to completion, including the failing one.
    EXPECT_EQ(evaluations, 2);
}

// No fixture here, so the default handler runs: it writes the line to stderr and ends the process,
// which gtest observes from a child process. The regex escapes '.', '(' and ')', and the base name
// "y.cpp" comes from "src/x/y.cpp".
TEST(AssertDeathTest, DefaultStopAbortsAfterTheLineOnStderr) {
    EXPECT_DEATH(assertionFailed("src/x/y.cpp", 9, "Y::Z", "render != NULL"),
                 "y\\.cpp\\(9\\): Y::Z\\(\\): assert\\(render != NULL\\)");
}

} // namespace
