/*
 * Checks the numeric helpers behind the curves: tolerant comparison, root finding, alignment, line
 * crossing, inflections and the recursive search for curve crossings. The root tests pay most
 * attention to polynomials whose leading term vanishes or is only rounding noise, where the usual
 * formula would divide by almost nothing. Output vectors are reused between calls on purpose: the
 * root and inflection functions replace the contents, while pair_iteration appends and skips pairs
 * already present.
 */
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "shape/Bezier.h"
#include "shape/BezierUtil.h"
#include "ShapeTestUtil.h"

using namespace Orvane::Core;
using ShapeTest::expectNear;

namespace {

TEST(BezierUtilTest, BetweenAndRatios) {
    // The range is widened by a small tolerance: 5e-7 past either end is accepted, 0.01 is not.
    EXPECT_TRUE(BezierUtil::between(1.0000005f, 0.0f, 1.0f));
    EXPECT_FALSE(BezierUtil::between(1.01f, 0.0f, 1.0f));
    EXPECT_TRUE(BezierUtil::between(-0.0000005f, 0.0f, 1.0f));
    // A difference equal to the precision still counts as close.
    EXPECT_TRUE(BezierUtil::approximately(1.0f, 1.5f, 0.5f));

    struct RatioCase {
        float t;
        int n;
        float abc;
        float projection;
    };
    // At t = 0.5 and n = 3, s = t^3 + (1-t)^3 = 0.25, so the first ratio is |s - 1| / s = 3 and
    // the second is 0.125 / 0.25 = 0.5. At t = 0 and 1 both functions are expected to return t
    // itself, whatever n is.
    const RatioCase cases[] = {
        {0.5f, 3, 3.0f, 0.5f}, {0.5f, 2, 1.0f, 0.5f}, {0.0f, 3, 0.0f, 0.0f},
        {1.0f, 3, 1.0f, 1.0f}, {0.0f, 2, 0.0f, 0.0f}, {1.0f, 2, 1.0f, 1.0f},
    };
    for (const RatioCase& c : cases) {
        EXPECT_FLOAT_EQ(BezierUtil::abcratio(c.t, c.n), c.abc) << c.t << " " << c.n;
        EXPECT_FLOAT_EQ(BezierUtil::projection_ratio(c.t, c.n), c.projection) << c.t << " " << c.n;
    }
    // With t left out, the results match the rows for t = 0.5.
    EXPECT_FLOAT_EQ(BezierUtil::abcratio(3), 3.0f);
    EXPECT_FLOAT_EQ(BezierUtil::projection_ratio(2), 0.5f);
}

TEST(BezierUtilTest, DerivativeRoots) {
    struct DrootsCase {
        std::vector<float> coefficients;
        std::vector<float> expected;
    };
    // The coefficients are Bernstein weights, not powers of t. {1, 0, -1} means (1-t)^2 - t^2 = 1
    // - 2t, whose square term vanishes, so it needs the linear solution 0.5. {1, -2, 1} means 6t^2
    // - 6t + 1, with its larger root expected first.
    const DrootsCase cases[] = {
        {{1, 1}, {}},
        {{1, -1}, {0.5f}},
        {{1, 0, -1}, {0.5f}},
        {{1, -2, 1}, {0.7886751f, 0.2113249f}},
        {{2, 2, 2}, {}},
    };
    for (const DrootsCase& c : cases) {
        // The stale 42 shows that droots empties the vector even when it finds no root.
        std::vector<float> out{42.0f};
        BezierUtil::droots(c.coefficients, out);
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i], c.expected[i], 1e-5f);
        }
    }
}

TEST(BezierUtilTest, RootsAgainstALine) {
    std::vector<float> out;
    BezierUtil::roots({Vec2(0, 0), Vec2(1, 2), Vec2(2, 0)}, Vec2(0, 1), Vec2(2, 1), out);
    // The parabola only touches y = 1 at its top, and this double root is reported twice. Callers
    // that count crossings must allow for that.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0], 0.5f, 1e-6f);
    EXPECT_NEAR(out[1], 0.5f, 1e-6f);

    BezierUtil::roots({Vec2(0, -1), Vec2(1, -1), Vec2(2, 1), Vec2(3, 1)}, Vec2(0, 0), Vec2(1, 0), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0], 0.5f, 1e-5f);

    // Three crossings of a wavy cubic, each on the line.
    const std::vector<Vec2> wave{Vec2(0, -1), Vec2(1, 3), Vec2(2, -3), Vec2(3, 1)};
    BezierUtil::roots(wave, Vec2(0, 0), Vec2(1, 0), out);
    // Along y the curve is 20t^3 - 30t^2 + 12t - 1, with roots near 0.113, 0.5 and 0.887.
    ASSERT_EQ(out.size(), 3u);
    Bezier curve(wave);
    for (float t : out) {
        EXPECT_NEAR(curve.get(t).y, 0.0f, 1e-4f);
    }
}

