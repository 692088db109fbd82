/*
 * Checks an axis-aligned 3D box: how it is built, grown, moved, intersected and queried. An empty
 * box is stored inverted, with min at the largest float and max at the smallest, so the first
 * point added sets both corners. The tests rely on that form whenever input is missing or an
 * intersection has no content.
 */
#include <gtest/gtest.h>

#include <limits>

#include "foundation/Box3.h"

using Orvane::Core::Box3;
using Orvane::Core::Vec3;

namespace {

const float kF = std::numeric_limits<float>::max();

TEST(Box3Test, EmptyBox) {
    Box3 b;
    EXPECT_EQ(b.min.x, kF);
    EXPECT_EQ(b.max.z, -kF);
    EXPECT_TRUE(b.isEmpty());
    // A box with both corners at the origin counts as empty, unlike a single-point box elsewhere
    // such as (1, 1, 1).
    EXPECT_TRUE(Box3(Vec3(0, 0, 0), Vec3(0, 0, 0)).isEmpty());
    EXPECT_FALSE(Box3(Vec3(1, 1, 1), Vec3(1, 1, 1)).isEmpty());
    EXPECT_FALSE(Box3(Vec3(0, 0, 0), Vec3(0, 0, 1)).isEmpty());
    // One inverted axis is enough to make the box empty; here max y is below min y.
    EXPECT_TRUE(Box3(Vec3(0, 0, 0), Vec3(1, -1, 1)).isEmpty());
    Box3 c(Vec3(1, 2, 3), Vec3(4, 5, 6));
    c.makeEmpty();
    EXPECT_TRUE(c == Box3());
}

TEST(Box3Test, FromPointsAndArrays) {
    const Vec3 one[] = {Vec3(-3, -4, -5)};
    Box3 b;
    // The negative coordinates make sure that max does not start from zero, which would leave it
    // at 0 instead of -3.
    b.setFromPoints(one, 1);
    EXPECT_EQ(b.min, Vec3(-3, -4, -5));
    EXPECT_EQ(b.max, Vec3(-3, -4, -5));

    const Vec3 pts[] = {Vec3(1, 5, -1), Vec3(-2, 0, 3), Vec3(0, 7, 0)};
    b.setFromPoints(pts, 3);
    EXPECT_TRUE(b == Box3(Vec3(-2, 0, -1), Vec3(1, 7, 3)));
    // A null array gives the empty box whatever the count says, and so does a count of 0.
    b.setFromPoints(nullptr, 3);
    EXPECT_TRUE(b == Box3());
    b.setFromPoints(pts, 0);
    EXPECT_TRUE(b == Box3());

    const float a[] = {-1, -2, -3, -4, -5, -6};
    // The count is in floats, not points: six floats are two triples.
    b.setFromArray(a, 6);
    EXPECT_EQ(b.min, Vec3(-4, -5, -6));
    EXPECT_EQ(b.max, Vec3(-1, -2, -3));
    b.setFromArray(a, 0);
    EXPECT_TRUE(b.isEmpty());
    // A trailing partial triple is not read.
    b.setFromArray(a, 5);
    EXPECT_TRUE(b == Box3(Vec3(-1, -2, -3), Vec3(-1, -2, -3)));

    // Half the size goes to each side, so y runs from 1 - 2 to 1 + 2.
    b.setFromCenterAndSize(Vec3(1, 1, 1), Vec3(2, 4, 6));
    EXPECT_TRUE(b == Box3(Vec3(0, -1, -2), Vec3(2, 3, 4)));
    EXPECT_EQ(b.getCenter(), Vec3(1, 1, 1));
    EXPECT_EQ(b.getSize(), Vec3(2, 4, 6));
}

TEST(Box3Test, GrowAndMove) {
    Box3 b;
    // Each step below works on the result of the one before, so changing one changes the expected
    // boxes after it.
    b.expandByPoint(Vec3(1, 2, 3));
    EXPECT_TRUE(b == Box3(Vec3(1, 2, 3), Vec3(1, 2, 3)));
    // The vector is taken from min and added to max, so the box grows by twice the vector: z goes
    // from 3..3 to 1..5.
    b.expandByVector(Vec3(1, 0, 2));
    EXPECT_TRUE(b == Box3(Vec3(0, 2, 1), Vec3(2, 2, 5)));
    b.expandByScalar(1);
    EXPECT_TRUE(b == Box3(Vec3(-1, 1, 0), Vec3(3, 3, 6)));
    b.translate(Vec3(1, 1, 1));
    EXPECT_TRUE(b == Box3(Vec3(0, 2, 1), Vec3(4, 4, 7)));
    b.unionBox(Box3(Vec3(-5, 3, 3), Vec3(0, 10, 4)));
    EXPECT_TRUE(b == Box3(Vec3(-5, 2, 1), Vec3(4, 10, 7)));
}

TEST(Box3Test, ContainmentAndIntersection) {
    Box3 unit(Vec3(0, 0, 0), Vec3(1, 1, 1));
    EXPECT_TRUE(unit.containsPoint(Vec3(1, 1, 1)));
    EXPECT_FALSE(unit.containsPoint(Vec3(1, 1, 1.01f)));
    EXPECT_TRUE(unit.containsBox(unit));
    EXPECT_FALSE(unit.containsBox(Box3(Vec3(0.5f, 0.5f, 0.5f), Vec3(1.5f, 1, 1))));
    Box3 face(Vec3(1, 0, 0), Vec3(2, 1, 1));
    // The boxes share only the plane x = 1; touching counts as intersecting.
    EXPECT_TRUE(unit.intersectsBox(face));
    EXPECT_FALSE(unit.intersectsBox(Box3(Vec3(1.1f, 0, 0), Vec3(2, 1, 1))));

    Box3 overlap = unit;
    // Unlike intersectsBox, this call overwrites the box with the overlap.
    overlap.intersects(Box3(Vec3(0.5f, -1, 0.5f), Vec3(3, 0.5f, 3)));
    EXPECT_TRUE(overlap == Box3(Vec3(0.5f, 0, 0.5f), Vec3(1, 0.5f, 1)));
    Box3 disjoint = unit;
    // Plain max and min would leave corners 2 and 1; the result must be the standard empty box
    // instead.
    disjoint.intersects(Box3(Vec3(2, 2, 2), Vec3(3, 3, 3)));
    EXPECT_TRUE(disjoint == Box3());
}

TEST(Box3Test, PointQueries) {
    Box3 unit(Vec3(0, 0, 0), Vec3(1, 1, 1));
    EXPECT_FLOAT_EQ(unit.distanceToPoint(Vec3(3, 0, 0)), 2.0f);
    EXPECT_FLOAT_EQ(unit.distanceToPoint(Vec3(0.5f, 0.5f, 0.5f)), 0.0f);
    // The point is 3 beyond the box in x, 4 in y and inside in z, so the distance is 5.
    EXPECT_FLOAT_EQ(unit.distanceToPoint(Vec3(4, 5, 0.5f)), 5.0f);
    EXPECT_EQ(unit.clampPoint(Vec3(-1, 0.5f, 9)), Vec3(0, 0.5f, 1));
    Box3 b(Vec3(0, 10, -2), Vec3(4, 20, 2));
    // The position within the box, as a fraction per axis: 1 / 4, (15 - 10) / 10 and (2 + 2) / 4.
    EXPECT_EQ(b.getParameter(Vec3(1, 15, 2)), Vec3(0.25f, 0.5f, 1));
}

} // namespace
