/*
 * Pins the stored text form of a variant, an object with a numeric type and a value, in both
 * directions. Writing is compared character by character, since saved text depends on it. Reading
 * is tested for what it accepts, which kind results, and that a rejected text leaves the variant
 * holding its former value. A value does not always come back as the kind it was written from,
 * because integers widen and doubles narrow.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "edit/values/QZJWVariant.h"

using namespace QZEdit;

TEST(QZJWVariantTest, WritesEachKind) {
    struct Case {
        QZJWVariant value;
        const char* json;
    };
    // The type numbers are single bits and part of the stored format. An unsigned 64-bit value is
    // written as signed, so the largest one appears as -1.
    const Case cases[] = {
        {QZJWVariant(), R"({"type":0,"value":null})"},
        {QZJWVariant(true), R"({"type":1,"value":true})"},
        {QZJWVariant(2.5f), R"({"type":2,"value":2.5})"},
        {QZJWVariant(int32_t(7)), R"({"type":8,"value":7})"},
        {QZJWVariant(uint64_t(~0ull)), R"({"type":64,"value":-1})"},
        {QZJWVariant("a\"b"), R"({"type":128,"value":"a\"b"})"},
        {QZJWVariant(QZJWVec2{1, 2}), R"({"type":256,"value":[1.0,2.0]})"},
        {QZJWVariant(QZJWColor{1, 0, 0, 1}), R"({"type":4096,"value":[1.0,0.0,0.0,1.0]})"},
        {QZJWVariant(QZJWAffine{1, 2, 3, 4, 5, 6}), R"({"type":8192,"value":[1.0,2.0,3.0,4.0,5.0,6.0]})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.toJsonString(), c.json);
    }
}

TEST(QZJWVariantTest, ReadsByTypeBitsAndKeepsItsValueOnAnythingElse) {
    QZJWVariant v(int32_t(7));
    // A 32-bit integer is written with type 8 and read back as a 64-bit one, so isInt64 holds
    // after the round trip.
    v.setFromJsonString(QZJWVariant(int32_t(7)).toJsonString());
    EXPECT_TRUE(v.isInt64());
    EXPECT_EQ(v.getInt64(), 7);

    // A double likewise returns as a float, with float precision only.
    v.setFromJsonString(QZJWVariant(0.1).toJsonString());
    EXPECT_TRUE(v.isFloat());
    EXPECT_FLOAT_EQ(v.getFloat(), 0.1f);

    // Surplus array elements are ignored: the first two of three make the vector.
    v.setFromJsonString(R"({"type":256,"value":[1,2,3]})");
    ASSERT_TRUE(v.isVec2());
    EXPECT_FLOAT_EQ(v.getVec2().x, 1.0f);
    EXPECT_FLOAT_EQ(v.getVec2().y, 2.0f);

    v.setFromJsonString(R"({"type":4096,"value":[1,0,0,1]})");
    ASSERT_TRUE(v.isColor());
    EXPECT_FLOAT_EQ(v.getColor().r, 1.0f);
    EXPECT_FLOAT_EQ(v.getColor().a, 1.0f);

    // The variant is not reset between the bad texts, so a single partial write, such as a changed
    // type with the old value kept, would show in the comparison.
    const QZJWVariant red = v;
    for (const char* bad : {R"({"type":512,"value":[1,2]})", R"({"type":8,"value":"x"})", "not json", "[1,2]",
                            R"({"type":"8","value":1})", R"({"type":256,"value":[1,"a"]})", R"({"type":8})",
                            R"({"type":2,"value":[1]})", ""}) {
        v.setFromJsonString(bad);
        EXPECT_EQ(v, red) << bad;
    }
}

TEST(QZJWVariantTest, AffineKeepsThePublicOrderAndCopiesAreDeep) {
    const QZJWAffine m{1, 2, 3, 4, 5, 6};
    const QZJWVariant v(m);
    const QZJWAffine back = v.getAffine();
    EXPECT_EQ(back.a, 1.0f);
    EXPECT_EQ(back.b, 2.0f);
    EXPECT_EQ(back.c, 3.0f);
    EXPECT_EQ(back.d, 4.0f);
    EXPECT_EQ(back.tx, 5.0f);
    EXPECT_EQ(back.ty, 6.0f);

    QZJWVariant copy(v);
    EXPECT_EQ(copy, v);
    // Assigning to the copy replaces only its own value; the matrix in the original must survive.
    copy = QZJWVariant(3.0f);
    EXPECT_NE(copy, v);
    EXPECT_TRUE(v.isAffine());
    EXPECT_EQ(QZJWVariant(1.5f), QZJWVariant(1.5f));
}

// Stored values are read in one pass without a document; what they give must
// be what a document of the same text gives: the first member of each name,
// numbers by the kind a document reader gives them, nothing for bad text.
TEST(QZJWVariantTest, ReadsStoredTextAsADocumentWould) {
    // Both texts nest arrays in a member the reader has no use for. A depth of 500 is accepted,
    // while 600 rejects the whole text, even though type and value came before it and were already
    // readable.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const std::string nested = std::string(500, '[') + std::string(500, ']');
    // No accepted case below expects a colour, so a text that should be refused but was read
    // cannot pass by coincidence.
    const QZJWVariant unchanged(QZJWColor{1, 0, 0, 1});
    struct Case {
        std::string text;
        QZJWVariant expected;
    };
    // For types 8 and 16 the number itself decides the kind: 9223372036854775807 stays an integer,
    // one more no longer fits 64 bits and becomes a float, and 2.5 is a float too. Type 4 gives a
    // float even for a whole number. A type above the signed 32-bit range, such as 2147483648, is
    // refused, as is 1e400, which overflows a double. Text after the closing brace also voids a
    // complete object.
    const Case cases[] = {
        {R"({"value":[1,2],"type":256,"type":8})", QZJWVariant(QZJWVec2{1, 2})},
        {R"({"type":256,"value":[1,2],"value":5})", QZJWVariant(QZJWVec2{1, 2})},
        {R"({"type":8,"value":5,"value":[1,2]})", QZJWVariant(int64_t(5))},
        {" { \"type\" : 8 ,\n \"value\" : -3 } ", QZJWVariant(int64_t(-3))},
        {R"({"type":8,"value":9223372036854775807})", QZJWVariant(int64_t(INT64_MAX))},
        {R"({"type":8,"value":-2147483649})", QZJWVariant(int64_t(-2147483649LL))},
        {R"({"type":8,"value":9223372036854775808})", QZJWVariant(9223372036854775808.0f)},
        {R"({"type":8,"value":2.5})", QZJWVariant(2.5f)},
        {R"({"type":16,"value":3000000000})", QZJWVariant(int64_t(3000000000LL))},
        {R"({"type":4,"value":3000000000})", QZJWVariant(3000000000.0f)},
        {R"({"type":128,"value":"a\"b"})", QZJWVariant("a\"b")},
        {R"({"type":1,"value":true})", QZJWVariant(true)},
        {R"({"type":8192,"value":[1,2,3,4,5,6,7]})", QZJWVariant(QZJWAffine{1, 2, 3, 4, 5, 6})},
        {R"({"type":1024,"value":[0.25,0.5,0.75,1]})", QZJWVariant(QZJWVec4{0.25f, 0.5f, 0.75f, 1})},
        {R"({"type":256,"value":[1,2],"x":[[{"type":8}]]})", QZJWVariant(QZJWVec2{1, 2})},
        {R"({"type":8,"value":1,"d":)" + nested + "}", QZJWVariant(int64_t(1))},
        // Whole numbers written as floats are those integers.
        {R"({"type":8.0,"value":1})", QZJWVariant(int64_t(1))},
        {R"({"type":8,"value":-7.0})", QZJWVariant(int64_t(-7))},
        // Left as they were.
        {R"({"type":8,"value":1,"d":)" + deep + "}", unchanged},
        {R"({"type":4294967295,"value":1})", unchanged},
        {R"({"type":2147483648,"value":1})", unchanged},
        {R"({"type":8.5,"value":1})", unchanged},
        {R"({"type":true,"value":1})", unchanged},
        {R"({"type":[8],"value":1})", unchanged},
        {R"({"type":256,"value":[1,[2],3]})", unchanged},
        {R"({"type":256,"value":[1,null]})", unchanged},
        {R"({"type":256,"value":{"x":1,"y":2}})", unchanged},
        {R"({"type":2,"value":null})", unchanged},
        {R"({"type":2,"value":1e400})", unchanged},
        {R"({"type":8,"value":1} x)", unchanged},
        {R"({"type":8,"value":1)", unchanged},
        {R"({"type":8,"Value":1})", unchanged},
        {"[{\"type\":8,\"value\":1}]", unchanged},
        {"8", unchanged},
    };
    for (const Case& c : cases) {
        QZJWVariant v = unchanged;
        v.setFromJsonString(c.text);
        // The deeply nested texts run to over a thousand characters, so the failure message shows
        // just the start.
        EXPECT_EQ(v, c.expected) << c.text.substr(0, 80);
    }
}
