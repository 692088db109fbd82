/*
 * Checks the two-float vector type from its memory layout up to segment intersection. The tests
 * are independent: they build small vectors with results that can be worked out by hand and
 * compare them through EXPECT_EQ, which goes through the type's own tolerant equality, so tiny
 * rounding differences pass. Where exact bytes matter, sameBits is used instead. Segment
 * intersection is table driven: IntersectCase rows feed a parameterised test that checks the
 * result code, the point and the two line parameters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>

#include "foundation/Vec2.h"

using Orvane::Core::Vec2;

namespace {

// Compares raw bytes, because operator== accepts differences around 1e-6 and would hide small
// rounding drift. It relies on the struct having no padding, which the size assertion in the
// layout test guarantees.
bool sameBits(const Vec2& a, const Vec2& b) {
    return std::memcmp(&a, &b, sizeof(Vec2)) == 0;
}

TEST(Vec2Test, LayoutIsTwoFloats) {
    static_assert(sizeof(Vec2) == 2 * sizeof(float), "Vec2 holds exactly two floats");
    static_assert(std::is_trivially_copyable<Vec2>::value, "Vec2 is copied as plain bytes");
    Vec2 v;
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
}

TEST(Vec2Test, EqualityUsesPerComponentTolerance) {
    // A gap of 1e-6f is still equal while 2e-6f is not, so the default limit lies between them.
    EXPECT_TRUE(Vec2(0, 0) == Vec2(1e-6f, 0));
    EXPECT_FALSE(Vec2(0, 0) == Vec2(2e-6f, 0));
    EXPECT_TRUE(Vec2(0, 0) != Vec2(0, 2e-6f));
    // Both components differ by exactly 0.5, so the bound is inclusive and per component; the
    // straight-line distance, about 0.707, would exceed it.
    EXPECT_TRUE(Vec2(1, 1).equal(Vec2(1.5f, 0.5f), 0.5f));
    // equalWithTolerance is Euclidean and strict.
    EXPECT_FALSE(Vec2::equalWithTolerance(Vec2(0, 0), Vec2(0.5f, 0), 0.5f));
    // The distance here is about 0.424. In the next check it is about 0.566, which fails although
    // both components differ by less than 0.5.
    EXPECT_TRUE(Vec2::equalWithTolerance(0, 0, 0.3f, 0.3f, 0.5f));
    EXPECT_FALSE(Vec2::equalWithTolerance(0, 0, 0.4f, 0.4f, 0.5f));
}

TEST(Vec2Test, NegligibleAndDuplicateBoundsAreStrict) {
    EXPECT_TRUE(Vec2::negligible(9e-7f));
    EXPECT_FALSE(Vec2::negligible(1e-6f));
    // The magnitude is what counts; a plain "less than" would accept this negative value.
    EXPECT_FALSE(Vec2::negligible(-1e-6f));
    EXPECT_TRUE(Vec2(5e-7f, -5e-7f).negligible());
    // One component above the limit is enough to make the vector non-negligible.
    EXPECT_TRUE(Vec2(5e-7f, 1.0f).nonNegligible());
    EXPECT_FALSE(Vec2::isDuplicate(Vec2(0, 0), Vec2(0.25f, 0)));
    // The bound of 0.25 applies per component: the distance here is about 0.353, yet the points
    // are duplicates.
    EXPECT_TRUE(Vec2::isDuplicate(Vec2(0, 0), Vec2(0.2499f, 0.2499f)));
    EXPECT_TRUE(Vec2(0, 0).isZero());
    // Unlike negligible, isZero has no tolerance.
    EXPECT_FALSE(Vec2(1e-30f, 0).isZero());
}

TEST(Vec2Test, CollinearAndOrthogonal) {
    // Collinear means a zero cross product: 1*(-4) - 2*(-2) = 0. The next pair gives 1*3 - 2*2 =
    // -1.
    EXPECT_TRUE(Vec2(1, 2).isCollinear(Vec2(-2, -4)));
    EXPECT_FALSE(Vec2(1, 2).isCollinear(Vec2(2, 3)));
    // Orthogonal means a zero dot product: 1*(-2) + 2*1 = 0.
    EXPECT_TRUE(Vec2(1, 2).isOrthogonal(Vec2(-2, 1)));
    EXPECT_FALSE(Vec2(1, 2).isOrthogonal(Vec2(1, 1)));
}

TEST(Vec2Test, ArithmeticIsComponentWise) {
    Vec2 a(6, 8);
    Vec2 b(2, 4);
    EXPECT_EQ(a + b, Vec2(8, 12));
    EXPECT_EQ(a - b, Vec2(4, 4));
    EXPECT_EQ(a * b, Vec2(12, 32));
    EXPECT_EQ(a / b, Vec2(3, 2));
    EXPECT_EQ(a + 1.0f, Vec2(7, 9));
    EXPECT_EQ(a / 2.0f, Vec2(3, 4));
    Vec2 c = a;
    c += b;
    c -= 1.0f;
    c *= Vec2(2, 0.5f);
    c /= 2.0f;
    // Step by step: (8, 12), (7, 11), (14, 5.5), then (7, 2.75).
    EXPECT_EQ(c, Vec2(7, 2.75f));
    c.add(1.0f);
    c.sub(Vec2(1, 1));
    c.mult(2.0f);
    c.divide(Vec2(7, 5.5f));
    EXPECT_EQ(c, Vec2(2, 1));
    // The remainder takes the sign of the dividend, as with fmod: -7 % 3 is -1, not 2.
    EXPECT_EQ(Vec2(7, -7) % Vec2(3, 3), Vec2(1, -1));
    EXPECT_EQ(Vec2(-7.5f, 7.5f).modulo(Vec2(2, -2)), Vec2(-1.5f, 1.5f));
    EXPECT_EQ(Vec2(1, -2).negate(), Vec2(-1, 2));
    // Division by a zero component follows IEEE.
    EXPECT_TRUE(std::isinf((Vec2(1, 1) / Vec2(0, 1)).x));
}

TEST(Vec2Test, ProductsAndLengths) {
    EXPECT_FLOAT_EQ(Vec2(1, 2).dot(Vec2(3, 4)), 11.0f);
    // Keeps the component products apart; their sum, 3 + 8, is the dot product 11 checked above.
    EXPECT_EQ(Vec2(1, 2).dotProduction(Vec2(3, 4)), Vec2(3, 8));
    EXPECT_FLOAT_EQ(Vec2(1, 2).cross(Vec2(3, 4)), -2.0f);
    EXPECT_FLOAT_EQ(Vec2::cross(1, 2, 3, 4), -2.0f);
    EXPECT_FLOAT_EQ(Vec2(3, 4).length(), 5.0f);
    EXPECT_FLOAT_EQ(Vec2(3, 4).lengthSquare(), 25.0f);
    EXPECT_FLOAT_EQ(Vec2(1, 1).distance(Vec2(4, 5)), 5.0f);
    EXPECT_FLOAT_EQ(Vec2::distanceSquared(Vec2(1, 1), Vec2(4, 5)), 25.0f);
}

TEST(Vec2Test, SetLengthAndNormalize) {
    Vec2 v(3, 4);
    v.setLength(10);
    EXPECT_EQ(v, Vec2(6, 8));
    // A zero vector has no direction, so normalize falls back to the x axis instead of dividing by
    // zero.
    Vec2 zero;
    zero.normalize();
    EXPECT_TRUE(sameBits(zero, Vec2(1, 0)));
    Vec2 z2;
    // The same fallback direction (1, 0) is scaled by the requested length, and a negative length
    // points it backwards.
    z2.setLength(-3);
    EXPECT_EQ(z2, Vec2(-3, 0));

    // The pointer overload returns the length it measured. Below a small threshold it leaves the
    // components alone, so callers must not assume a unit vector afterwards.
    float x = 1e-7f, y = 0.0f;
    EXPECT_FLOAT_EQ(Vec2::normalize(&x, &y), 1e-7f);
    EXPECT_EQ(x, 1e-7f);
    EXPECT_EQ(y, 0.0f);
    x = 3.0f;
    y = 4.0f;
    EXPECT_FLOAT_EQ(Vec2::normalize(&x, &y), 5.0f);
    EXPECT_FLOAT_EQ(x, 0.6f);
    EXPECT_FLOAT_EQ(y, 0.8f);
}

TEST(Vec2Test, ProjectionAndLineDistances) {
    // The dot product 8 over the squared target length 16 gives 0.5, and 0.5 * (4, 0) is (2, 0). A
    // zero target yields zero rather than NaN.
    EXPECT_EQ(Vec2(2, 3).project(Vec2(4, 0)), Vec2(2, 0));
    EXPECT_EQ(Vec2(2, 3).project(Vec2(0, 0)), Vec2(0, 0));
    // Unbounded line through (0,0)-(1,0): foot of (5, 3) is (5, 0).
    EXPECT_FLOAT_EQ(Vec2(5, 3).distanceToLine(Vec2(0, 0), Vec2(1, 0)), 3.0f);
    EXPECT_FLOAT_EQ(Vec2(5, 3).lineProjectionLength(Vec2(0, 0), Vec2(1, 0)), 5.0f);
    // The foot (-2, 0) lies before the start of the line, and the result is still positive: this
    // length carries no side information.
    EXPECT_FLOAT_EQ(Vec2(-2, 3).lineProjectionLength(Vec2(0, 0), Vec2(1, 0)), 2.0f);
}

TEST(Vec2Test, RotationInDegrees) {
    Vec2 v(1, 0);
    v.rotate(90);
    // The float cosine of 90 degrees is not exactly zero, so the expected value is computed the
    // same way instead of being written as 0.
    EXPECT_NEAR(v.x, std::cos(90.0f * 0.017453292f), 1e-7f);
    EXPECT_FLOAT_EQ(v.y, 1.0f);

    Vec2 odd(0.1f, 0.3f);
    Vec2 before = odd;
    odd.rotate(0);
    EXPECT_TRUE(sameBits(odd, before));
    // Moving to the pivot and back would round away low bits of 0.1f, since 0.1 - 5 + 5 is not
    // exact in float. A zero angle therefore has to leave the value untouched.
    odd.rotateAround(0, Vec2(5, 5));
    EXPECT_TRUE(sameBits(odd, before));
    EXPECT_TRUE(sameBits(odd.rotateRound(0, Vec2(5, 5)), before));

    Vec2 p(2, 1);
    // Relative to the pivot the point is (1, 0); a quarter turn makes it (0, 1), and adding the
    // pivot back gives (1, 2).
    p.rotateAround(90, Vec2(1, 1));
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 2.0f, 1e-6f);
    Vec2 q = Vec2(2, 1).rotateRound(180, Vec2(1, 1));
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, 1.0f, 1e-6f);
}

TEST(Vec2Test, Angles) {
    EXPECT_EQ(Vec2(0, 0).getAngle(), 0.0f);
    EXPECT_FLOAT_EQ(Vec2(0, 1).getAngle(), 90.0f);
    EXPECT_FLOAT_EQ(Vec2(-1, 0).getAngle(), 180.0f);
    EXPECT_FLOAT_EQ(Vec2(1, 0).angleBetween(Vec2(0, 1)), 90.0f);
    // The angle is signed: turning from +y to +x is clockwise with y up, hence negative.
    EXPECT_FLOAT_EQ(Vec2(0, 1).angleBetween(Vec2(1, 0)), -90.0f);
    Vec2 v(3, 4);
    // Changes the direction and keeps the length, which is 5.
    v.setAngle(180);
    EXPECT_NEAR(v.x, -5.0f, 1e-5f);
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(Vec2(2, 6).slope(), 3.0f);
}

// Zero counts as positive on both axes, so the origin is in quadrant 1, (-1, 0) in 2 and (0, -1)
// in 4.
TEST(Vec2Test, Quadrants) {
    struct Case {
        Vec2 v;
        int quadrant;
    } cases[] = {{{0, 0}, 1}, {{1, 1}, 1}, {{-1, 0}, 2}, {{-1, -1}, 3}, {{0, -1}, 4}, {{2, -3}, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.v.getQuadrant(), c.quadrant) << c.v.x << "," << c.v.y;
    }
}

TEST(Vec2Test, PerpendicularsAndSigns) {
    EXPECT_EQ(Vec2(1, 2).normal(), Vec2(-2, 1));
    EXPECT_EQ(Vec2(1, 2).perpindicularLeft(), Vec2(-2, 1));
    EXPECT_EQ(Vec2(1, 2).perpindicularRight(), Vec2(2, -1));
    Vec2 p(1, 2);
    p.prepen();
    EXPECT_EQ(p, Vec2(-2, 1));

    Vec2 s(3, -4);
    // Signs are imposed on the magnitudes, not multiplied in: -4 stays -4, where a product of
    // signs would give +4.
    s.followSigns(Vec2(-1, -1));
    EXPECT_EQ(s, Vec2(-3, -4));
    Vec2 t(3, 4);
    t.followSigns(Vec2(0, 5)); // 0 is not greater than 0
    EXPECT_EQ(t, Vec2(-3, 4));
}

TEST(Vec2Test, MinMaxClampInPlace) {
    Vec2 a(1, 5);
    // Despite the "get" in their names, getMin and getMax overwrite the vector they are called on.
    a.getMin(Vec2(3, 2));
    EXPECT_EQ(a, Vec2(1, 2));
    a.getMax(Vec2(3, 0));
    EXPECT_EQ(a, Vec2(3, 2));
    Vec2 c(-5, 50);
    c.clamp(Vec2(0, 0), Vec2(10, 10));
    EXPECT_EQ(c, Vec2(0, 10));
    // The lower bound wins when the bounds cross.
    Vec2 d(5, 5);
    d.clamp(Vec2(8, 8), Vec2(2, 2));
    EXPECT_EQ(d, Vec2(8, 8));
}

TEST(Vec2Test, LerpAndCoordinateConversions) {
    EXPECT_EQ(Vec2::lerp(Vec2(0, 0), Vec2(10, 20), 0.25f), Vec2(2.5f, 5));
    // The factor is not clamped, so 2 extrapolates to twice the distance.
    EXPECT_EQ(Vec2::lerp(Vec2(0, 0), Vec2(10, 20), 2.0f), Vec2(20, 40));
    Vec2 size(100, 50);
    // Centre coordinates have y pointing up, top-left ones have it pointing down: x = 10 + 100/2 =
    // 60 and y = 50/2 - 5 = 20.
    Vec2 tl = Vec2::centerToTopLefetPoint(Vec2(10, 5), size);
    EXPECT_EQ(tl, Vec2(60, 20));
    EXPECT_EQ(Vec2::topLeftToCenterPoint(tl, size), Vec2(10, 5));
}

TEST(Vec2Test, SignedAreaAndSides) {
    // The value is the cross product of the two edges, twice the triangle's area of 0.5. Its sign
    // is positive for counter-clockwise order with y up.
    EXPECT_FLOAT_EQ(Vec2::signedArea(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)), 1.0f);
    EXPECT_FLOAT_EQ(Vec2::signedArea(Vec2(0, 0), Vec2(0, 1), Vec2(1, 0)), -1.0f);
    // The first two points define a line, and the test asks whether the other two lie on different
    // sides: their signed areas are 1 and -1.
    EXPECT_TRUE(Vec2::intersecting(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), Vec2(0, -1)));
    EXPECT_FALSE(Vec2::intersecting(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), Vec2(2, 1)));
    // A point on the line counts as the non-positive side.
    EXPECT_TRUE(Vec2::intersecting(Vec2(0, 0), Vec2(1, 0), Vec2(5, 0), Vec2(0, 1)));
    EXPECT_FALSE(Vec2::intersecting(Vec2(0, 0), Vec2(1, 0), Vec2(5, 0), Vec2(0, -1)));
}

TEST(Vec2Test, OppositeQuadrant) {
    // Axis points need their own rows: (1, 0) and (-1, 1) count as opposite, while (0, 1) and (1,
    // 1) do not, nor do two zero vectors.
    struct Case {
        Vec2 a, b;
        bool expected;
    } cases[] = {
        {{1, 1}, {-1, -1}, true},  {{1, 0}, {-1, 0}, true},  {{0, 1}, {0, -1}, true},
        {{1, 1}, {-1, 1}, false},  {{1, 0}, {-1, 1}, true}, {{0, 0}, {0, 0}, false},
        {{1, -1}, {-1, 1}, true},  {{0, 1}, {1, 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vec2::oppositeQuadrant(c.a, c.b), c.expected)
            << "(" << c.a.x << "," << c.a.y << ") (" << c.b.x << "," << c.b.y << ")";
    }
}

TEST(Vec2Test, AnchorOutwardTurnsTowardB) {
    Vec2 a(-1, 0);
    // The point lies on the far side of the pivot from B, so it is mirrored through the pivot. The
    // return value tells whether it moved, which is why the repeated call gives false.
    EXPECT_TRUE(Vec2::anchorOutward(a, Vec2(1, 0), Vec2(0, 0), false));
    EXPECT_EQ(a, Vec2(1, 0));
    EXPECT_FALSE(Vec2::anchorOutward(a, Vec2(1, 0), Vec2(0, 0), false));
    EXPECT_EQ(a, Vec2(1, 0));
    // True here because the point is already on B's side; anchorInward then moves it to the far
    // side.
    EXPECT_TRUE(Vec2::anchorOutwardD(a, Vec2(1, 0), Vec2(0, 0)));
    EXPECT_TRUE(Vec2::anchorInward(a, Vec2(1, 0), Vec2(0, 0)));
    EXPECT_EQ(a, Vec2(-1, 0));
}

TEST(Vec2Test, FromArrayIgnoresNull) {
    const float data[] = {1, 2, 3, 4};
    Vec2 v(9, 9);
    v.fromArray(nullptr, 0);
    EXPECT_EQ(v, Vec2(9, 9));
    // The offset counts floats, not vectors, so offset 1 reads data[1] and data[2].
    v.fromArray(data, 1);
    EXPECT_EQ(v, Vec2(2, 3));
}

// One row holds segments a1-a2 and b1-b2 with the expected result. Codes: 0 parallel, 1 meeting
// within both, 2 on the same line, 3 outside the first, 4 outside the second, 5 outside both.
struct IntersectCase {
    const char* name;
    Vec2 a1, a2, b1, b2;
    int code;
    Vec2 out;
    bool paramsWritten;
    // Positions along the first and second segment, where 0 is the start and 1 the end. They are
    // compared just when paramsWritten is set.
    double ua, ub;
};

class Vec2IntersectTest : public ::testing::TestWithParam<IntersectCase> {};

TEST_P(Vec2IntersectTest, Code) {
    const IntersectCase& c = GetParam();
    Vec2 out(99, 99);
    // Sentinel values show whether the call wrote the parameters; codes 0 and 2 must leave them as
    // they are.
    double ua = -42.0, ub = -42.0;
    EXPECT_EQ(Vec2::intersect(c.a1, c.a2, c.b1, c.b2, out, &ua, &ub), c.code);
    EXPECT_NEAR(out.x, c.out.x, 1e-5f);
    EXPECT_NEAR(out.y, c.out.y, 1e-5f);
    if (c.paramsWritten) {
        EXPECT_NEAR(ua, c.ua, 1e-6);
        EXPECT_NEAR(ub, c.ub, 1e-6);
    } else {
        EXPECT_EQ(ua, -42.0);
        EXPECT_EQ(ub, -42.0);
    }
    // Null parameter pointers are allowed.
    Vec2 out2;
    EXPECT_EQ(Vec2::intersect(c.a1, c.a2, c.b1, c.b2, out2, nullptr, nullptr), c.code);
}

// In "outsideA" the lines meet at x = 3 on a segment ending at x = 2, so ua = 1.5. Ends are
// inclusive, as "endsTouch" gives code 1 with parameters 1 and 0. Both code 2 rows expect the
// midpoint of the first segment. The name field becomes the test name, so it must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Codes, Vec2IntersectTest,
    ::testing::Values(
        IntersectCase{"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, 0, {0, 0}, false, 0, 0},
        IntersectCase{"crossing", {0, 0}, {2, 0}, {1, -1}, {1, 1}, 1, {1, 0}, true, 0.5, 0.5},
        IntersectCase{"endsTouch", {0, 0}, {2, 0}, {2, 0}, {2, 2}, 1, {2, 0}, true, 1.0, 0.0},
        IntersectCase{"coincident", {0, 0}, {2, 2}, {0, 0}, {2, 2}, 2, {1, 1}, false, 0, 0},
        IntersectCase{"collinearOverlap", {0, 0}, {4, 0}, {2, 0}, {6, 0}, 2, {2, 0}, false, 0, 0},
        IntersectCase{"outsideA", {0, 0}, {2, 0}, {3, -1}, {3, 1}, 3, {3, 0}, true, 1.5, 0.5},
        IntersectCase{"outsideB", {0, 0}, {2, 0}, {1, 1}, {1, 3}, 4, {1, 0}, true, 0.5, -0.5},
        IntersectCase{"outsideBoth", {0, 0}, {2, 0}, {3, 1}, {3, 3}, 5, {3, 0}, true, 1.5, -0.5},
        IntersectCase{"outsideBefore", {0, 0}, {2, 0}, {-1, -1}, {-1, 1}, 3, {-1, 0}, true, -0.5, 0.5}),
    [](const ::testing::TestParamInfo<IntersectCase>& info) { return std::string(info.param.name); });

} // namespace
