/*
 * Checks that parseStructCryptKey accepts only ten decimal digits whose value fits in 32 bits and
 * leaves its output alone on failure. Also checks that the built-in key equals its own ten-digit
 * text.
 */
#include "ogl/porvel/StructCryptKey.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

TEST(StructCryptKey, ParsesOnlyTenDigitTextsThatFitThirtyTwoBits)
{
    struct Case {
        const char* text;
        bool ok;
    };
    // The rejected cases cover overflow past 4294967295, wrong lengths, an inner non-digit, and
    // sign or space prefixes that strtoull itself would accept.
    const Case cases[] = {
        {"1853029471", true},
        {"0000000000", true},
        {"2147483647", true},
        {"2147483648", true},  // beyond atoi's range, still a valid key
        {"4294967295", true},
        {"4294967296", false},
        {"9999999999", false},
        {"185302947", false},  // nine digits
        {"18530294711", false},
        {"18530x9471", false},
        {"+853029471", false},
        {" 853029471", false},
        {"-853029471", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // This sentinel must survive every failing case, which proves that failure writes nothing.
        std::uint32_t key = 0xDEADBEEFu;
        EXPECT_EQ(parseStructCryptKey(c.text, key), c.ok);
        if (c.ok) {
            EXPECT_EQ(key, std::strtoull(c.text, nullptr, 10));
        } else {
            EXPECT_EQ(key, 0xDEADBEEFu);
        }
    }
    std::uint32_t key = 7;
    EXPECT_FALSE(parseStructCryptKey(nullptr, key));
    EXPECT_EQ(key, 7u);
}

TEST(StructCryptKey, BuiltKeyIsTheTextConverted)
{
    EXPECT_EQ(std::string(STRUCT_CRYPT_KEY_TEXT).size(), 10u);
    EXPECT_EQ(STRUCT_CRYPT_KEY, std::strtoull(STRUCT_CRYPT_KEY_TEXT, nullptr, 10));
#if !defined(ORVEL_STRUCT_CRYPT_KEY)
    EXPECT_STREQ(STRUCT_CRYPT_KEY_TEXT, "1853029471");
    EXPECT_EQ(STRUCT_CRYPT_KEY, static_cast<std::uint32_t>(std::atoi(STRUCT_CRYPT_KEY_TEXT)));
#endif
}

}
