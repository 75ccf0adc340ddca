/*
 * Pins down how numbers are read from field text and written as figures. ParseNumberPrefix takes
 * the longest number at the start of a text and tells how far it got, ReadNumber gives the same
 * value without the length, and IsWholeNumber accepts a text only if nothing but blanks surrounds
 * the number. The formatting tests compare whole strings, so padding counts as much as digits.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

namespace quendar {
namespace {

// The length counts characters from the start of the text, leading blanks included: "  12.5" gives
// 6. It is 0 when no number is found, even if blanks came first.
struct ReadCase {
    const char* text;
    Real value;
    std::size_t length;
};

TEST(ReadNumber, FollowsTheFieldGrammarAndKeepsThePartialResult) {
    // One case a line: the formatter's columns of this table do not settle.
    // clang-format off
    const ReadCase cases[] = {
        {"100", 100, 3},
        {"  12.5", 12.5L, 6},
        {"-.5e2", -50, 5},
        {"+3.", 3, 3},
        {".25", 0.25L, 3},
        {"1e", 1, 1},  // an exponent without digits is not taken
        {"1e+", 1, 1},
        {"2E-3", 0.002L, 4},
        {"12,5", 12, 2},  // the comma is no decimal point: conversion stops there
        {"7 ", 7, 1},
        {"4.5.6", 4.5L, 3},
        {"0.913", 0.913L, 5},
        {"abc", 0, 0},
        {"", 0, 0},
        {"   ", 0, 0},
        {"-", 0, 0},
        {".", 0, 0},
        {"e5", 0, 0},
    };
    // clang-format on
    for (const ReadCase& c : cases) {
        const ParsedNumber parsed = ParseNumberPrefix(c.text);
        EXPECT_EQ(parsed.value, c.value) << '"' << c.text << '"';
        // The length is what tells a text without a number from a real zero, as both have the
        // value 0.
        EXPECT_EQ(parsed.length, c.length) << '"' << c.text << '"';
        EXPECT_EQ(ReadNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

// 0.1 has no finite binary form, so a value rounded to double on the way and then widened would
// differ from 0.1L.
TEST(ReadNumber, IsCorrectlyRoundedToExtended) {
    EXPECT_EQ(ReadNumber("0.1"), 0.1L);
    EXPECT_EQ(ReadNumber("83.53"), 83.53L);
    EXPECT_EQ(ReadNumber("717.3"), 717.3L);
}

TEST(IsWholeNumber, AcceptsOnlyANumberWithBlanksAround) {
    EXPECT_TRUE(IsWholeNumber("12.5"));
    // The trailing blank is accepted here although ParseNumberPrefix stops before it, as it does
    // with "7 ".
    EXPECT_TRUE(IsWholeNumber(" -1e3 "));
    EXPECT_FALSE(IsWholeNumber("12,5"));
    // The prefix 1 is readable, but the e is left over, so the text as a whole is refused.
    EXPECT_FALSE(IsWholeNumber("1e"));
    EXPECT_FALSE(IsWholeNumber("abc"));
    EXPECT_FALSE(IsWholeNumber(""));
}

TEST(FormatFigure, PadsToTheWidthAndNeverCuts) {
    EXPECT_EQ(FormatFigure(717.3L, 8, 2), "  717.30");
    EXPECT_EQ(FormatFigure(0.913L, 5, 3), "0.913");
    EXPECT_EQ(FormatFigure(0, 6, 2), "  0.00");
    EXPECT_EQ(FormatFigure(-3, 8, 2), "   -3.00");
    // The text needs ten characters, so the width of 8 gives way and no digit is lost.
    EXPECT_EQ(FormatFigure(123456.789L, 8, 3), "123456.789");
    EXPECT_EQ(FormatFigure(0.125L, 4, 2), "0.12");  // exactly half: to even
    // 0.375 is exact in binary and lies midway between 0.37 and 0.38; the even last digit, 8,
    // wins.
    EXPECT_EQ(FormatFigure(0.375L, 4, 2), "0.38");
}

// From 1e15 on, four significant digits with the exponent: the magnitude stays, the digits below
// the figure's precision go.
TEST(FormatFigure, WritesLargeFiguresWithTheirExponent) {
    // The sign flag puts a plus before positive figures; negative ones look the same with or
    // without it. 1.2345e20 is exactly representable and halfway between two four-digit figures,
    // so it becomes 1.234e+20, nine characters padded to 12.
    const struct {
        Real x;
        int width;
        bool sign;
        const char* text;
    } table[] = {
        {999999999999999.99L, 0, false, "999999999999999.99"},
        {1e15L, 0, false, "1.000e+15"},
        {-7.3730468750e101L, 0, false, "-7.373e+101"},
        {3.0099225e91L, 0, true, "+3.010e+91"},
        {1.2345e20L, 12, false, "   1.234e+20"},
        {-0.04L, 0, true, "-0.04"},
        {12.5L, 0, true, "+12.50"},
    };
    // The two decimals asked for apply only below 1e15; the exponent form has three whatever is
    // passed.
    for (const auto& c : table) EXPECT_EQ(FormatFigure(c.x, c.width, 2, c.sign), c.text);
}

TEST(FormatInteger, PadsToTheWidth) {
    EXPECT_EQ(FormatInteger(0, 6), "     0");
    EXPECT_EQ(FormatInteger(1234567, 6), "1234567");
}

// Adding a half and rounding down would turn 4.5 into 5 and 62.5 into 63; here they give 4 and 62.
// The last two cases are no ties and go to the nearest integer.
TEST(RoundHalfEven, RoundsHalvesToEven) {
    const std::pair<Real, Real> cases[] = {{4.5L, 4},   {5.5L, 6}, {2.5L, 2},    {3.5L, 4},
                                           {62.5L, 62}, {0.5L, 0}, {83.33L, 83}, {-2.5L, -2},
                                           {4.4L, 4},   {4.6L, 5}};
    for (auto [x, rounded] : cases) EXPECT_EQ(RoundHalfEven(x), rounded) << static_cast<double>(x);
}

}  // namespace
}  // namespace quendar