// A straight (or degree-raised) cubic has no cubic term: its crossing must
// still be found.
TEST(BezierUtilTest, RootsOfCubicWithoutCubicTerm) {
    std::vector<float> out;
    std::unique_ptr<Bezier> straight(BezierUtil::makeline(Vec2(0, 0), Vec2(3, 3)));
    BezierUtil::roots(straight->getPoints(), Vec2(0, 3), Vec2(3, 0), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0], 0.5f, 1e-5f);

    // Rounding leaves a cubic term of about 1e-6 here: dividing by it would
    // put the crossing off by 7e-4.
    const Vec2 a(0.1f, 0.7f);
    const Vec2 e(13.67f, 6.01f);
    std::unique_ptr<Bezier> skew(BezierUtil::makeline(a, e));
    const Vec2 m = (a + e) * 0.5f;
    // This is the chord turned by 90 degrees, so the line through m meets the curve squarely, at t
    // = 0.5.
    const Vec2 across(a.y - e.y, e.x - a.x);
    BezierUtil::roots(skew->getPoints(), m - across, m + across, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0], 0.5f, 1e-5f);

    Bezier quad(0, 0, 1, 2, 2, 0);
    std::unique_ptr<Bezier> raised(quad.raise());
    BezierUtil::roots(raised->getPoints(), Vec2(0, 0.5f), Vec2(2, 0.5f), out);
    // The height is 4t(1-t), which equals 0.5 near t = 0.146 and 0.854. Raising the quadratic adds
    // no real cubic term, so both roots must come from the quadratic solution.
    ASSERT_EQ(out.size(), 2u);
    for (float t : out) {
        EXPECT_NEAR(raised->get(t).y, 0.5f, 1e-4f);
    }
}

TEST(BezierUtilTest, ClosestPrefersFirstOfTies) {
    // All four points are exactly 1 away from (1, 0), so only their order in the table decides.
    const std::vector<Vec2> table{Vec2(0, 0), Vec2(2, 0), Vec2(1, 1), Vec2(1, -1)};
    float distance = 0.0f;
    int index = -1;
    const Vec2 nearest = BezierUtil::closest(table, Vec2(1, 0), &distance, &index);
    EXPECT_EQ(index, 0);
    EXPECT_FLOAT_EQ(distance, 1.0f);
    expectNear(nearest, Vec2(0, 0), 0.0f);
}

TEST(BezierUtilTest, AngleAlignAndLineCrossing) {
    EXPECT_NEAR(BezierUtil::angle(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)), 1.5707963f, 1e-6f);
    // The angle is signed by the turn from the second point to the third, seen from the first.
    // Length has no effect: this arm is 2 long.
    EXPECT_NEAR(BezierUtil::angle(Vec2(0, 0), Vec2(1, 0), Vec2(0, -2)), -1.5707963f, 1e-6f);

    std::vector<Vec2> aligned;
    BezierUtil::align({Vec2(1, 1), Vec2(4, 5), Vec2(1, 6)}, Vec2(1, 1), Vec2(4, 5), aligned);
    ASSERT_EQ(aligned.size(), 3u);
    expectNear(aligned[0], Vec2(0, 0), 1e-6f);
    // The first line point moves to the origin and the line turns onto the positive x axis. (3, 4)
    // has length 5, hence (5, 0), and distances between points are kept.
    expectNear(aligned[1], Vec2(5, 0), 1e-5f);
    EXPECT_NEAR(aligned[2].distance(aligned[0]), 5.0f, 1e-5f);

    Vec2 out;
    // (2, 2) lies beyond the given points of both lines, so they are treated as endless, not as
    // segments. Parallel lines return false, as checked below.
    EXPECT_TRUE(BezierUtil::lli8(0, 0, 1, 1, 0, 4, 1, 3, out));
    expectNear(out, Vec2(2, 2), 1e-5f);
    EXPECT_FALSE(BezierUtil::lli8(0, 0, 1, 1, 0, 1, 1, 2, out));
    EXPECT_TRUE(BezierUtil::lli4(Vec2(0, 0), Vec2(2, 2), Vec2(0, 2), Vec2(2, 0), out));
    expectNear(out, Vec2(1, 1), 1e-6f);
}

