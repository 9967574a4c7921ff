/*
 * Checks the Windows-1252 case mapping and comparison helpers against fixed byte strings,
 * including that the ASCII-only variants leave other bytes alone and that each of the 256 bytes
 * survives conversion to a code point and back.
 */
#include "toolbox/ansi.h"

#include <gtest/gtest.h>

using namespace toolbox;

TEST(Ansi, UpperCaseFollowsWindows1252)
{
    // a-z, accented letters, the four pairs in 80-9F; the division sign, sharp s
    // and micro sign have no capital and stay.
    EXPECT_EQ(ansiUpperCase("abc xyz"), "ABC XYZ");
    EXPECT_EQ(ansiUpperCase("\xE0\xE9\xFE\xF7\xDF\xB5"), "\xC0\xC9\xDE\xF7\xDF\xB5");
    EXPECT_EQ(ansiUpperCase("\x9A\x9C\x9E\xFF"), "\x8A\x8C\x8E\x9F");
    EXPECT_EQ(ansiLowerCase("\x8A\xC0Z"), "\x9A\xE0z");
}

TEST(Ansi, PlainAZLeavesOtherBytes)
{
    // upperCaseAZ/lowerCaseAZ touch only a-z and A-Z; the high bytes pass through unchanged.
    EXPECT_EQ(upperCaseAZ("unit \xE9t\xE9.pas"), "UNIT \xE9T\xE9.PAS");
    EXPECT_EQ(lowerCaseAZ("UNIT \xC9"), "unit \xC9");
}

TEST(Ansi, CompareText)
{
    EXPECT_EQ(ansiCompareText("Item_0", "ITEM_0"), 0);
    EXPECT_LT(ansiCompareText("abc", "ABD"), 0);
    EXPECT_GT(ansiCompareText("abcd", "ABC"), 0);
    EXPECT_TRUE(ansiSameText("\xE9t\xE9", "\xC9T\xC9"));
}

TEST(Ansi, Cp1252RoundTripsEveryByte)
{
    EXPECT_EQ(cp1252ToUnicode(0x80), U'\u20AC');
    EXPECT_EQ(cp1252ToUnicode(0x9F), U'\u0178');
    // 0x81 maps to the code point of the same number, yet it must still convert back in the loop
    // below.
    EXPECT_EQ(cp1252ToUnicode(0x81), U'\u0081');
    for (int b = 0; b < 256; ++b) {
        uint8_t back = 0;
        ASSERT_TRUE(unicodeToCp1252(cp1252ToUnicode(uint8_t(b)), back)) << b;
        EXPECT_EQ(back, b);
    }
    uint8_t out;
    // A code point outside the 256-entry table cannot be converted and reports false.
    EXPECT_FALSE(unicodeToCp1252(U'\u4E2D', out));
}
