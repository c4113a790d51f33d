/*
 * Checks formatCLocale against std::vsnprintf. Expected results are computed once per buffer size
 * with the whole C locale set. Under every locale in HOST_LOCALES, formatCLocale must then give
 * the same text and the same return value. For a short buffer that return value is still the full
 * length that would have been written.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "foundation/CLocaleFormat.h"
#include "support/ScopedLocale.h"

namespace {

// formatCLocale's text and result into a buffer of size bytes.
struct Formatted {
    std::string text;
    int result;

    bool operator==(const Formatted& other) const { return text == other.text && result == other.result; }
};

Formatted ours(std::size_t size, const char* format, ...)
{
    // The buffer starts filled with '#', so any byte the formatter leaves unwritten shows in the
    // text.
    std::vector<char> out(size, '#');
    va_list args;
    va_start(args, format);
    const int result = formatCLocale(out.data(), size, format, args);
    va_end(args);
    // The text runs to the first NUL in the buffer.
    return {out.data(), result};
}

Formatted theirs(std::size_t size, const char* format, ...)
{
    std::vector<char> out(size, '#');
    va_list args;
    va_start(args, format);
    const int result = std::vsnprintf(out.data(), size, format, args);
    va_end(args);
    return {out.data(), result};
}

std::ostream& operator<<(std::ostream& out, const Formatted& formatted)
{
    return out << '"' << formatted.text << "\" (" << formatted.result << ')';
}

// Every conversion of the library's lines, with flags, widths, precisions
// and length modifiers, formatted alike by the C library in the C locale and
// by formatCLocale in any locale, whole and cut short.
TEST(CLocaleFormat, FormatsAsTheCLocaleDoesInEveryLocale)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Both formatters run the same list of calls, so expected and formatted results line up index
    // by index.
    const auto cases = [inf](Formatted (*format)(std::size_t, const char*, ...), std::size_t size) {
        return std::vector<Formatted>{
            format(size, "plain text"),
            format(size, "%s(%d): %s(): %s", "a.cpp", 12, "F", "x\n"),
            format(size, "%f %f %f %f %f", 0.0, -0.0, 0.026, 1e-5, 3.4028234663852886e38),
            format(size, "%.04f < %.04f, %g %G %e %E %a %A %F", 1.5, 2.25, 1e-5, 1e30, 0.026, -1e-7, 0.5, 3.0, inf),
            format(size, "%8.3f|%-8.3f|%+.0f|%#.0f|% f|%08.2f|%*.*f|%.*e", 2.5, -2.5, 2.5, 3.0, 1.0, -1.5, 9, 2, 0.125,
                   3, 12345.678),
            format(size, "%Lf %lf %f %f", 0.5L, 0.75, std::nan(""), -inf),
            format(size, "%d %i %5d %-5d| %hhd %hd %ld %lld %jd %zd %td", -7, 8, 9, 10, 300, 70000, -1L,
                   -9000000000LL, static_cast<std::intmax_t>(-5), static_cast<std::ptrdiff_t>(6),
                   static_cast<std::ptrdiff_t>(-7)),
            format(size, "%u %o %x %X %#x %02x %lu %llu %zu %hhu", 4000000000u, 8u, 255u, 255u, 255u, 5u, 7UL,
                   18000000000000000000ULL, static_cast<std::size_t>(9), 300u),
            format(size, "%c%c %5s|%-5s|%.2s %% %%d", 'o', 'k', "ab", "cd", "efgh"),
            format(size, "%.9g %.1g %g %g", 0.1234567, 0.05, 100000.0, 1000000.0),
            format(size, "%s", "1,5 and 2.5"),
        };
    };
    // A size of 2048 holds every case whole, 1 leaves room only for the terminator, and 12 and 40
    // cut cases partway.
    for (const std::size_t size : {std::size_t{2048}, std::size_t{1}, std::size_t{12}, std::size_t{40}}) {
        SCOPED_TRACE(size);
        std::vector<Formatted> expected;
        {
            ScopedLocale c;
            ASSERT_TRUE(c.set(LC_ALL, "C"));
            // Expected results come from the C library with LC_ALL set to "C".
            expected = cases(theirs, size);
        }
        for (const HostLocale& locale : HOST_LOCALES) {
            SCOPED_TRACE(locale.name);
            ScopedLocale host;
            ASSERT_TRUE(host.set(locale.category, locale.name));
            const std::vector<Formatted> formatted = cases(ours, size);
            ASSERT_EQ(formatted.size(), expected.size());
            for (std::size_t i = 0; i < formatted.size(); ++i)
                EXPECT_EQ(formatted[i], expected[i]) << "case " << i;
        }
    }
}

// A conversion it does not take gives -1 and an empty text, as a failed
// vsnprintf: no argument is read past it.
TEST(CLocaleFormat, RefusesConversionsItDoesNotTake)
{
    int count = 0;
    // count staying 0 shows that the %n format wrote nothing through its argument.
    for (const char* format : {"%n", "a%", "%'d", "%q", "%hs", "%Ld", "%123456789012345678901234567890d"})
        EXPECT_EQ(ours(16, format, &count), (Formatted{"", -1})) << format;
    EXPECT_EQ(count, 0);
}

} // namespace
