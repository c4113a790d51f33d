#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/CLocaleNumbers.h"
#include "support/ScopedLocale.h"

namespace {

// What strtof and strtol give in the C locale, to compare with.
struct CRead {
    float number;
    std::size_t numberLength;
    long long integer;
    std::size_t integerLength;
};

CRead readInCLocale(const std::string& text)
{
    char* end = nullptr;
    CRead read{};
    read.number = std::strtof(text.c_str(), &end);
    read.numberLength = static_cast<std::size_t>(end - text.c_str());
    read.integer = std::strtoll(text.c_str(), &end, 10);
    read.integerLength = static_cast<std::size_t>(end - text.c_str());
    return read;
}

bool sameFloat(float a, float b)
{
    // NaN payloads are the C library's own; the sign is the text's.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expectReadAsCLocale(const std::string& text, const CRead& expected)
{
    float number = 1.0f;
    EXPECT_EQ(readCLocaleFloat(text, &number), expected.numberLength) << text;
    EXPECT_TRUE(sameFloat(number, expected.number)) << text << ": " << number << " vs " << expected.number;
    long long integer = 1;
    EXPECT_EQ(readCLocaleInteger(text, &integer), expected.integerLength) << text;
    EXPECT_EQ(integer, expected.integer) << text;
}

// Texts around every form strtof and strtol take or stop at.
std::vector<std::string> numberTexts()
{
    std::vector<std::string> texts = {
        "", " ", "0", "-0", "+0", "0.026", "0,026", "-1.5e2", "1e-5", "1e-05", "1.", ".5", ".", "-.", "e5", "1e",
        "1e+", "1e-x", " \t\n12abc", "--1", "+-1", "-+1", "0x1p3", "0X1.8P+1", "-0x.8p1", "0x", "0xg", "0x.p1",
        "0xp1", "0x1p", "0xinf", "inf", "-INF", "infinity", "infinit", "nan", "-nan", "NaN(123)", "nan(", "1e39",
        "-1e39", "3.4028235e38", "3.4028236e38", "1e-45", "7e-46", "8e-46", "1e-50", "-1e-50", "1e99999999999999",
        "1e-99999999999999", "0e99999", "0.0000000000000000000000000000000000000000000000000001e60",
        "123456789012345678901234567890e-60", "0x1p128", "0x1p-150", "0x1p-149", "0x0.00001p-130",
        "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
        "99999999999999999999999", "2147483648", "0,5", "1 2", "12.5.3", "0x1p+-1", "0x1,8p+-3", "0x1.8p+-3",
        "0x1p-+1", "0x1p--1", "0x1p++1", "0x1p+-", "0x1p+", "-0x1p+-999999999999", "0x1p+-0x1", "1e+-5", "1e-+5",
        "0x-1", "0x+1", "-0x-1", "0x1.p-1", "0x.p", "1.e5", ".e5",
    };
    std::mt19937 random(5);
    const char* const pieces[] = {"0", "1", "9", "5", ".", ",", "e", "E", "-", "+", "x", "p", "a", "f", " ",
                                  "inf", "nan", "00", "38", "45", "0x", "(", ")"};
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (int n = std::uniform_int_distribution<int>(1, 8)(random); n > 0; --n)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
        texts.push_back(text);
    }
    for (int i = 0; i < 3000; ++i) {
        std::uint32_t bits = static_cast<std::uint32_t>(random());
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        char text[64];
        std::snprintf(text, sizeof text, i % 3 == 0 ? "%.9g" : i % 3 == 1 ? "%f" : "%a", static_cast<double>(value));
        texts.push_back(text);
        // The same text with a piece put in, taken out or in place of one
        // of its characters, as a damaged log or archive may hold it.
        std::string mutated = text;
        for (int n = std::uniform_int_distribution<int>(1, 2)(random); n > 0; --n) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, mutated.size())(random);
            const std::size_t piece = std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random);
            const int change = std::uniform_int_distribution<int>(0, 2)(random);
            if (change != 0 && at < mutated.size())
                mutated.erase(at, 1);
            if (change != 1)
                mutated.insert(at, pieces[piece]);
        }
        texts.push_back(mutated);
    }
    return texts;
}

// Every text reads as strtof and strtol read it in the C locale, also
// while the host has set a locale with a decimal comma, as a whole or for
// numbers alone.
TEST(CLocaleNumbers, ReadAsTheCLocaleReadsInEveryLocale)
{
    const std::vector<std::string> texts = numberTexts();
    std::vector<CRead> expected;
    {
        ScopedLocale c;
        ASSERT_TRUE(c.set(LC_ALL, "C"));
        for (const std::string& text : texts)
            expected.push_back(readInCLocale(text));
    }
    for (const HostLocale& locale : HOST_LOCALES) {
        SCOPED_TRACE(std::string(locale.name) + (locale.category == LC_ALL ? " LC_ALL" : " LC_NUMERIC"));
        ScopedLocale host;
        ASSERT_TRUE(host.set(locale.category, locale.name));
        for (std::size_t i = 0; i < texts.size(); ++i)
            expectReadAsCLocale(texts[i], expected[i]);
    }
}

// Only the characters of the view are read: a number cut short by the
// view's end reads as far as it goes.
TEST(CLocaleNumbers, ReadNoFurtherThanTheView)
{
    const std::string text = "12.5e3";
    float number = 0.0f;
    EXPECT_EQ(readCLocaleFloat(std::string_view(text).substr(0, 3), &number), 3u);
    EXPECT_EQ(number, 12.0f);
    EXPECT_EQ(readCLocaleFloat(std::string_view(text).substr(0, 5), &number), 4u);
    EXPECT_EQ(number, 12.5f);
    long long integer = 0;
    EXPECT_EQ(readCLocaleInteger(std::string_view(text).substr(0, 1), &integer), 1u);
    EXPECT_EQ(integer, 1);
}

} // namespace
