/*
 * Checks the integer vector, where the risky parts are division, remainder and conversion from
 * float. Equality is exact here, so results are compared without tolerance. The last two tests
 * cover the free helpers for interpolation and cyclic difference, which work on plain numbers.
 */
#include <gtest/gtest.h>

#include <climits>
#include <type_traits>

#include "foundation/MathUtils.h"
#include "foundation/Vec2i.h"

using Orvane::Core::Vec2;
using Orvane::Core::Vec2i;

namespace {

TEST(Vec2iTest, ExactComparison) {
    static_assert(sizeof(Vec2i) == 2 * sizeof(int), "Vec2i holds exactly two ints");
    static_assert(std::is_trivially_copyable<Vec2i>::value, "Vec2i is copied as plain bytes");
    EXPECT_TRUE(Vec2i(1, 2) == Vec2i(1, 2));
    EXPECT_TRUE(Vec2i(1, 2) != Vec2i(1, 3));
    EXPECT_TRUE(Vec2i().isZero());
    EXPECT_FALSE(Vec2i(0, 1).isZero());
}

TEST(Vec2iTest, DivisionTruncatesAndZeroDivisorGivesZero) {
    EXPECT_EQ(Vec2i(7, -7) / 2, Vec2i(3, -3));
    // A zero divisor affects its own component alone: x becomes 0 while y is still divided.
    EXPECT_EQ(Vec2i(7, -7) / Vec2i(0, 1), Vec2i(0, -7));
    EXPECT_EQ(Vec2i(7, -7) / 0, Vec2i(0, 0));
    Vec2i v(9, 9);
    v /= Vec2i(2, 0);
    EXPECT_EQ(v, Vec2i(4, 0));
    Vec2i w(9, -9);
    w.divide(4);
    EXPECT_EQ(w, Vec2i(2, -2));
    // The smallest int divided by −1 must not trap.
    EXPECT_EQ(Vec2i(INT_MIN, 6) / -1, Vec2i(INT_MIN, -6));
}

TEST(Vec2iTest, ModuloKeepsDividendForZeroDivisor) {
    EXPECT_EQ(Vec2i(7, -7) % Vec2i(0, 3), Vec2i(7, -1));
    EXPECT_EQ(Vec2i(-7, 7).modulo(Vec2i(3, -3)), Vec2i(-1, 1));
    // The quotient of INT_MIN and -1 does not fit in an int, which makes the plain % undefined in
    // C++, so this case needs separate handling.
    EXPECT_EQ(Vec2i(INT_MIN, 5) % Vec2i(-1, -1), Vec2i(0, 0));
}

TEST(Vec2iTest, FloatScaleTruncates) {
    EXPECT_EQ(Vec2i(3, 4) * 0.5f, Vec2i(1, 2));
    // -1.5 becomes -1: rounding goes toward zero, not down.
    EXPECT_EQ(Vec2i(-3, 5) * 0.5f, Vec2i(-1, 2));
    Vec2i v(10, -10);
    v *= 0.33f;
    EXPECT_EQ(v, Vec2i(3, -3));
}

TEST(Vec2iTest, IntegerArithmeticAndLengths) {
    Vec2i v(1, 2);
    v += Vec2i(1, 1);
    v += 1;
    v -= Vec2i(0, 1);
    v -= 1;
    v *= Vec2i(3, 2);
    // Step by step: (2, 3), (3, 4), (3, 3), (2, 2), then (6, 4).
    EXPECT_EQ(v, Vec2i(6, 4));
    EXPECT_EQ(Vec2i(1, 2) + 3, Vec2i(4, 5));
    EXPECT_EQ(Vec2i(1, 2) - Vec2i(3, 3), Vec2i(-2, -1));
    EXPECT_EQ(Vec2i(1, 2) * Vec2i(3, 4), Vec2i(3, 8));
    v.set(0, 0);
    v.add(2);
    v.mult(3);
    v.sub(Vec2i(1, 2));
    EXPECT_EQ(v, Vec2i(5, 4));
    EXPECT_EQ(Vec2i(3, 4).lengthSquare(), 25);
    EXPECT_FLOAT_EQ(Vec2i(3, 4).length(), 5.0f);
    EXPECT_FLOAT_EQ(Vec2i(4, 6).distance(Vec2i(1, 2)), 5.0f);
    EXPECT_EQ(Vec2i(3, -4).toVec2(), Vec2(3, -4));
    const int data[] = {5, 6, 7};
    v.fromArray(nullptr, 0);
    EXPECT_EQ(v, Vec2i(5, 4));
    v.fromArray(data, 1);
    EXPECT_EQ(v, Vec2i(6, 7));
}

TEST(Vec2iTest, LerpHelpers) {
    using Orvane::Core::Lerp;
    // The integer result drops the fraction: 9.9 gives 9, and below -9.9 gives -9.
    EXPECT_EQ(Lerp(0, 10, 0.99f), 9);
    EXPECT_EQ(Lerp(0, -10, 0.99f), -9);
    EXPECT_FLOAT_EQ(Lerp(2.0f, 4.0f, 0.5f), 3.0f);
    EXPECT_FLOAT_EQ(Lerp(2.0f, 4.0f, 1.5f), 5.0f);
}

TEST(Vec2iTest, CyclicDifferenceWrapsOnce) {
    using Orvane::Core::cyclicDifference;
    // A difference beyond half a period is shifted by one period: 350 - 10 = 340 becomes -20.
    // Exactly half stays as it is, on both sides. One shift is the limit, so 900 ends at 540, and
    // a zero period leaves the plain difference.
    struct Case {
        float a, b, period, expected;
    } cases[] = {
        {350, 10, 360, -20}, {10, 350, 360, 20}, {180, 0, 360, 180},
        {-180, 0, 360, -180}, {900, 0, 360, 540}, {5, 3, 0, 2},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(cyclicDifference(c.a, c.b, c.period), c.expected) << c.a << " " << c.b;
    }
}

} // namespace