// Curvature numerator x'y'' - y'x'' of a cubic, computed directly.
float curvatureSign(const Bezier& c, float t) {
    const std::vector<Vec2>& p = c.getPoints();
    const float mt = 1 - t;
    const Vec2 d1 = (p[1] - p[0]) * (3 * mt * mt) + (p[2] - p[1]) * (6 * mt * t) + (p[3] - p[2]) * (3 * t * t);
    const Vec2 d2 = (p[2] - p[1] * 2 + p[0]) * (6 * mt) + (p[3] - p[2] * 2 + p[1]) * (6 * t);
    return d1.x * d2.y - d1.y * d2.x;
}

TEST(BezierUtilTest, Inflections) {
    // The symmetric S-curve has its single inflection at 0.5.
    Bezier s(0, 0, 1, 1, 2, -1, 3, 0);
    std::vector<float> out;
    s.inflections(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0], 0.5f, 1e-5f);

    Bezier lopsided(0, 0, 1, 2, 3, -1, 4, 0.5f);
    lopsided.inflections(out);
    ASSERT_FALSE(out.empty());
    for (float t : out) {
        // A negative product means the bend changes direction across t, which separates a true
        // inflection from a point where the curvature only touches zero.
        EXPECT_LT(curvatureSign(lopsided, t - 0.01f) * curvatureSign(lopsided, t + 0.01f), 0.0f) << t;
    }
    Bezier arch(0, 0, 0, 1, 1, 1, 1, 0);
    // out still holds the values from the lopsided curve, so the empty result also shows that old
    // contents are dropped.
    arch.inflections(out);
    EXPECT_TRUE(out.empty());
    BezierUtil::inflection({Vec2(0, 0), Vec2(1, 1), Vec2(2, 0)}, out);
    EXPECT_TRUE(out.empty());
}

TEST(BezierUtilTest, PairIterationOfCrossingDiagonals) {
    std::unique_ptr<Bezier> a(BezierUtil::makeline(Vec2(0, 0), Vec2(2, 2)));
    std::unique_ptr<Bezier> b(BezierUtil::makeline(Vec2(0, 2), Vec2(2, 0)));
    std::vector<Vec2> results;
    BezierUtil::pair_iteration(a.get(), b.get(), results);
    ASSERT_FALSE(results.empty());
    for (const Vec2& pair : results) {
        // The search stops once the boxes are small enough, so the parameters are approximate and
        // the tolerance is wide.
        EXPECT_NEAR(pair.x, 0.5f, 0.1f);
        EXPECT_NEAR(pair.y, 0.5f, 0.1f);
    }
    // Appends, and never repeats a pair.
    const size_t count = results.size();
    BezierUtil::pair_iteration(a.get(), b.get(), results);
    EXPECT_EQ(results.size(), count);
}

// Near 1e7 a float step is 1, so halving stalls above the 0.5 threshold;
// infinite control points give boxes that never shrink. Both once recursed
// until the stack ran out.
TEST(BezierUtilTest, PairIterationEndsAtCoarseAndNonFiniteCoordinates) {
    Bezier a(10000012, 10000025, 10000094, 10000020, 10000053, 10000089, 10000006, 10000096);
    Bezier b(10000081, 10000047, 10000006, 10000037, 10000016, 10000057, 10000080, 10000096);
    std::vector<Vec2> results;
    BezierUtil::pair_iteration(&a, &b, results);
    ASSERT_FALSE(results.empty());
    for (const Vec2& pair : results) {
        // 16 units are only 16 float steps at this size, so the reported pairs must still be close
        // to real meeting points.
        EXPECT_LT(a.get(pair.x).distance(b.get(pair.y)), 16.0f);
    }

    const float inf = std::numeric_limits<float>::infinity();
    Bezier wild(Vec2(-30, 1e9f), Vec2(inf, 3e8f), Vec2(inf, 24), Vec2(-20, 85));
    results.clear();
    BezierUtil::pair_iteration(&wild, &wild, results);
    // Returning at all is the main point here; in addition, boxes that never become small must not
    // be reported as crossings.
    EXPECT_TRUE(results.empty());
}

} // namespace
