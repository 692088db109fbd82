/*
 * Tests how Path::smoothLineStrip turns a list of points into a chain of cubics that passes near
 * them. The early cases pin down small and repeated inputs, then sampled circles check closeness
 * and closing, and a last group calls the static fitting steps directly. The error argument is a
 * squared distance, so the distance checks compare against its square root. Every path returned is
 * owned by the caller.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "shape/Path.h"
#include "ShapeTestUtil.h"

using namespace Orvane::Core;
using ShapeTest::expectNear;

namespace {

using PathPtr = std::unique_ptr<Path>;

// Spaces the points evenly, starting at angle 0 and ending one step short of a full turn, so the
// first point is not repeated: 60 points lie 6 degrees apart and the last is at 354. Tests that
// need a repeated end add it themselves.
std::vector<Vec2> circlePoints(int count, float radius, Vec2 center) {
    std::vector<Vec2> points;
    for (int i = 0; i < count; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
        points.emplace_back(center.x + radius * std::cos(a), center.y + radius * std::sin(a));
    }
    return points;
}

TEST(CurveFitTest, TwoPointsGiveOneCubicWithThirdHandles) {
    PathPtr path(Path::smoothLineStrip({Vec2(0, 0), Vec2(6, 3)}, false, 5.0f));
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->getNumOfSegments(), 1u);
    Line* cubic = path->getSegments()[0];
    ASSERT_EQ(cubic->getOrder(), 3);
    expectNear(cubic->point(0), Vec2(0, 0), 0.0f);
    // The inner handles lie a third of the chord length from each end, along the chord: a third of
    // (6, 3) is (2, 1), and the other handle is (4, 2).
    expectNear(cubic->point(1), Vec2(2, 1), 1e-5f);
    expectNear(cubic->point(2), Vec2(4, 2), 1e-5f);
    expectNear(cubic->point(3), Vec2(6, 3), 0.0f);
    EXPECT_FALSE(path->isClosed());
}

TEST(CurveFitTest, DegenerateInputs) {
    // No points gives null, while a single distinct point gives a real path without segments, so
    // callers have to tell the two apart.
    EXPECT_EQ(Path::smoothLineStrip({}, false, 5.0f), nullptr);
    EXPECT_EQ(Path::smoothLineStrip({}, true, 5.0f), nullptr);
    for (bool closed : {false, true}) {
        PathPtr one(Path::smoothLineStrip({Vec2(3, 4)}, closed, 5.0f));
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one->getNumOfSegments(), 0u);
        PathPtr same(Path::smoothLineStrip({Vec2(3, 4), Vec2(3, 4), Vec2(3, 4)}, closed, 5.0f));
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(same->getNumOfSegments(), 0u);
    }
    // Consecutive duplicates are dropped before fitting.
    PathPtr dup(Path::smoothLineStrip({Vec2(0, 0), Vec2(0, 0), Vec2(6, 3), Vec2(6, 3)}, false, 5.0f));
    ASSERT_EQ(dup->getNumOfSegments(), 1u);
    expectNear(dup->getSegments()[0]->point(1), Vec2(2, 1), 1e-5f);
    // Non-consecutive duplicates stay and are passed through.
    PathPtr back(Path::smoothLineStrip({Vec2(0, 0), Vec2(10, 0), Vec2(0, 0)}, false, 0.5f));
    ASSERT_GE(back->getNumOfSegments(), 1u);
    expectNear(back->getLastPoint(), Vec2(0, 0), 0.0f);
    EXPECT_LT(ShapeTest::distanceToPath(*back, Vec2(10, 0)), std::sqrt(0.5f) + 0.01f);
}

TEST(CurveFitTest, SampledCircleStaysWithinTolerance) {
    const std::vector<Vec2> points = circlePoints(120, 100.0f, Vec2(200, 150));
    for (float error : {0.5f, 5.0f}) {
        PathPtr path(Path::smoothLineStrip(points, false, error));
        ASSERT_NE(path, nullptr);
        // The samples have 119 gaps between them, so staying under 40 segments shows that cubics
        // span several points instead of joining neighbours.
        EXPECT_LT(path->getNumOfSegments(), 40u) << error;
        expectNear(path->getFirstPoint(), points.front(), 0.0f);
        expectNear(path->getLastPoint(), points.back(), 0.0f);
        for (const Vec2& p : points) {
            // An error of 5 allows a distance of about 2.24 and 0.5 allows about 0.71; the extra
            // 0.01 is slack for the measurement.
            EXPECT_LT(ShapeTest::distanceToPath(*path, p), std::sqrt(error) + 0.01f) << error;
        }
    }
}

TEST(CurveFitTest, ClosedListsWrapAndClose) {
    std::vector<Vec2> points = circlePoints(60, 50.0f, Vec2(0, 0));
    PathPtr open(Path::smoothLineStrip(points, true, 5.0f));
    std::vector<Vec2> repeated(points);
    repeated.push_back(points.front());
    PathPtr closed(Path::smoothLineStrip(repeated, true, 5.0f));
    for (Path* path : {open.get(), closed.get()}) {
        ASSERT_NE(path, nullptr);
        EXPECT_TRUE(path->isClosed());
        ASSERT_GE(path->getNumOfSegments(), 1u);
        // The wrapped run starts at the last point of the list.
        expectNear(path->getFirstPoint(), points.back(), 1e-4f);
        expectNear(path->getLastPoint(), path->getSegments().back()->lastPoint(), 0.0f);
    }
    // The duplicate end point changes nothing.
    ASSERT_EQ(open->getNumOfSegments(), closed->getNumOfSegments());
    // Equal counts alone could hide a shifted start, so the segment ends are compared one by one.
    for (size_t i = 0; i < open->getNumOfSegments(); ++i) {
        expectNear(open->getSegments()[i]->lastPoint(), closed->getSegments()[i]->lastPoint(), 1e-4f);
    }
}

TEST(CurveFitTest, HelperSteps) {
    std::vector<Vec2> points{Vec2(0, 0), Vec2(1, 0), Vec2(3, 0)};
    std::vector<float> u;
    Path::chordLengthParameterize(points, u, 0, 2);
    ASSERT_EQ(u.size(), 3u);
    // The chords are 1 and 2 long, 3 in total, so the middle point gets 1/3 and the last one
    // exactly 1.
    EXPECT_FLOAT_EQ(u[1], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(u[2], 1.0f);

    const std::vector<Vec2> curve{Vec2(0, 0), Vec2(1, 2), Vec2(3, 2), Vec2(4, 0)};
    // At 0.5 the cubic weights are 1/8, 3/8, 3/8 and 1/8: x is (3 + 9 + 4) / 8 = 2 and y is (6 +
    // 6) / 8 = 1.5.
    expectNear(Path::evaluate(3, curve, 0.5f), Vec2(2, 1.5f), 1e-6f);
    // Newton's step moves a parameter towards the nearest point.
    const Vec2 target = Path::evaluate(3, curve, 0.3f);
    const float improved = Path::findRoot(curve, target, 0.35f);
    // The guess starts 0.05 away from the true parameter, so a smaller difference means the step
    // went the right way.
    EXPECT_LT(std::fabs(improved - 0.3f), 0.05f);

    // Ties go to the later index; the error is a squared distance.
    std::vector<Vec2> line{Vec2(0, 1), Vec2(1, 1), Vec2(2, 1), Vec2(3, 1)};
    const std::vector<Vec2> flat{Vec2(0, 0), Vec2(1, 0), Vec2(2, 0), Vec2(3, 0)};
    const std::pair<float, int> max = Path::findMaxError(line, 0, 3, flat, {0, 1.0f / 3, 2.0f / 3, 1});
    EXPECT_NEAR(max.first, 1.0f, 1e-5f);
    // Each point lies 1 above its match on the flat curve. Index 2 wins the tie over 1, and
    // getting 2 instead of 3 shows that the last point is not a candidate.
    EXPECT_EQ(max.second, 2);
}

TEST(CurveFitTest, NonFinitePointsEndWithoutHanging) {
    std::vector<Vec2> points = circlePoints(30, 10.0f, Vec2(0, 0));
    points[10] = Vec2(std::nanf(""), 3.0f);
    // Squaring 1e38 overflows a float to infinity, so the distance sums break down here in another
    // way than with the NaN. Only termination and a non-empty path are checked, not positions.
    points[20] = Vec2(1e38f, -1e38f);
    PathPtr path(Path::smoothLineStrip(points, false, 5.0f));
    ASSERT_NE(path, nullptr);
    EXPECT_GE(path->getNumOfSegments(), 1u);
}

} // namespace
