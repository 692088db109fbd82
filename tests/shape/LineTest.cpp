/*
 * Tests Line, the straight segment that also serves as the base of Bezier, and the free function
 * lli4 that intersects two segments. Queries such as length and bounding box are cached behind a
 * dirty flag, which moving, scaling or rotating sets again. A segment also carries a t1 to t2
 * range that tells which part of an original it covers, and split and subline have to map it. Both
 * return new segments that the caller owns.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "shape/Bezier.h"
#include "shape/Line.h"
#include "ShapeTestUtil.h"

using namespace Orvane::Core;
using ShapeTest::expectNear;

namespace {

// One segment from a to b, the x to look up and the parameter expected for it.
struct TForXCase {
    Vec2 a;
    Vec2 b;
    float x;
    float expected;
};

// The value-graph rule that speed and easing curves are read with: the
// smoothstep of the linear fraction, -1 left of the x-range, 2 right of it.
TEST(LineTest, GetTForXFollowsSmoothstepWithSentinels) {
    // With f the fraction of the way in x, the result is 3f^2 - 2f^3: 0.25 gives 0.1875 - 0.03125
    // = 0.15625. On a segment running right to left f counts from its start, so x = 0.25 on
    // (1,0)-(0,1) has f = 0.75 and gives 0.84375. The sentinels go by the x-range and not by
    // direction, and y plays no part.
    const TForXCase cases[] = {
        {{0, 0}, {1, 1}, 0.25f, 0.15625f}, {{0, 0}, {1, 1}, 0.5f, 0.5f},   {{0, 0}, {1, 1}, 0.0f, 0.0f},
        {{0, 0}, {1, 1}, 1.0f, 1.0f},      {{0, 0}, {1, 1}, 0.75f, 0.84375f}, {{0, 0}, {1, 1}, -0.1f, -1.0f},
        {{0, 0}, {1, 1}, 1.1f, 2.0f},      {{1, 0}, {0, 1}, 1.0f, 0.0f},   {{1, 0}, {0, 1}, 0.0f, 1.0f},
        {{1, 0}, {0, 1}, 0.25f, 0.84375f}, {{1, 0}, {0, 1}, 1.5f, 2.0f},   {{1, 0}, {0, 1}, -0.5f, -1.0f},
        {{2, 5}, {6, -3}, 3.0f, 0.15625f}, {{6, 0}, {2, 0}, 3.0f, 0.84375f}, {{2, 0}, {2, 4}, 1.0f, -1.0f},
        {{2, 0}, {2, 4}, 3.0f, 2.0f},
    };
    for (const TForXCase& c : cases) {
        Line line(c.a, c.b);
        EXPECT_FLOAT_EQ(line.getTForX(c.x, 200), c.expected)
            << "(" << c.a.x << "," << c.a.y << ")-(" << c.b.x << "," << c.b.y << ") x=" << c.x;
    }
    // A vertical segment gives no parameter at its own x: no range test accepts it.
    Line vertical(2, 0, 2, 4);
    const float t = vertical.getTForX(2.0f, 200);
    // Written as a negated range test so that it also holds for a NaN, which fails both
    // comparisons.
    EXPECT_FALSE(t >= 0.0f && t <= 1.0f);
}

TEST(LineTest, GetInterpolatesAndExtrapolates) {
    Line line(0, 0, 10, 20);
    expectNear(line.get(0.0f), Vec2(0, 0), 0.0f);
    expectNear(line.get(1.0f), Vec2(10, 20), 0.0f);
    expectNear(line.get(0.25f), Vec2(2.5f, 5.0f), 1e-5f);
    expectNear(line.get(1.5f), Vec2(15.0f, 30.0f), 1e-5f);
}

TEST(LineTest, OnUsesSquareRootOfErrorOnTheDetour) {
    Line line(0, 0, 10, 0);
    float t = -7.0f;
    // Detour sqrt(29) * 2 - 10 = 0.77 < sqrt(4).
    EXPECT_TRUE(line.on(Vec2(5, 2), &t, 4.0f));
    // The parameter is the distance from the start over the length, sqrt(25 + 4) / 10 = 0.539, and
    // not the perpendicular foot at 0.5.
    EXPECT_NEAR(t, std::sqrt(29.0f) / 10.0f, 1e-5f);
    // Detour 4.14 > 2: rejected, t untouched.
    t = -7.0f;
    EXPECT_FALSE(line.on(Vec2(5, 5), &t, 4.0f));
    EXPECT_EQ(t, -7.0f);
    EXPECT_TRUE(line.on(Vec2(3, 0), nullptr, 4.0f));
}

TEST(LineTest, ProjectGivesUnclampedFootAndPerpendicularDistance) {
    Line line(0, 0, 10, 0);
    float t = 0.0f;
    float distance = 0.0f;
    // The foot lies on the endless line through the segment, so a point past the end gives t =
    // 1.5. Callers that need a point on the segment must check t themselves.
    expectNear(line.project(Vec2(15, 3), &t, &distance), Vec2(15, 0), 1e-5f);
    EXPECT_FLOAT_EQ(t, 1.5f);
    EXPECT_FLOAT_EQ(distance, 3.0f);
    expectNear(line.project(Vec2(4, -2), nullptr, nullptr), Vec2(4, 0), 1e-5f);
}

TEST(LineTest, NormalAndZeroLengthSegmentsStayFinite) {
    Line line(0, 0, 0, 5);
    // The normal is the unit direction turned by a quarter: (0, 1) becomes (-1, 0).
    expectNear(line.normal(0.3f), Vec2(-1, 0), 1e-6f);

    Line point(3, 3, 3, 3);
    // A zero-length segment has no direction to normalise, so only a finite result is asked for.
    EXPECT_TRUE(ShapeTest::isFinite(point.normal(0.5f)));
    float t = -1.0f;
    float distance = -1.0f;
    EXPECT_TRUE(point.on(Vec2(3, 3), &t, 0.01f));
    EXPECT_EQ(t, 0.0f);
    expectNear(point.project(Vec2(5, 3), &t, &distance), Vec2(3, 3), 0.0f);
    EXPECT_FLOAT_EQ(distance, 2.0f);
}

TEST(LineTest, OverlapsIsStrict) {
    Line a(0, 0, 10, 10);
    Line touching(10, 0, 20, 10);
    Line crossing(5, 0, 15, 10);
    EXPECT_FALSE(a.overlaps(&touching));
    // The bounding boxes are compared, not the segments: these two are parallel and never meet,
    // yet their boxes share x from 5 to 10. Boxes that only touch at an edge do not count.
    EXPECT_TRUE(a.overlaps(&crossing));
    EXPECT_FALSE(a.overlaps(nullptr));
}

TEST(LineTest, OffsetMarksDirtyOnlyWhenMoving) {
    Line line(0, 0, 10, 5);
    EXPECT_TRUE(line.isDirty());
    const Rect box = line.getBbox();
    // Reading the box fills the cache and clears the flag, so the later checks start from a clean
    // state.
    EXPECT_FALSE(line.isDirty());
    EXPECT_EQ(box, Rect(0, 0, 10, 5));
    line.offset(Vec2(0, 0));
    EXPECT_FALSE(line.isDirty());
    line.offset(Vec2(1, 0));
    EXPECT_TRUE(line.isDirty());
    EXPECT_EQ(line.getBbox(), Rect(1, 0, 10, 5));
    EXPECT_FLOAT_EQ(line.length(), std::sqrt(125.0f));

    line.scale(1.0f);
    line.rotate(Vec2(0, 0), 0.0f);
    // Scaling by 1 and rotating by 0 change nothing, so the cached values stay valid.
    EXPECT_FALSE(line.isDirty());
    line.scale(2.0f);
    EXPECT_EQ(line.getBbox(), Rect(2, 0, 20, 10));
    line.rotate(Vec2(0, 0), 90.0f);
    // Scaling moved the start from (1, 0) to (2, 0), and the quarter turn about the origin takes
    // it to (0, 2).
    expectNear(line.startPoint(), Vec2(0, 2), 1e-5f);
}

TEST(LineTest, SplitMapsRanges) {
    Line line(0, 0, 8, 0);
    line.setT1(0.5f);
    line.setT2(1.0f);
    LinePair pair = line.split(0.25f);
    std::unique_ptr<Line> left(pair.left);
    std::unique_ptr<Line> right(pair.right);
    // The split parameter is local to the segment, so the cut is mapped into its range: 0.5 + 0.25
    // * (1 - 0.5) = 0.625. Both halves share that value, which leaves no gap.
    EXPECT_FLOAT_EQ(left->getT1(), 0.5f);
    EXPECT_FLOAT_EQ(left->getT2(), 0.625f);
    EXPECT_FLOAT_EQ(right->getT1(), 0.625f);
    EXPECT_FLOAT_EQ(right->getT2(), 1.0f);
    expectNear(left->lastPoint(), Vec2(2, 0), 1e-6f);
    expectNear(right->startPoint(), Vec2(2, 0), 1e-6f);
    EXPECT_TRUE(left->isDirty());
}

TEST(LineTest, SublineCutsAsTheSegmentKind) {
    Line line(0, 0, 10, 0);
    std::unique_ptr<Line> piece(line.subline(0.2f, 0.6f));
    ASSERT_NE(piece, nullptr);
    expectNear(piece->startPoint(), Vec2(2, 0), 1e-5f);
    expectNear(piece->lastPoint(), Vec2(6, 0), 1e-5f);
    EXPECT_FLOAT_EQ(piece->getT1(), 0.2f);
    EXPECT_FLOAT_EQ(piece->getT2(), 0.6f);

    std::unique_ptr<Line> whole(line.subline(0.0f, 1.0f));
    ASSERT_NE(whole, nullptr);
    expectNear(whole->lastPoint(), Vec2(10, 0), 0.0f);

    Bezier curve(0, 0, 0, 1, 1, 1, 1, 0);
    std::unique_ptr<Line> arc(curve.subline(0.25f, 0.75f));
    ASSERT_NE(arc, nullptr);
    ASSERT_TRUE(arc->isBezier());
    for (float u : {0.0f, 0.3f, 0.5f, 1.0f}) {
        // A parameter u on the piece matches 0.25 + 0.5u on the full curve, so u = 0.5 lands on
        // the middle of both.
        expectNear(arc->get(u), curve.get(0.25f + 0.5f * u), 1e-5f);
    }
    // A broken range is reported and gives nothing.
    EXPECT_EQ(line.subline(0.6f, 0.2f), nullptr);
}

TEST(LineTest, DuplicateKeepsRangeCacheAndFlag) {
    Line line(0, 0, 3, 4);
    line.setT1(0.2f);
    line.setT2(0.4f);
    // Called for its side effect: it fills the length cache and clears the dirty flag, which the
    // copy must then take over.
    line.length();
    std::unique_ptr<Line> copy(line.duplicate());
    EXPECT_FALSE(copy->isDirty());
    EXPECT_FLOAT_EQ(copy->length(), 5.0f);
    EXPECT_FLOAT_EQ(copy->getT1(), 0.2f);
    EXPECT_FLOAT_EQ(copy->getT2(), 0.4f);
    EXPECT_FALSE(copy->isBezier());
    EXPECT_EQ(copy->getOrder(), 1);
}

// The first segment runs from p1 to p2 and the second from p3 to p4. The point is only compared
// when a hit is expected.
struct Lli4Case {
    Vec2 p1, p2, p3, p4;
    bool hit;
    Vec2 point;
};

TEST(LineTest, Lli4IntersectsSegmentsIncludingEnds) {
    // Covers a crossing, parallel segments, a shared end, lines that would meet at (2.5, 2.5)
    // beyond the first segment's end, and overlapping collinear segments, which count as no hit.
    const Lli4Case cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, {1, 1}},
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}, false, {}},
        {{0, 0}, {2, 0}, {2, 0}, {2, 5}, true, {2, 0}},
        {{0, 0}, {1, 1}, {2, 0}, {3, 5}, false, {}},
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, false, {}},
    };
    for (const Lli4Case& c : cases) {
        Vec2 out(-9, -9);
        EXPECT_EQ(lli4(c.p1, c.p2, c.p3, c.p4, out), c.hit);
        if (c.hit) {
            expectNear(out, c.point, 1e-6f);
        } else {
            // A miss must leave the output as it was, so the marker value survives.
            expectNear(out, Vec2(-9, -9), 0.0f);
        }
    }
}

TEST(LineTest, IntersectsAppendsPointOrCurveParameters) {
    Line a(0, 0, 2, 2);
    Line b(0, 2, 2, 0);
    std::vector<Vec2> out;
    a.intersects(&b, out);
    ASSERT_EQ(out.size(), 1u);
    expectNear(out[0], Vec2(1, 1), 1e-6f);

    // With a curve: (t on the curve, fraction along this segment).
    Bezier curve(0, 0, 0, 1, 1, 1, 1, 0);
    Line across(-1, 0.5f, 3, 0.5f);
    // Results are appended, so the list is emptied before each new query.
    out.clear();
    across.intersects(&curve, out);
    // The curve's height is 3t(1 - t), which equals 0.5 at t of about 0.21 and 0.79, so the
    // horizontal line meets it twice.
    ASSERT_EQ(out.size(), 2u);
    for (const Vec2& pair : out) {
        EXPECT_NEAR(curve.get(pair.x).y, 0.5f, 1e-4f);
        // Evaluating each shape at its own parameter must give the same place, which would fail if
        // the two values were swapped.
        EXPECT_NEAR(across.get(pair.y).x, curve.get(pair.x).x, 1e-4f);
    }
    out.clear();
    a.intersects(nullptr, out);
    EXPECT_TRUE(out.empty());
}

} // namespace
