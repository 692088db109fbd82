/*
 * Runs the JSON readers over small parsed documents and checks both the answer and what is left in
 * the target. Many targets start at a marker such as -1 or 99, so a refused value that was written
 * anyway shows up. The tests go from single scalars over whole numbers and limits to arrays,
 * points and named members. Values are references into their document, which therefore has to stay
 * alive while they are read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include <rapidjson/document.h>

#include "foundation/JsonRead.h"

using namespace Orvane::Core;

namespace {

// Uses EXPECT because ASSERT returns without a value and so cannot be used in a function that
// returns a document. A parse error is recorded, and the calling test goes on.
rapidjson::Document parsedJson(const char* text) {
    rapidjson::Document d;
    d.Parse(text);
    EXPECT_FALSE(d.HasParseError()) << text;
    return d;
}

} // namespace

// Every reader against values of each JSON type: what it takes, what it
// refuses, and that a refused value leaves the target as it was.
TEST(JsonRead, ScalarsTakeTheirTypeAndRange) {
    const rapidjson::Document d = parsedJson(
        R"({"i": 7, "w": 30.0, "f": 2.75, "neg": -3.5, "big": 1e300, "huge": 3e9, "u64": 18446744073709551615,)"
        R"( "s": "text", "b": true, "n": null, "a": [1], "o": {}})");
    // The exact reader refuses what the saturating ones bend to fit: 2.75 becomes 2 and -3.5
    // becomes -3, cut toward zero, while 3e9 stops at INT32_MAX in 32 bits and is kept in 64.
    const struct {
        const char* name;
        bool number; // Json::number into a float
        bool finite; // the same within kFiniteFloat
        bool exact;  // Json::exactInt
        int32_t sat; // Json::saturatedInt (unchanged 99 when refused)
        int64_t sat64;
    } cases[] = {
        {"i", true, true, true, 7, 7},
        {"w", true, true, true, 30, 30},
        {"f", true, true, false, 2, 2},
        {"neg", true, true, false, -3, -3},
        {"big", true, false, false, INT32_MAX, INT64_MAX},
        {"huge", true, true, false, INT32_MAX, 3000000000LL},
        {"u64", true, true, false, INT32_MAX, INT64_MAX},
        {"s", false, false, false, 99, 99},
        {"b", false, false, false, 99, 99},
        {"n", false, false, false, 99, 99},
        {"a", false, false, false, 99, 99},
        {"o", false, false, false, 99, 99},
    };
    for (const auto& c : cases) {
        // rapidjson asserts when a name is missing here, so each name in the table must also be in
        // the document above.
        const rapidjson::Value& v = d[c.name];
        float f = -1.0f;
        EXPECT_EQ(Json::number(v, f), c.number) << c.name;
        float g = -1.0f;
        EXPECT_EQ(Json::number(v, g, Json::kFiniteFloat), c.finite) << c.name;
        // No value in the table is -1, so finding it means that nothing was written.
        EXPECT_EQ(g == -1.0f, !c.finite) << c.name;
        int32_t e = 99;
        EXPECT_EQ(Json::exactInt(v, e), c.exact) << c.name;
        int32_t s = 99;
        // The answer is not looked at. The 99 staying in place is what shows a refusal.
        Json::saturatedInt(v, s);
        EXPECT_EQ(s, c.sat) << c.name;
        int64_t s64 = 99;
        Json::saturatedInt64(v, s64);
        EXPECT_EQ(s64, c.sat64) << c.name;
    }
    bool b = false;
    EXPECT_TRUE(Json::boolean(d["b"], b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(Json::boolean(d["i"], b));
    std::string s = "kept";
    EXPECT_FALSE(Json::string(d["i"], s));
    EXPECT_EQ(s, "kept");
    EXPECT_TRUE(Json::string(d["s"], s));
    EXPECT_EQ(s, "text");
}

namespace {

// What Json::whole gives for T: its value as text, or "-" when refused (the
// target then keeps its 99).
template <typename T> std::string wholeAs(const rapidjson::Value& v) {
    // No JSON value in the table below is 99, so it can stand for an untouched target.
    T out = 99;
    if (!Json::whole(v, out)) {
        return out == 99 ? "-" : "changed on refusal";
    }
    // Text lets one table hold the expected results of four integer types, with "-" free to mean
    // refused.
    return std::to_string(out);
}

} // namespace

// A whole number is that integer however it is written (30, 30.0, 3e1), for
// every integer type; a fraction or a value past the type's range is refused.
TEST(JsonRead, WholeNumbersHoweverWritten) {
    // Rows sit on both sides of each range. 2147483648.0 is one past int32 and fails there alone,
    // -2147483648.0 is its lowest value and passes, and 4294967296 is one past uint32. Negative
    // values fail for the unsigned types, but -0.0 is a plain 0.
    const struct {
        const char* json;
        const char* i32;
        const char* i64;
        const char* u32;
        const char* u64;
    } cases[] = {
        {"30", "30", "30", "30", "30"},
        {"30.0", "30", "30", "30", "30"},
        {"3e1", "30", "30", "30", "30"},
        {"-0.0", "0", "0", "0", "0"},
        {"-5.0", "-5", "-5", "-", "-"},
        {"-5", "-5", "-5", "-", "-"},
        {"29.97", "-", "-", "-", "-"},
        {"0.5", "-", "-", "-", "-"},
        {"2147483647.0", "2147483647", "2147483647", "2147483647", "2147483647"},
        {"2147483648.0", "-", "2147483648", "2147483648", "2147483648"},
        {"-2147483648.0", "-2147483648", "-2147483648", "-", "-"},
        {"-2147483649", "-", "-2147483649", "-", "-"},
        {"4294967296", "-", "4294967296", "-", "4294967296"},
        {"9223372036854775807", "-", "9223372036854775807", "-", "9223372036854775807"},
        // 2^63 as a double: past int64, inside uint64.
        {"9223372036854775808.0", "-", "-", "-", "9223372036854775808"},
        {"-9223372036854775808.0", "-", "-9223372036854775808", "-", "-"},
        {"18446744073709551615", "-", "-", "-", "18446744073709551615"},
        // 2^64 as a double: past every type.
        {"18446744073709551616.0", "-", "-", "-", "-"},
        {"1e300", "-", "-", "-", "-"},
        {"true", "-", "-", "-", "-"},
        {"\"5\"", "-", "-", "-", "-"},
        {"null", "-", "-", "-", "-"},
        {"[5]", "-", "-", "-", "-"},
    };
    for (const auto& c : cases) {
        const rapidjson::Document d = parsedJson(c.json);
        // A document is itself a value, so a bare number at the root can be passed on directly.
        EXPECT_EQ(wholeAs<int32_t>(d), c.i32) << c.json;
        EXPECT_EQ(wholeAs<int64_t>(d), c.i64) << c.json;
        EXPECT_EQ(wholeAs<uint32_t>(d), c.u32) << c.json;
        EXPECT_EQ(wholeAs<uint64_t>(d), c.u64) << c.json;
    }
    const rapidjson::Document d = parsedJson(R"({"fps": 25.0, "rate": 29.97})");
    int32_t fps = 0;
    EXPECT_TRUE(Json::wholeMember(d, "fps", fps));
    EXPECT_EQ(fps, 25);
    // A fraction and a missing name give the same answer, so a caller cannot tell them apart by
    // it.
    EXPECT_FALSE(Json::wholeMember(d, "rate", fps));
    EXPECT_FALSE(Json::wholeMember(d, "none", fps));
    EXPECT_EQ(Json::exactIntOr(d, "fps", 0), 25);
    // 29.97 is no whole number, so the fallback 7 comes back instead of a rounded 29 or 30.
    EXPECT_EQ(Json::exactIntOr(d, "rate", 7), 7);
}

TEST(JsonRead, NumberLimitsRefuseLargeMagnitudes) {
    const rapidjson::Document d = parsedJson(R"([1e9, -1e9, 1.5e9, 4e38])");
    float f = 0.0f;
    // The limit is inclusive and applies to the magnitude: 1e9 and -1e9 pass, 1.5e9 does not.
    EXPECT_TRUE(Json::number(d[0], f, 1e9));
    EXPECT_TRUE(Json::number(d[1], f, 1e9));
    EXPECT_FALSE(Json::number(d[2], f, 1e9));
    // Still the value of the second read, since the refused third one wrote nothing.
    EXPECT_FLOAT_EQ(f, -1e9f);
    // Beyond the float range: an infinite float unless a limit is named.
    EXPECT_TRUE(Json::number(d[3], f));
    // 4e38 fits a double but is above the largest float, about 3.4e38.
    EXPECT_TRUE(std::isinf(f));
    EXPECT_FALSE(Json::number(d[3], f, Json::kFiniteFloat));
}

TEST(JsonRead, ArraysAndPoints) {
    const rapidjson::Document d =
        parsedJson(R"({"p": [3, 4], "one": [5], "three": [1, 2, 3], "mixed": ["x", 6],)"
                   R"( "far": [1, 2e9], "n": 8})");
    Vec2 p(-1.0f, -1.0f);
    EXPECT_TRUE(Json::point(d["p"], p));
    EXPECT_EQ(p, Vec2(3.0f, 4.0f));
    // Exactly two numbers (within the limit), or nothing is written.
    for (const char* refused : {"one", "three", "mixed", "n"}) {
        EXPECT_FALSE(Json::point(d[refused], p)) << refused;
    }
    // The first number is within the limit and the second is not. The point must keep both old
    // coordinates, not take the 1 alone.
    EXPECT_FALSE(Json::point(d["far"], p, 1e9));
    EXPECT_EQ(p, Vec2(3.0f, 4.0f));

    float xy[3] = {-1.0f, -1.0f, -1.0f};
    // The count is of numbers written, each at its own index. "x" leaves slot 0 alone, 6 goes to
    // slot 1, and slot 2 has no element, so the result is 1.
    EXPECT_EQ(Json::numbers(d["mixed"], xy, 3), 1);
    EXPECT_EQ(xy[0], -1.0f);
    EXPECT_EQ(xy[1], 6.0f);
    EXPECT_EQ(xy[2], -1.0f);
    // The last argument caps the writing: the third element, 3, must not reach slot 2.
    EXPECT_EQ(Json::numbers(d["three"], xy, 2), 2);
    EXPECT_EQ(xy[2], -1.0f);
    EXPECT_EQ(Json::numbers(d["n"], xy, 2), 0);
}

// The member readers take any value as the object: a document that holds an
// array or a number where an object belongs reads as one without members.
TEST(JsonRead, MembersOfValuesThatAreNoObjects) {
    const rapidjson::Document d =
        parsedJson(R"([{"v": 1.5, "on": true, "k": 4, "s": "a"}, [1], 2, "x", null])");
    const rapidjson::Value& object = d[0];
    float f = 0.0f;
    bool on = false;
    int32_t k = 0;
    std::string s;
    EXPECT_TRUE(Json::numberMember(object, "v", f));
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_TRUE(Json::booleanMember(object, "on", on));
    EXPECT_TRUE(on);
    EXPECT_TRUE(Json::exactIntMember(object, "k", k));
    EXPECT_EQ(k, 4);
    EXPECT_TRUE(Json::stringMember(object, "s", s));
    EXPECT_EQ(s, "a");
    EXPECT_FALSE(Json::numberMember(object, "s", f));
    EXPECT_FALSE(Json::exactIntMember(object, "v", k));
    // The member exists but 1.5 is not an integer, which gives the fallback just as a missing name
    // would.
    EXPECT_EQ(Json::exactIntOr(object, "v", -7), -7);
    EXPECT_EQ(Json::stringOr(object, "missing", "fallback"), "fallback");
    EXPECT_TRUE(Json::booleanOr(object, "missing", true));
    // Starts after the object at index 0 and covers an array, a number, a string and null.
    // rapidjson asserts on a member lookup in such values, so the readers have to check the type
    // first.
    for (rapidjson::SizeType i = 1; i < d.Size(); ++i) {
        const rapidjson::Value& notObject = d[i];
        EXPECT_EQ(Json::member(notObject, "v"), nullptr) << i;
        EXPECT_FALSE(Json::numberMember(notObject, "v", f)) << i;
        EXPECT_FALSE(Json::booleanMember(notObject, "on", on)) << i;
        EXPECT_FALSE(Json::stringMember(notObject, "s", s)) << i;
        EXPECT_EQ(Json::exactIntOr(notObject, "k", 3), 3) << i;
        // With no fallback named, the result is an empty string.
        EXPECT_EQ(Json::stringOr(notObject, "s"), "") << i;
    }
}
