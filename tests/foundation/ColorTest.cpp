/*
 * Covers a four-float colour: parsing from hex text and packed integers, formatting back to text,
 * arithmetic, blending and the nil state. Components are stored as given, so values outside 0 to 1
 * are legal and only formatting limits them. A negative component marks a colour as nil, which
 * changes how equality works. In text and packed form alpha comes before red.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "foundation/Color.h"

using Orvane::Core::Color;

namespace {

// Compares the components one by one because the equality operator treats two nil colours as equal
// whatever they hold.
void expectColor(const Color& c, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(c.r(), r);
    EXPECT_FLOAT_EQ(c.g(), g);
    EXPECT_FLOAT_EQ(c.b(), b);
    EXPECT_FLOAT_EQ(c.a(), a);
}

TEST(ColorTest, Construction) {
    static_assert(sizeof(Color) == 4 * sizeof(float), "Color holds four floats");
    static_assert(std::is_trivially_copyable<Color>::value, "Color is copied as plain bytes");
    expectColor(Color(), 1, 1, 1, 1);
    // Neither 1.5 nor -1 is clamped on construction.
    expectColor(Color(0.1f, 0.2f, 1.5f, -1), 0.1f, 0.2f, 1.5f, -1);
    Color c;
    c.set(0, 0.5f, 1, 0.25f);
    expectColor(c, 0, 0.5f, 1, 0.25f);
}

struct ParseCase {
    const char* text;
    float r, g, b, a;
};

class ColorParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ColorParseTest, Parses) {
    const ParseCase& c = GetParam();
    Color color{std::string(c.text)};
    expectColor(color, c.r, c.g, c.b, c.a);
    // Text that cannot be parsed gives opaque white, not nil, so isNil cannot be used to detect a
    // parse failure.
    EXPECT_FALSE(color.isNil());
}

// The length picks the layout before the digits are read. In #FF00ZZ the six-digit form applies
// but reading stops after FF00, a value of 0x00FF00, hence green. #0x1234 stops at the x and gives
// black. If the first character is no hex digit, as with a sign or a space, the result is white. A
// short digit is divided by 15, so 9 gives the same 0.6 as 99 in the long form.
INSTANTIATE_TEST_SUITE_P(
    Hex, ColorParseTest,
    ::testing::Values(
        // Three digits: RGB.
        ParseCase{"#FFF", 1, 1, 1, 1}, ParseCase{"#F00", 1, 0, 0, 1}, ParseCase{"#09f", 0, 9 / 15.0f, 1, 1},
        // Four digits: ARGB, alpha first.
        ParseCase{"#8000", 0, 0, 0, 8 / 15.0f}, ParseCase{"#0F00", 1, 0, 0, 0},
        // Six digits: RRGGBB.
        ParseCase{"#FF0000", 1, 0, 0, 1}, ParseCase{"#ff0000", 1, 0, 0, 1},
        ParseCase{"#12aB7f", 0x12 / 255.0f, 0xab / 255.0f, 0x7f / 255.0f, 1},
        // Eight digits: AARRGGBB.
        ParseCase{"#80FF0000", 1, 0, 0, 128 / 255.0f}, ParseCase{"#00000000", 0, 0, 0, 0},
        ParseCase{"#FF336699", 0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1},
        // Length counts characters, not digits read: reading stops at the first non-digit.
        ParseCase{"#FF00ZZ", 0, 1, 0, 1}, ParseCase{"#0x1234", 0, 0, 0, 1},
        // Anything else is opaque white.
        ParseCase{"FF0000", 1, 1, 1, 1}, ParseCase{"a#FF0000", 1, 1, 1, 1}, ParseCase{"#FF000", 1, 1, 1, 1},
        ParseCase{"#FF00000", 1, 1, 1, 1}, ParseCase{"", 1, 1, 1, 1}, ParseCase{"#", 1, 1, 1, 1},
        ParseCase{"#12", 1, 1, 1, 1}, ParseCase{"#123456789", 1, 1, 1, 1},
        ParseCase{"#FFFFFFFFFFFFFFFFFFFF", 1, 1, 1, 1}, ParseCase{"#GGGGGG", 1, 1, 1, 1},
        ParseCase{"# 00000", 1, 1, 1, 1}, ParseCase{"#-000", 1, 1, 1, 1}, ParseCase{"#+0000000", 1, 1, 1, 1}));

TEST(ColorTest, PackedArgb) {
    expectColor(Color(0x80FF0000u), 1, 0, 0, 128 / 255.0f);
    // Zero is transparent black and an ordinary colour; only negative components make nil.
    Color zero(0u);
    expectColor(zero, 0, 0, 0, 0);
    EXPECT_FALSE(zero.isNil());
    expectColor(Color(0xFF336699u), 0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1);
}

TEST(ColorTest, Formatting) {
    struct Case {
        Color color;
        const char* withAlpha;
        const char* withoutAlpha;
    } cases[] = {
        {Color(1, 0, 0, 1), "#FFFF0000", "#FF0000"},
        {Color(0.5f, 0.5f, 0.5f, 1), "#FF7F7F7F", "#7F7F7F"},
        {Color(0, 0, 0, 0), "#00000000", "#000000"},
        {Color(0.2f, 0.4f, 0.6f, 0.5f), "#7F336699", "#336699"},
        {Color(-1, 0, 0, -0.5f), "#00000000", "#000000"}, // negatives give 00
        {Color(2, 1, 0, 1.5f), "#FFFFFF00", "#FFFF00"},   // above 1 stays two digits
    };
    // Channels are cut off, not rounded: 0.5 * 255 = 127.5 prints as 7F. The limits keep each
    // channel at two digits, so the length stays fixed.
    for (const Case& c : cases) {
        EXPECT_EQ(c.color.toHexString(true), c.withAlpha);
        EXPECT_EQ(c.color.toHexString(false), c.withoutAlpha);
    }
    // Text round trip.
    Color parsed{std::string("#80336699")};
    // Because formatting cuts off, a parsed channel that fell just below 51 would print as 32
    // instead of 33.
    EXPECT_EQ(parsed.toHexString(true), "#80336699");
}

TEST(ColorTest, NilAndEquality) {
    Color nil;
    nil.setNil();
    expectColor(nil, -1, -1, -1, -1);
    EXPECT_TRUE(nil.isNil());
    // One negative component is enough, here only the alpha.
    EXPECT_TRUE(Color(0, 0, 0, -0.5f).isNil());
    EXPECT_TRUE(Color(0, 0, 0, -0.5f) == nil);
    // Both sides are nil, one through red and the other through green, so they are equal although
    // no sign pattern matches.
    EXPECT_TRUE(Color(-3, 1, 1, 1).equal(Color(1, -2, 1, 1)));
    // A nil colour never equals one that is not nil.
    EXPECT_FALSE(Color(-1, 0, 0, 1) == Color(1, 0, 0, 1));
    EXPECT_TRUE(Color(1, 0, 0, 1) == Color(1, 1e-6f, 0, 1));
    // The tolerance lies between 1e-6, which still counts as equal, and 3e-6, which does not.
    EXPECT_TRUE(Color(1, 0, 0, 1) != Color(1, 3e-6f, 0, 1));
}

TEST(ColorTest, OperatorsIncludeAlpha) {
    Color a(0.2f, 0.4f, 0.6f, 0.8f);
    Color b(0.1f, 0.1f, 0.1f, 0.5f);
    // The alpha of 0.8 + 0.5 = 1.3 is kept, so sums are not limited to 1.
    expectColor(a + b, 0.3f, 0.5f, 0.7f, 1.3f);
    expectColor(a - b, 0.1f, 0.3f, 0.5f, 0.3f);
    expectColor(a * b, 0.02f, 0.04f, 0.06f, 0.4f);
    expectColor(Color(1, 1, 1, 1) * 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
}

TEST(ColorTest, LerpClampsT) {
    Color black(0, 0, 0, 0.5f);
    Color white(1, 1, 1, 1);
    EXPECT_TRUE(Color::lerp(black, white, 1.5f) == white);
    EXPECT_TRUE(Color::lerp(black, white, -1) == black);
    // Alpha is blended like the others: 0.5 + 0.25 * (1 - 0.5) = 0.625.
    expectColor(Color::lerp(black, white, 0.25f), 0.25f, 0.25f, 0.25f, 0.625f);
}

} // namespace
