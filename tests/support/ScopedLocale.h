// Sets the C library's locale of one category while it lives, and gives the
// previous one back. A host may set any locale before it calls the library:
// tests set the comma-decimal COMMA_LOCALE, which scripts/install-deps
// makes, and fail when it is missing rather than pass without it.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

inline constexpr const char* COMMA_LOCALE = "de_DE.UTF-8";

// The host's locale: "C" or the comma-decimal one, set for every category
// or for numbers alone.
struct HostLocale {
    int category;
    const char* name;
};
inline constexpr HostLocale HOST_LOCALES[] = {{LC_ALL, "C"}, {LC_ALL, COMMA_LOCALE}, {LC_NUMERIC, COMMA_LOCALE}};

class ScopedLocale {
public:
    ScopedLocale() = default;
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    ~ScopedLocale() { restore(); }

    // Sets category to name; fails, naming the locale, when it is not
    // installed, and when a locale other than "C" does not write its
    // numbers with a decimal comma.
    ::testing::AssertionResult set(int category, const char* name)
    {
        restore();
        mCategory = category;
        mPrevious = std::setlocale(category, nullptr);
        mSet = true;
        if (std::setlocale(category, name) == nullptr)
            return ::testing::AssertionFailure()
                   << "locale " << name << " is not installed: scripts/install-deps makes it with "
                   << "'localedef -i de_DE -f UTF-8 de_DE.UTF-8'";
        if (std::strcmp(name, "C") != 0 && std::strcmp(std::localeconv()->decimal_point, ",") != 0)
            return ::testing::AssertionFailure() << "locale " << name << " has no decimal comma";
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
