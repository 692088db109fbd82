/*
 * Checks quadratic and cubic curves against hand-worked values, dense sampling and a separate
 * cubic evaluation. Many tests use the arch (0,0), (0,1), (1,1), (1,0), which peaks at (0.5, 0.75)
 * when t is 0.5. Box, length and derivative points must be current after construction and after
 * offset, scale or transform, whereas points edited in place need markDirty before the next read.
 * Curves returned by raw pointer belong to the caller, so the tests put them in unique_ptr.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "shape/Bezier.h"
#include "shape/BezierUtil.h"
#include "ShapeTestUtil.h"

using namespace Orvane::Core;
using ShapeTest::expectNear;

namespace {

// Reference cubic evaluated independently of the class.
Vec2 cubicAt(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, float t) {
    const float mt = 1.0f - t;
    return a * (mt * mt * mt) + b * (3 * mt * mt * t) + c * (3 * mt * t * t) + d * (t * t * t);
}

TEST(BezierTest, PointsAndExactBoundingBox) {
    Bezier arch(0, 0, 0, 1, 1, 1, 1, 0);
    EXPECT_FALSE(arch.isDirty());
    EXPECT_EQ(arch.getOrder(), 3);
    expectNear(arch.get(0.5f), Vec2(0.5f, 0.75f), 1e-6f);
    expectNear(arch.get(0.3f), cubicAt({0, 0}, {0, 1}, {1, 1}, {1, 0}, 0.3f), 1e-6f);
    EXPECT_EQ(arch.getBbox(), Rect(0, 0, 1, 0.75f));

    // Entirely at negative x: the maximum must start from the lowest float.
    Bezier negative(-4, 0, -3, 2, -2, 2, -1, 0);
    const Rect box = negative.getBbox();
    EXPECT_FLOAT_EQ(box.x, -4.0f);
    // z and w hold width and height, not the far corner: x runs from -4 to -1, and y peaks at 0.75
    // * 2 = 1.5.
    EXPECT_FLOAT_EQ(box.z, 3.0f);
    EXPECT_FLOAT_EQ(box.y, 0.0f);
    EXPECT_FLOAT_EQ(box.w, 1.5f);

    // A box that bulges past the end points on both axes.
    Bezier loop(0, 0, 10, -10, -10, -10, 0, 0);
    const Rect loopBox = loop.getBbox();
    // The start values lie far outside the curve, so the first sample replaces them. In x the
    // curve swings to about 2.89 on both sides although its end points are both at 0, so a box
    // built from the ends alone would fail.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f;
    for (int k = 0; k <= 10000; ++k) {
        const Vec2 p = cubicAt({0, 0}, {10, -10}, {-10, -10}, {0, 0}, k / 10000.0f);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
    }
    EXPECT_NEAR(loopBox.x, minX, 1e-3f);
    EXPECT_NEAR(loopBox.x + loopBox.z, maxX, 1e-3f);
    EXPECT_NEAR(loopBox.y, minY, 1e-3f);
}

TEST(BezierTest, QuadraticEvaluationAndRaise) {
    Bezier quad(0, 0, 1, 2, 2, 0);
    EXPECT_EQ(quad.getOrder(), 2);
    expectNear(quad.get(0.5f), Vec2(1, 1), 1e-6f);
    EXPECT_EQ(quad.getBbox(), Rect(0, 0, 2, 1));
    std::unique_ptr<Bezier> cubic(quad.raise());
    ASSERT_NE(cubic, nullptr);
    EXPECT_EQ(cubic->getOrder(), 3);
    for (float t : {0.1f, 0.5f, 0.8f}) {
        // Raising adds a control point without changing the shape or its speed, so both curves
        // must agree at the same t, not merely trace the same path.
        expectNear(cubic->get(t), quad.get(t), 1e-5f);
    }
    // Order 3 is the limit: raising a cubic returns null, which a caller has to check for.
    EXPECT_EQ(cubic->raise(), nullptr);
}

TEST(BezierTest, LengthByQuadrature) {
    std::unique_ptr<Bezier> straight(BezierUtil::makeline(Vec2(0, 0), Vec2(3, 4)));
    EXPECT_NEAR(straight->length(), 5.0f, 1e-5f);
    // The usual quarter-circle cubic is within 3e-4 of r·π/2.
    const float k = 0.5522848f;
    Bezier quarter(100, 0, 100, 100 * k, 100 * k, 100, 0, 100);
    // The exact arc is about 157.08 long, and 3e-4 of that is 0.047, just inside the tolerance.
    EXPECT_NEAR(quarter.length(), 100.0f * 1.5707963f, 0.05f);
}

TEST(BezierTest, LutAndDerivatives) {
    Bezier arch(0, 0, 0, 1, 1, 1, 1, 0);
    const std::vector<Vec2>& lut = arch.getLut(4);
    // The argument counts steps, so 4 gives 5 points with both ends included. The zero tolerance
    // below requires the ends to equal the control points exactly.
    ASSERT_EQ(lut.size(), 5u);
    expectNear(lut.front(), Vec2(0, 0), 0.0f);
    expectNear(lut.back(), Vec2(1, 0), 0.0f);
    const std::vector<std::vector<Vec2>>& d = arch.getDerivativePoints();
    // Each derivative has one point fewer than the curve before it: 3, 2, then 1 for a cubic. The
    // first point is 3 * (p1 - p0) = (0, 3).
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].size(), 3u);
    EXPECT_EQ(d[1].size(), 2u);
    EXPECT_EQ(d[2].size(), 1u);
    expectNear(d[0][0], Vec2(0, 3), 1e-6f);
    // Numerical derivative against the analytic one.
    const float h = 1e-3f;
    // A central difference cancels the first-order error. A much smaller h would lose the
    // difference to float rounding.
    const Vec2 numeric = (arch.get(0.4f + h) - arch.get(0.4f - h)) / (2 * h);
    expectNear(arch.derivative(0.4f), numeric, 1e-2f);
}

TEST(BezierTest, ExtremaMergedInAscendingOrder) {
    Bezier arch(0, 0, 0, 1, 1, 1, 1, 0);
    std::vector<std::vector<float>> perAxis;
    std::vector<float> values;
    arch.extrema(perAxis, &values);
    ASSERT_EQ(perAxis.size(), 2u);
    ASSERT_FALSE(perAxis[1].empty());
    EXPECT_NEAR(perAxis[1][0], 0.5f, 1e-6f);
    for (size_t i = 1; i < values.size(); ++i) {
        // The strict comparison rules out duplicates as well as wrong order in the list merged
        // from both axes.
        EXPECT_LT(values[i - 1], values[i]);
    }
}

TEST(BezierTest, GetTForXOverChords) {
    Bezier ease(0, 0, 1, 0, 2, 1, 3, 1);
    EXPECT_FLOAT_EQ(ease.getTForX(0.0f, 200), 0.0f);
    EXPECT_FLOAT_EQ(ease.getTForX(3.0f, 200), 1.0f);
    // Values outside the curve's x range give markers instead of parameters: -1 below the start
    // and 2 beyond the end. Callers must test for them before using the result as t.
    EXPECT_FLOAT_EQ(ease.getTForX(-1.0f, 200), -1.0f);
    EXPECT_FLOAT_EQ(ease.getTForX(4.0f, 200), 2.0f);
    for (float x : {0.4f, 1.5f, 2.7f}) {
        const float t = ease.getTForX(x, 200);
        ASSERT_GE(t, 0.0f);
        ASSERT_LE(t, 1.0f);
        // x equals 3t here, so 1.5 should give about 0.5. The tolerance is just above 0.015, the
        // distance x moves in a 200th of the range.
        EXPECT_NEAR(ease.get(t).x, x, 0.02f);
    }
    // A vertical straight cubic still answers inside its x.
    Bezier vertical(1, 0, 1, 1, 1, 2, 1, 3);
    // Both ends of a chord share the same x here, so interpolating by x would divide by zero. A
    // NaN would fail both comparisons below.
    const float t = vertical.getTForX(1.0f, 50);
    EXPECT_GE(t, 0.0f);
    EXPECT_LE(t, 1.0f);
}

TEST(BezierTest, SplitIsDeCasteljauWithMappedRanges) {
    Bezier curve(0, 0, 0, 1, 1, 1, 1, 0);
    // The range only records which part of a parent this curve covers; get() still runs from 0 to
    // 1. Splitting 0 to 0.5 in the middle must therefore give 0 to 0.25 and 0.25 to 0.5.
    curve.setT2(0.5f);
    LinePair pair = curve.split(0.5f);
    std::unique_ptr<Line> left(pair.left);
    std::unique_ptr<Line> right(pair.right);
    EXPECT_FLOAT_EQ(left->getT1(), 0.0f);
    EXPECT_FLOAT_EQ(left->getT2(), 0.25f);
    EXPECT_FLOAT_EQ(right->getT1(), 0.25f);
    EXPECT_FLOAT_EQ(right->getT2(), 0.5f);
    expectNear(left->lastPoint(), curve.get(0.5f), 1e-6f);
    for (float u : {0.2f, 0.7f}) {
        // The left half maps u to 0.5u and the right half to 0.5 + 0.5u, measured on the curve
        // that was split.
        expectNear(left->get(u), curve.get(0.5f * u), 1e-5f);
        expectNear(right->get(u), curve.get(0.5f + 0.5f * u), 1e-5f);
    }
    // A quadratic splits into quadratics.
    Bezier quad(0, 0, 1, 2, 2, 0);
    LinePair q = quad.split(0.25f);
    std::unique_ptr<Line> ql(q.left);
    std::unique_ptr<Line> qr(q.right);
    EXPECT_EQ(ql->getOrder(), 2);
    // The right part starts at 0.25 and spans 0.75, so its middle is 0.25 + 0.75 * 0.5 = 0.625.
    expectNear(qr->get(0.5f), quad.get(0.625f), 1e-5f);
}

TEST(BezierTest, OnAndProject) {
    Bezier arch(0, 0, 0, 1, 1, 1, 1, 0);
    float t = -1.0f;
    EXPECT_TRUE(arch.on(arch.get(0.3f), &t, 0.001f));
    EXPECT_NEAR(t, 0.3f, 1e-6f);
    // Reset to a value no hit can produce, to show that a miss leaves the caller's t untouched.
    t = -1.0f;
    EXPECT_FALSE(arch.on(Vec2(0.5f, 2.0f), &t, 0.001f));
    EXPECT_EQ(t, -1.0f);

    // Projection against brute force over the curve.
    for (const Vec2& p : {Vec2(0.5f, 1.0f), Vec2(-0.2f, 0.3f), Vec2(1.3f, -0.1f)}) {
        float bestD = 1e9f;
        for (int k = 0; k <= 20000; ++k) {
            bestD = std::min(bestD, arch.get(k / 20000.0f).distance(p));
        }
        float pt = 0.0f;
        float pd = 0.0f;
        const Vec2 foot = arch.project(p, &pt, &pd);
        // For (1.3, -0.1) the nearest point is the end (1, 0), about 0.316 away, so the projection
        // has to reach t = 1 and not stop at an inner sample.
        EXPECT_NEAR(pd, bestD, 1e-3f);
        expectNear(foot, arch.get(pt), 1e-5f);
    }
}

TEST(BezierTest, GeometricChangesRebuildAtOnce) {
    Bezier curve(0, 0, 0, 1, 1, 1, 1, 0);
    const float length = curve.length();
    // A zero move is the edge case: it must leave the box, length and derivative points complete,
    // not cleared.
    curve.offset(Vec2(0, 0));
    EXPECT_FALSE(curve.isDirty());
    EXPECT_EQ(curve.getBbox(), Rect(0, 0, 1, 0.75f));
    EXPECT_FLOAT_EQ(curve.length(), length);
    EXPECT_EQ(curve.getDerivativePoints().size(), 3u);

    curve.offset(Vec2(2, 3));
    EXPECT_FALSE(curve.isDirty());
    EXPECT_EQ(curve.getBbox(), Rect(2, 3, 1, 0.75f));
    curve.scale(2.0f);
    // Scaling works about the origin, so the corner (2, 3) moves to (4, 6) as the size doubles.
    EXPECT_EQ(curve.getBbox(), Rect(4, 6, 2, 1.5f));
    EXPECT_NEAR(curve.length(), 2 * length, 1e-4f);
    Affine flip(true);
    flip.setScale(1.0f, -1.0f);
    curve.transform(flip);
    // Negating y turns the span 6 to 7.5 into -7.5 to -6, so the box must be rebuilt with the old
    // far edge as its new origin.
    EXPECT_EQ(curve.getBbox(), Rect(4, -7.5f, 2, 1.5f));

    // Points edited in place rebuild on the next read once marked dirty.
    curve.getPoints()[3] = Vec2(10, -6);
    curve.markDirty();
    EXPECT_FLOAT_EQ(curve.getBbox().x + curve.getBbox().z, 10.0f);
}

TEST(BezierTest, NormalsNeverNaN) {
    Bezier arch(0, 0, 0, 1, 1, 1, 1, 0);
    // The normal is the tangent turned counter-clockwise in a y-up frame: (0, 1) becomes (-1, 0).
    expectNear(arch.normal(0.0f), Vec2(-1, 0), 1e-6f);
    // Coincident first handle: the derivative vanishes at 0, so the chord's normal is used.
    Bezier cusp(0, 0, 0, 0, 1, 1, 2, 0);
    expectNear(cusp.normal(0.0f), Vec2(0, 1), 1e-6f);
    // All points equal: no direction at all.
    Bezier dot(5, 5, 5, 5, 5, 5, 5, 5);
    for (float t : {0.0f, 0.5f, 1.0f}) {
        EXPECT_TRUE(ShapeTest::isFinite(dot.normal(t)));
    }
    EXPECT_FLOAT_EQ(dot.length(), 0.0f);
}

TEST(BezierTest, CurvesThroughPoints) {
    const Vec2 s(0, 0), b(4, 3), e(10, 0);
    for (float t : {0.3f, 0.5f, 0.7f}) {
        std::unique_ptr<Bezier> cubic(Bezier::cubicFromPoints(s, b, e, t));
        ASSERT_NE(cubic, nullptr);
        expectNear(cubic->get(0.0f), s, 0.0f);
        expectNear(cubic->get(1.0f), e, 0.0f);
        expectNear(cubic->get(t), b, 1e-4f);
        std::unique_ptr<Bezier> quad(Bezier::quadraticFromPoints(s, b, e, t));
        expectNear(quad->get(t), b, 1e-4f);
    }
    std::unique_ptr<Bezier> atStart(Bezier::quadraticFromPoints(s, b, e, 0.0f));
    // A curve starting at s cannot reach b at t = 0, so the quadratic starts at b instead. The
    // cubic version returns null at the limit t = 1, so its result needs a check.
    expectNear(atStart->point(0), b, 0.0f);
    EXPECT_EQ(Bezier::cubicFromPoints(s, b, e, 1.0f), nullptr);
}

TEST(BezierTest, HullDirectionAndWrongPointCount) {
    Bezier arch(0, 0, 0, 1, 1, 1, 1, 0);
    std::vector<Vec2> hull;
    arch.hull(0.5f, hull);
    // The hull lists the levels of the de Casteljau construction: 4 control points, then 3, 2 and
    // 1. The last entry is the point on the curve.
    ASSERT_EQ(hull.size(), 10u);
    expectNear(hull[9], arch.get(0.5f), 1e-6f);
    // The inner points lie at +y: counter-clockwise from the chord in a y-up frame.
    EXPECT_TRUE(arch.computeDirection());
    Bezier mirrored(0, 0, 0, -1, 1, -1, 1, 0);
    EXPECT_FALSE(mirrored.computeDirection());

    // A wrong count is reported and gives a usable (collapsed) cubic.
    Bezier broken(std::vector<Vec2>{Vec2(1, 2), Vec2(3, 4)});
    EXPECT_EQ(broken.getOrder(), 3);
    EXPECT_FLOAT_EQ(broken.length(), 0.0f);
    std::unique_ptr<Line> copy(arch.duplicate());
    EXPECT_TRUE(copy->isBezier());
    EXPECT_FLOAT_EQ(copy->getT1(), 0.0f);
}

} // namespace
