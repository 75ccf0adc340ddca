/*
 * Checks the JSON writer against the JSON reader, and each against fixed expectations. Text made
 * by the writer goes through Parse, whose Reading holds either a value or an error. Each test that
 * uses the value first asserts that it is there, since a failed ASSERT ends the test before the
 * value is dereferenced. Layouts are compared as exact text, error messages only by a part they
 * must contain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/json_reader.h"
#include "common/json_writer.h"
#include "ulps.h"

namespace quendar {
namespace {

using fixtures::SameBits;

// Every extended value written with 21 digits reads back to its 80 bits: ones that are no short
// decimal, the ends of the range, subnormals, -0.
TEST(Json, NumbersReadBackToTheSameBits) {
    const Real values[] = {1.0L / 3,
                           0.1L,
                           717.3L,
                           -2.5e-7L,
                           -0.0L,
                           std::numeric_limits<Real>::max(),
                           std::numeric_limits<Real>::min(),
                           std::numeric_limits<Real>::denorm_min(),
                           0x1.fffffffffffffffep-1L,
                           434.0098765432101234567L};
    for (const Real x : values) {
        const std::string text = json::Number(x);
        const json::Reading reading = json::Parse(text);
        ASSERT_TRUE(reading.value) << text << ": " << reading.error;
        ASSERT_TRUE(reading.value->IsNumber()) << text;
        // Bits are compared because == would let a lost sign pass: -0.0L equals 0.0L.
        EXPECT_TRUE(SameBits(reading.value->number, x)) << text;
    }
    // JSON has no notation for infinity or NaN, so both are written as null and don't come back as
    // numbers.
    EXPECT_EQ(json::Number(std::numeric_limits<Real>::infinity()), "null");
    EXPECT_EQ(json::Number(std::numeric_limits<Real>::quiet_NaN()), "null");
}

// A number keeps the text it was written with, so that a field shows what the user wrote.
TEST(Json, NumbersKeepTheirText) {
    const json::Reading reading =
        json::Parse(R"({"a": 717.30, "b": 1e5, "c": -4, "d": 18446744073709551616, "a": "x"})");
    ASSERT_TRUE(reading.value) << reading.error;
    const json::Value& object = *reading.value;
    ASSERT_EQ(object.members.size(), 5u);
    EXPECT_EQ(object.members[0].second.text, "717.30");
    EXPECT_EQ(object.members[0].second.number, 717.3L);
    EXPECT_EQ(object.members[1].second.text, "1e5");
    EXPECT_EQ(object.members[2].second.text, "-4");
    // This is 2^64, one more than a 64-bit unsigned integer can hold, so it must arrive as a
    // floating value without wrapping to 0.
    EXPECT_EQ(object.members[3].second.number, 0x1p64L);
    // Repeated names are kept, in order, for the reader to refuse.
    EXPECT_EQ(object.members[4].first, "a");
    // With a repeated name, Find gives the first member, not the later "x".
    EXPECT_EQ(object.Find("a")->text, "717.30");
}

TEST(Json, MalformedTextIsRefusedWithItsLineAndColumn) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"{\n  \"a\": 1,\n  \"b\" 2\n}", "line 3, column 7: "},
        {"", "line 1, column 1: "},
        {"{\"a\": 1e99999}", "number overflow"},
        {"{\"a\": 1} x", "line 1, column 10: "},
    };
    for (const auto& c : cases) {
        const json::Reading reading = json::Parse(c.text);
        EXPECT_FALSE(reading.value) << c.text;
        EXPECT_NE(reading.error.find(c.error), std::string::npos)
            << c.text << ": " << reading.error;
        EXPECT_EQ(reading.error.find("json.exception"), std::string::npos) << reading.error;
    }
}

TEST(Json, StringsReadBackAsWritten) {
    const std::string text = "a \"quoted\" back\\slash,\nnew line, tab\t, } and \xc2\xb1";
    // A raw line break or tab is not allowed inside a JSON string, so this parses only if String
    // escapes them along with the quotes and the backslash.
    const json::Reading reading = json::Parse(json::String(text));
    ASSERT_TRUE(reading.value) << reading.error;
    EXPECT_EQ(reading.value->text, text);
}

TEST(Json, ObjectsAndArraysAreLaidOutOnOneLineOrAsBlocks) {
    json::Members members;
    // Add takes text that is already JSON, here an array, and puts it in unquoted, whereas
    // AddString adds the quotes.
    members.AddNumber("x", 1.5L).AddString("s", "t").Add("a", json::InlineArray({"1", "2"}));
    EXPECT_EQ(members.Inline(), R"({"x": 1.5, "s": "t", "a": [1, 2]})");
    EXPECT_EQ(members.Block(2), "{\n  \"x\": 1.5,\n  \"s\": \"t\",\n  \"a\": [1, 2]\n}");
    members.AddOnNewLine("n", "null", 6);
    EXPECT_EQ(members.Inline(), "{\"x\": 1.5, \"s\": \"t\", \"a\": [1, 2],\n      \"n\": null}");
    // The indent is that of the elements; the closing bracket stands two columns further left, so
    // 4 gives 2.
    EXPECT_EQ(json::BlockArray({"1", "2"}, 4), "[\n    1,\n    2\n  ]");
    EXPECT_EQ(json::Members().Inline(), "{}");
    EXPECT_EQ(json::InlineArray({}), "[]");
}

}  // namespace
}  // namespace quendar
