#include "common/number_text.h"

#include <gtest/gtest.h>

namespace quendar {
namespace {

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
        EXPECT_EQ(parsed.length, c.length) << '"' << c.text << '"';
        EXPECT_EQ(ReadNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ReadNumber, IsCorrectlyRoundedToExtended) {
    EXPECT_EQ(ReadNumber("0.1"), 0.1L);
    EXPECT_EQ(ReadNumber("83.53"), 83.53L);
    EXPECT_EQ(ReadNumber("717.3"), 717.3L);
}

TEST(IsWholeNumber, AcceptsOnlyANumberWithBlanksAround) {
    EXPECT_TRUE(IsWholeNumber("12.5"));
    EXPECT_TRUE(IsWholeNumber(" -1e3 "));
    EXPECT_FALSE(IsWholeNumber("12,5"));
    EXPECT_FALSE(IsWholeNumber("1e"));
    EXPECT_FALSE(IsWholeNumber("abc"));
    EXPECT_FALSE(IsWholeNumber(""));
}

TEST(FormatFixed, PadsToTheWidthAndNeverCuts) {
    EXPECT_EQ(FormatFixed(717.3L, 8, 2), "  717.30");
    EXPECT_EQ(FormatFixed(0.913L, 5, 3), "0.913");
    EXPECT_EQ(FormatFixed(0, 6, 2), "  0.00");
    EXPECT_EQ(FormatFixed(-3, 8, 2), "   -3.00");
    EXPECT_EQ(FormatFixed(123456.789L, 8, 3), "123456.789");
    EXPECT_EQ(FormatFixed(0.125L, 4, 2), "0.12");  // exactly half: to even
    EXPECT_EQ(FormatFixed(0.375L, 4, 2), "0.38");
}

TEST(FormatInteger, PadsToTheWidth) {
    EXPECT_EQ(FormatInteger(0, 6), "     0");
    EXPECT_EQ(FormatInteger(1234567, 6), "1234567");
}

TEST(RoundHalfEven, RoundsHalvesToEven) {
    const std::pair<Real, Real> cases[] = {{4.5L, 4},   {5.5L, 6}, {2.5L, 2},    {3.5L, 4},
                                           {62.5L, 62}, {0.5L, 0}, {83.33L, 83}, {-2.5L, -2},
                                           {4.4L, 4},   {4.6L, 5}};
    for (auto [x, rounded] : cases) EXPECT_EQ(RoundHalfEven(x), rounded) << static_cast<double>(x);
}

}  // namespace
}  // namespace quendar
