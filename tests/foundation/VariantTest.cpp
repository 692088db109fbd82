/*
 * Checks a value type that holds one of several kinds: its kind tests, number conversions,
 * equality, copying and the answer of a getter asked for the wrong kind. Table rows carry a name
 * that SCOPED_TRACE adds to a failure, so the row can be found. Wrong-kind getters must return a
 * default and write a report to stderr, which the last tests capture and search.
 */
#include <gtest/gtest.h>

#include <limits>

#include "foundation/Log.h"
#include "foundation/Variant.h"

using namespace Orvane::Core;

namespace {

// One row of the kind table: a value, the tag it must carry, and whether it counts as a number and
// as an integer.
struct KindCase {
    const char* name;
    Variant value;
    int32_t tag;
    bool number;
    bool integer;
};

TEST(VariantTest, TagsAndKindTests) {
    // A bool counts as a number but not as an integer, and C strings and std::string share one
    // tag. int64_t and size_t land in the 64-bit kinds here, which for size_t needs a 64-bit
    // platform.
    const KindCase cases[] = {
        {"null", Variant(), kVariantNull, false, false},
        {"bool", Variant(true), kVariantBool, true, false},
        {"float", Variant(1.5f), kVariantFloat, true, false},
        {"double", Variant(1.5), kVariantDouble, true, false},
        {"int", Variant(-3), kVariantInt, true, true},
        {"uint", Variant(3u), kVariantUInt, true, true},
        {"int64", Variant(-3LL), kVariantInt64, true, true},
        {"uint64", Variant(3ULL), kVariantUInt64, true, true},
        {"int64_t", Variant(static_cast<int64_t>(7)), kVariantInt64, true, true},
        {"size_t", Variant(static_cast<size_t>(7)), kVariantUInt64, true, true},
        {"cstring", Variant("abc"), kVariantString, false, false},
        {"string", Variant(std::string("abc")), kVariantString, false, false},
        {"vec2", Variant(Vec2(1, 2)), kVariantVec2, false, false},
        {"vec3", Variant(Vec3(1, 2, 3)), kVariantVec3, false, false},
        {"vec4", Variant(Vec4(1, 2, 3, 4)), kVariantVec4, false, false},
        {"quaternion", Variant(Quaternion()), kVariantQuaternion, false, false},
        {"color", Variant(Color()), kVariantColor, false, false},
        {"affine", Variant(Affine()), kVariantAffine, false, false},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Variant& v = c.value;
        EXPECT_EQ(v.type(), c.tag);
        EXPECT_EQ(v.isNumber(), c.number);
        EXPECT_EQ(v.isInteger(), c.integer);
        // From here each kind test is compared with the tag, so it must be true for its own kind
        // and false for the others in the table.
        EXPECT_EQ(v.isNull(), c.tag == kVariantNull);
        EXPECT_EQ(v.isBool(), c.tag == kVariantBool);
        EXPECT_EQ(v.isFloat(), c.tag == kVariantFloat);
        EXPECT_EQ(v.isDouble(), c.tag == kVariantDouble);
        EXPECT_EQ(v.isInt(), c.tag == kVariantInt);
        EXPECT_EQ(v.isUInt(), c.tag == kVariantUInt);
        EXPECT_EQ(v.isInt64(), c.tag == kVariantInt64);
        EXPECT_EQ(v.isUInt64(), c.tag == kVariantUInt64);
        EXPECT_EQ(v.isString(), c.tag == kVariantString);
        EXPECT_EQ(v.isVec2(), c.tag == kVariantVec2);
        EXPECT_EQ(v.isVec3(), c.tag == kVariantVec3);
        EXPECT_EQ(v.isVec4(), c.tag == kVariantVec4);
        EXPECT_EQ(v.isQuaternion(), c.tag == kVariantQuaternion);
        EXPECT_EQ(v.isColor(), c.tag == kVariantColor);
        EXPECT_EQ(v.isAffine(), c.tag == kVariantAffine);
    }
}

TEST(VariantTest, NumericConversions) {
    struct Case {
        const char* name;
        Variant value;
        int i;
        unsigned int u;
        long long i64;
        unsigned long long u64;
        double d;
        bool b;
    };
    // Floating values are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. The bool follows the
    // cut integer, which makes 0.5 and -0.7 false. Integers that do not fit keep their low bits:
    // 5000000000 - 4294967296 = 705032704, and -1 read as unsigned is 4294967295.
    const Case cases[] = {
        {"true", Variant(true), 1, 1u, 1, 1, 1.0, true},
        {"float 2.9", Variant(2.9f), 2, 2u, 2, 2, static_cast<double>(2.9f), true},
        {"float 0.5", Variant(0.5f), 0, 0u, 0, 0, 0.5, false},
        {"double -2.9", Variant(-2.9), -2, 0u, -2, 0, -2.9, true},
        {"double -0.7", Variant(-0.7), 0, 0u, 0, 0, -0.7, false},
        {"double 1.5", Variant(1.5), 1, 1u, 1, 1, 1.5, true},
        {"int -1", Variant(-1), -1, 4294967295u, -1, 18446744073709551615ULL, -1.0, true},
        {"uint max", Variant(4294967295u), -1, 4294967295u, 4294967295LL, 4294967295ULL, 4294967295.0, true},
        {"int64 5e9", Variant(5000000000LL), 705032704, 705032704u, 5000000000LL, 5000000000ULL, 5e9, true},
        {"uint64 max", Variant(18446744073709551615ULL), -1, 4294967295u, -1, 18446744073709551615ULL,
         18446744073709551615.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.getInt(), c.i);
        EXPECT_EQ(c.value.getInt64(), c.i64);
        EXPECT_DOUBLE_EQ(c.value.getDouble(), c.d);
        EXPECT_FLOAT_EQ(c.value.getFloat(), static_cast<float>(c.d));
        EXPECT_EQ(c.value.getBool(), c.b);
        // C++ does not define converting -2.9 to an unsigned type, so the unsigned columns of the
        // negative double rows are not compared.
        if (c.d >= 0 || c.value.isInteger()) { // negative floating values asked as unsigned are not defined
            EXPECT_EQ(c.value.getUInt(), c.u);
            EXPECT_EQ(c.value.getUInt64(), c.u64);
        }
    }
    // A double is rounded to the nearest float.
    EXPECT_EQ(Variant(0.1).getFloat(), 0.1f);
}

TEST(VariantTest, Equality) {
    struct Case {
        const char* name;
        Variant a;
        Variant b;
        bool equal;
    };
    // Floats, also inside vectors, are equal within a small tolerance, while doubles 1e-12 apart
    // already differ. Values of different kinds are unequal even when the numbers match, as with 1
    // and 1u. Null does not equal null, so test for it with isNull.
    const Case cases[] = {
        {"float within 1e-6", Variant(1.0f), Variant(1.0000005f), true},
        {"float beyond", Variant(1.0f), Variant(1.00001f), false},
        {"double 1e-12 apart", Variant(1.0), Variant(1.0 + 1e-12), false},
        {"double same", Variant(1.0), Variant(1.0), true},
        {"int vs uint", Variant(1), Variant(1u), false},
        {"int vs float", Variant(1), Variant(1.0f), false},
        {"null vs null", Variant(), Variant(), false},
        {"bool", Variant(true), Variant(true), true},
        {"bool differs", Variant(true), Variant(false), false},
        {"int64", Variant(5000000000LL), Variant(5000000000LL), true},
        {"cstring vs string", Variant("text"), Variant(std::string("text")), true},
        {"strings differ", Variant("text"), Variant("Text"), false},
        {"vec2", Variant(Vec2(1, 2)), Variant(Vec2(1, 2.0000005f)), true},
        {"vec2 differs", Variant(Vec2(1, 2)), Variant(Vec2(1, 3)), false},
        {"vec3", Variant(Vec3(1, 2, 3)), Variant(Vec3(1, 2, 3)), true},
        {"vec4 vs quaternion", Variant(Vec4(0, 0, 0, 1)), Variant(Quaternion()), false},
        {"color", Variant(Color(0.1f, 0.2f, 0.3f, 1.0f)), Variant(Color(0.1f, 0.2f, 0.3f, 1.0f)), true},
        {"color differs", Variant(Color(0.1f, 0.2f, 0.3f, 1.0f)), Variant(Color(0.1f, 0.2f, 0.3f, 0.5f)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Inequality is the exact opposite of equality, so two null values compare as different.
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(VariantTest, MathValuesRoundTrip) {
    // Six different numbers, so that two fields swapped on the way in or out would be seen.
    const Affine affine(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f);
    const Variant v(affine);
    const Affine back = v.getAffine();
    EXPECT_EQ(back.a, affine.a);
    EXPECT_EQ(back.b, affine.b);
    EXPECT_EQ(back.tx, affine.tx);
    EXPECT_EQ(back.c, affine.c);
    EXPECT_EQ(back.d, affine.d);
    EXPECT_EQ(back.ty, affine.ty);

    const Color color(0.25f, 0.5f, 0.75f, 1.0f);
    // The third of four different components, which shows that the order of the channels is kept.
    EXPECT_EQ(Variant(color).getColor().b(), 0.75f);
    const Vec4 vec4(1, 2, 3, 4);
    EXPECT_EQ(Variant(vec4).getVec4().w, 4.0f);
    const Vec3 vec3(1, 2, 3);
    EXPECT_EQ(Variant(vec3).getVec3().z, 3.0f);
}

TEST(VariantTest, CopyAndAssignReplaceKind) {
    Variant text("hello");
    Variant copy(text);
    EXPECT_EQ(copy.getString(), "hello");
    // Turns a string value into a vector, so the kind has to change along with the content.
    copy = Variant(Vec2(3.0f, 4.0f));
    EXPECT_TRUE(copy.isVec2());
    EXPECT_EQ(copy.getVec2().x, 3.0f);
    EXPECT_EQ(copy.getVec2().y, 4.0f);
    // The copy was reassigned, yet the source keeps its text: the two share no state.
    EXPECT_EQ(text.getString(), "hello");
    copy = copy; // self-assignment keeps the value
    EXPECT_EQ(copy.getVec2().y, 4.0f);
}

TEST(VariantTest, NullTextIsEmptyString) {
    // Held in a typed variable so that the overload for C strings is chosen.
    const char* none = nullptr;
    const Variant v(none);
    EXPECT_TRUE(v.isString());
    EXPECT_EQ(v.getString(), "");
}

// A getter on the wrong kind reports the broken precondition and returns a
// default; the process goes on.
TEST(VariantTest, WrongKindGetterReportsAndReturnsDefault) {
    // One misuse: the call, plus the function name and the condition text that its report must
    // contain.
    struct Case {
        const char* name;
        std::function<bool()> call; // true when the default came back
        const char* function;
        const char* condition;
    };
    const Variant number(42);
    const Variant text("7");
    // The reported function is the one whose check failed, not always the one called: getBool on a
    // null value is reported from getInt. Reading "7" as an int gives 0, because text is not
    // parsed.
    const Case cases[] = {
        {"string of number", [&] { return number.getString().empty(); }, "getString", "mType & kVariantString"},
        {"int of string", [&] { return text.getInt() == 0; }, "getInt", "isNumber()"},
        {"bool of null", [&] { return !Variant().getBool(); }, "getInt", "isNumber()"},
        {"double of vec2", [&] { return Variant(Vec2(1, 2)).getDouble() == 0.0; }, "getDouble", "isNumber()"},
        {"vec2 of number", [&] { return number.getVec2() == Vec2(); }, "getVec2", "mType & kVariantVec2"},
        {"vec3 of vec2", [&] { return Variant(Vec2(1, 2)).getVec3() == Vec3(); }, "getVec3", "mType & kVariantVec3"},
        {"vec4 of number", [&] { return number.getVec4() == Vec4(); }, "getVec4", "mType & kVariantVec4"},
        {"quaternion of vec4", [&] { return Variant(Vec4()).getQuaternion() == Quaternion(); }, "getQuaternion",
         "mType & kVariantQuaternion"},
        {"color of string", [&] { return text.getColor() == Color(); }, "getColor", "mType & kVariantColor"},
        {"affine of number", [&] { return number.getAffine() == Affine(); }, "getAffine", "mType & kVariantAffine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing starts right before the call and is collected right after it, so the text
        // holds the report of this row alone.
        testing::internal::CaptureStderr();
        const bool gotDefault = c.call();
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(gotDefault);
        EXPECT_NE(out.find("[ERROR]"), std::string::npos) << out;
        // The condition is looked for in parentheses, as the report prints it.
        EXPECT_NE(out.find(std::string("(") + c.condition + ")"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("function ") + c.function), std::string::npos) << out;
        EXPECT_NE(out.find("Variant.cpp"), std::string::npos) << out;
    }
}

TEST(VariantTest, BrokenPreconditionIsReportedEvenWhenLoggingIsOff) {
    // Level 0 turns ordinary logging off, and the report still has to appear.
    setLoggerLevel(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Variant("x").getInt64(), 0);
    const std::string out = testing::internal::GetCapturedStderr();
    // The level is shared by the whole process, so it is set back to 1 before the result is
    // judged.
    setLoggerLevel(1);
    EXPECT_NE(out.find("isNumber()"), std::string::npos) << out;
}

} // namespace
