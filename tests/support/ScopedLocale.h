// Sets the C library's locale of one category while it lives, and gives the
// previous one back. A host may set any locale before it calls the library:
// tests set locales whose decimal separator is not the point, which
// scripts/install-deps makes, and fail when one is missing rather than pass
// without it.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

// A comma, and the Arabic decimal separator U+066B (two bytes in UTF-8).
inline constexpr const char* COMMA_LOCALE = "de_DE.UTF-8";
inline constexpr const char* ARABIC_SEPARATOR_LOCALE = "ps_AF.UTF-8";

// The locales tests set, each with the decimal separator it writes.
struct TestLocale {
    const char* name;
    const char* decimalPoint;
};
inline constexpr TestLocale TEST_LOCALES[] = {
    {"C", "."}, {COMMA_LOCALE, ","}, {ARABIC_SEPARATOR_LOCALE, "\xD9\xAB"}};

// The host's locale: "C" or one of another decimal separator, set for every
// category or for numbers alone.
struct HostLocale {
    int category;
    const char* name;
};
inline constexpr HostLocale HOST_LOCALES[] = {{LC_ALL, "C"},
                                              {LC_ALL, COMMA_LOCALE},
                                              {LC_NUMERIC, COMMA_LOCALE},
                                              {LC_ALL, ARABIC_SEPARATOR_LOCALE},
                                              {LC_NUMERIC, ARABIC_SEPARATOR_LOCALE}};

class ScopedLocale {
public:
    ScopedLocale() = default;
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    ~ScopedLocale() { restore(); }

    // Sets category to name, one of TEST_LOCALES; fails, naming the locale,
    // when it is not installed or does not write its numbers with the
    // decimal separator the table gives it.
    ::testing::AssertionResult set(int category, const char* name)
    {
        restore();
        const TestLocale* locale = nullptr;
        for (const TestLocale& candidate : TEST_LOCALES) {
            if (std::strcmp(candidate.name, name) == 0)
                locale = &candidate;
        }
        if (locale == nullptr)
            return ::testing::AssertionFailure() << "locale " << name << " is none of the tests' locales";
        mCategory = category;
        mPrevious = std::setlocale(category, nullptr);
        mSet = true;
        if (std::setlocale(category, name) == nullptr)
            return ::testing::AssertionFailure() << "locale " << name << " is not installed: scripts/install-deps "
                                                 << "makes it with localedef";
        if (std::strcmp(std::localeconv()->decimal_point, locale->decimalPoint) != 0)
            return ::testing::AssertionFailure() << "locale " << name << " writes no decimal separator "
                                                 << locale->decimalPoint;
        return ::testing::AssertionSuccess();
    }

private:
    void restore()
    {
        if (mSet)
            std::setlocale(mCategory, mPrevious.c_str());
        mSet = false;
    }

    int mCategory = LC_ALL;
    std::string mPrevious;
    bool mSet = false;
};
