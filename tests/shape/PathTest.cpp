/*
 * Builds paths from drawing commands and factories, then checks measuring, splitting, reversing,
 * copying and transforming them. Several tests start from corner(), whose length of 20 and joint
 * at ratio 0.5 let the expected values be worked out by hand. Factories, split and duplicate hand
 * out raw pointers that the tests own through PathPtr or SplitParts. Length and bounding box share
 * a dirty mark: changing the geometry calls for a new measurement, and getLength or getBbox clears
 * the mark.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "shape/Bezier.h"
#include "shape/Path.h"
#include "ShapeTestUtil.h"

using namespace Orvane::Core;
using ShapeTest::expectNear;

namespace {

using PathPtr = std::unique_ptr<Path>;

// Takes ownership of both halves returned by split, so that neither leaks when a check ends the
// test early. The halves are dereferenced without a null test: a side with nothing in it is an
// empty Path, not null.
struct SplitParts {
    PathPtr first;
    PathPtr second;
    explicit SplitParts(std::pair<Path*, Path*> p) : first(p.first), second(p.second) {}
};

// (0,0) → (10,0) → (10,10): two straight segments of length 10.
PathPtr corner() {
    PathPtr path(new Path());
    path->moveTo(Vec2(0, 0));
    path->lineTo(Vec2(10, 0));
    path->lineTo(Vec2(10, 10));
    return path;
}

TEST(PathTest, NewPathIsEmptyAndClean) {
    Path path;
    EXPECT_FALSE(path.isDirty());
    EXPECT_FLOAT_EQ(path.getLength(), 0.0f);
    EXPECT_EQ(path.getBbox(), Rect());
    // The odd start value shows that a failed lookup leaves the output untouched.
    float y = 7.0f;
    EXPECT_FALSE(path.getYForX(0.0f, &y, 200));
    EXPECT_EQ(y, 7.0f);
    expectNear(path.getPointAt(0.5f), Vec2(), 0.0f);
    EXPECT_EQ(path.getDirection(), Path2DirectionSolid);
}

TEST(PathTest, BuildingCommands) {
    Path path;
    path.moveTo(Vec2(1, 1));
    // Only the first moveTo sets the start. This one, and the one issued after the segments exist,
    // change neither end of the path.
    path.moveTo(Vec2(5, 5));
    path.lineTo(Vec2(4, 1));
    path.quadTo(Vec2(7, 7), Vec2(10, 1));
    path.bezierTo(Vec2(10, 5), Vec2(12, 5), Vec2(12, 1));
    path.moveTo(Vec2(50, 50));
    ASSERT_EQ(path.getNumOfSegments(), 3u);
    const std::vector<Line*> segments = path.getSegments();
    expectNear(segments[0]->startPoint(), Vec2(1, 1), 0.0f);
    expectNear(path.getFirstPoint(), Vec2(1, 1), 0.0f);
    expectNear(path.getLastPoint(), Vec2(12, 1), 0.0f);
    // quadTo becomes the equivalent cubic, control points at 2/3 towards q.
    ASSERT_EQ(segments[1]->getOrder(), 3);
    // With start (4,1), control (7,7) and end (10,1), the two cubic control points come out at
    // (6,5) and (8,5).
    expectNear(segments[1]->point(1), Vec2(4 + 0.6666667f * 3, 1 + 0.6666667f * 6), 1e-6f);
    expectNear(segments[1]->point(2), Vec2(10 - 0.6666667f * 3, 1 + 0.6666667f * 6), 1e-6f);
    Bezier quad(4, 1, 7, 7, 10, 1);
    for (float t : {0.2f, 0.5f, 0.9f}) {
        expectNear(segments[1]->get(t), quad.get(t), 1e-4f);
    }
    EXPECT_FALSE(path.isClosed());
    path.closePath();
    EXPECT_TRUE(path.isClosed());
    // Closing only sets the flag; no segment back to the start is added.
    EXPECT_EQ(path.getNumOfSegments(), 3u);
}

TEST(PathTest, RectFactory) {
    PathPtr path(Path::rect(Rect(0, 0, 10, 20)));
    ASSERT_EQ(path->getNumOfSegments(), 4u);
    // The start is repeated at the end so that expected[i + 1] is also valid for the fourth edge.
    const Vec2 expected[] = {{0, 0}, {10, 0}, {10, 20}, {0, 20}, {0, 0}};
    const std::vector<Line*> segments = path->getSegments();
    for (size_t i = 0; i < 4; ++i) {
        expectNear(segments[i]->startPoint(), expected[i], 0.0f);
        expectNear(segments[i]->lastPoint(), expected[i + 1], 0.0f);
    }
    EXPECT_TRUE(path->isClosed());
    EXPECT_FLOAT_EQ(path->getLength(), 60.0f);
    EXPECT_EQ(path->getBbox(), Rect(0, 0, 10, 20));
}

TEST(PathTest, SegmentCircleCorners) {
    // A count below three is raised to three, so both calls give the same triangle. It has two
    // stored segments; the third side is implied by the closed flag.
    PathPtr two(Path::segmentCircle(Vec2(0, 0), 10, 2));
    PathPtr three(Path::segmentCircle(Vec2(0, 0), 10, 3));
    ASSERT_EQ(two->getNumOfSegments(), 2u);
    ASSERT_EQ(three->getNumOfSegments(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        expectNear(two->getSegments()[i]->lastPoint(), three->getSegments()[i]->lastPoint(), 0.0f);
    }
    expectNear(three->getFirstPoint(), Vec2(0, -10), 0.0f);
    EXPECT_TRUE(three->isClosed());
    // Exactly count corners, each on the circle, for every count (7 and 11
    // included, where summing float steps falls just short of 360).
    for (int count : {7, 11, 33, 64, 99, 100, 1000}) {
        PathPtr circle(Path::segmentCircle(Vec2(5, 5), 20, count));
        // The count is capped at 100: asking for 1000 gives 100 corners and therefore 99 segments.
        const size_t corners = static_cast<size_t>(std::min(count, 100));
        ASSERT_EQ(circle->getNumOfSegments() + 1, corners) << count;
        for (Line* segment : circle->getSegments()) {
            EXPECT_NEAR(segment->lastPoint().distance(Vec2(5, 5)), 20.0f, 1e-3f);
        }
    }
}

TEST(PathTest, PointAtClampsAndWalksRatios) {
    PathPtr path = corner();
    expectNear(path->getPointAt(-1.0f), Vec2(0, 0), 0.0f);
    expectNear(path->getPointAt(2.0f), Vec2(10, 10), 0.0f);
    expectNear(path->getPointAt(0.25f), Vec2(5, 0), 1e-5f);
    expectNear(path->getPointAt(0.5f), Vec2(10, 0), 1e-5f);
    // Ratios are shares of the total length: 0.75 of 20 is 15, which is 5 into the second segment.
    expectNear(path->getPointAt(0.75f), Vec2(10, 5), 1e-5f);
    EXPECT_FLOAT_EQ(path->getLength(), 20.0f);
}

TEST(PathTest, YForXReadsTheFirstCoveringSegment) {
    Path path;
    path.moveTo(Vec2(0, 0));
    path.lineTo(Vec2(10, 10));
    // This segment runs back over the same x range, so x = 5 is met at y = 5 and again at y = 15.
    // The earlier segment wins.
    path.lineTo(Vec2(0, 20));
    float y = 0.0f;
    ASSERT_TRUE(path.getYForX(5.0f, &y, 200));
    EXPECT_FLOAT_EQ(y, 5.0f);
    ASSERT_TRUE(path.getYForX(2.5f, &y, 200));
    // A straight segment is eased, not read linearly: 3 * 0.0625 - 2 * 0.015625 = 0.15625. The
    // midpoint used before cannot show this, since smoothstep of 0.5 is 0.5.
    EXPECT_FLOAT_EQ(y, 1.5625f); // smoothstep of 0.25, scaled by 10
    y = -3.0f;
    EXPECT_FALSE(path.getYForX(-1.0f, &y, 200));
    EXPECT_FALSE(path.getYForX(11.0f, &y, 200));
    EXPECT_EQ(y, -3.0f);

    // Curved value graph: an ease from (0,0) to (1,1).
    Path ease;
    ease.moveTo(Vec2(0, 0));
    // The curve is symmetric about (0.5, 0.5), which fixes the expected value without solving the
    // cubic.
    ease.bezierTo(Vec2(0.42f, 0), Vec2(0.58f, 1), Vec2(1, 1));
    ASSERT_TRUE(ease.getYForX(0.5f, &y, 200));
    EXPECT_NEAR(y, 0.5f, 1e-3f);
}

TEST(PathTest, SplitAtOneFraction) {
    PathPtr path = corner();
    {
        SplitParts parts(path->split(0.0f));
        EXPECT_EQ(parts.first->getNumOfSegments(), 0u);
        EXPECT_EQ(parts.second->getNumOfSegments(), 2u);
    }
    {
        SplitParts parts(path->split(1.0f));
        EXPECT_EQ(parts.first->getNumOfSegments(), 2u);
        EXPECT_EQ(parts.second->getNumOfSegments(), 0u);
    }
    {
        // The cut lies at 5 of 20, inside the first segment. The first part gets one half of it,
        // the second part the other half plus the whole second segment, hence counts of 1 and 2.
        SplitParts parts(path->split(0.25f));
        ASSERT_EQ(parts.first->getNumOfSegments(), 1u);
        ASSERT_EQ(parts.second->getNumOfSegments(), 2u);
        expectNear(parts.first->getLastPoint(), Vec2(5, 0), 1e-5f);
        expectNear(parts.second->getFirstPoint(), Vec2(5, 0), 1e-5f);
        expectNear(parts.second->getLastPoint(), Vec2(10, 10), 0.0f);
        EXPECT_FLOAT_EQ(parts.first->getLength(), 5.0f);
        EXPECT_FLOAT_EQ(parts.second->getLength(), 15.0f);
        EXPECT_FALSE(parts.first->isDirty());
        EXPECT_FALSE(parts.second->isClosed());
    }
    {
        // At the joint: the first segment whole in the first part.
        SplitParts parts(path->split(0.5f));
        // A cut exactly at the joint must not leave a zero-length piece on either side.
        ASSERT_EQ(parts.first->getNumOfSegments(), 1u);
        ASSERT_EQ(parts.second->getNumOfSegments(), 1u);
        expectNear(parts.first->getLastPoint(), Vec2(10, 0), 0.0f);
        expectNear(parts.second->getFirstPoint(), Vec2(10, 0), 0.0f);
    }
    {
        // Inside the last (curved) segment.
        Path curved;
        curved.moveTo(Vec2(0, 0));
        curved.bezierTo(Vec2(0, 10), Vec2(10, 10), Vec2(10, 0));
        // Hole is not the default direction, so finding it on a part proves that split passes it
        // on.
        curved.setDirection(Path2DirectionHole);
        SplitParts parts(curved.split(0.5f));
        // The curve mirrors itself around x = 5, so both halves should be equally long. The
        // tolerance leaves room for the measured ratio not falling exactly on the middle.
        EXPECT_NEAR(parts.first->getLength(), parts.second->getLength(), 0.05f);
        EXPECT_NEAR(parts.first->getLength() + parts.second->getLength(), curved.getLength(), 1e-3f);
        EXPECT_EQ(parts.second->getDirection(), Path2DirectionHole);
        expectNear(parts.first->getLastPoint(), parts.second->getFirstPoint(), 0.0f);
    }
}

TEST(PathTest, SplitBetweenFractions) {
    PathPtr path = corner();
    PathPtr empty(path->split(0.25f, 0.25f));
    EXPECT_EQ(empty->getNumOfSegments(), 0u);
    // From 5 to 15 along the path: the second half of one segment and the first half of the other,
    // 10 in total.
    PathPtr middle(path->split(0.25f, 0.75f));
    EXPECT_FLOAT_EQ(middle->getLength(), 10.0f);
    expectNear(middle->getFirstPoint(), Vec2(5, 0), 1e-5f);
    expectNear(middle->getLastPoint(), Vec2(10, 5), 1e-4f);
    // Broken arguments are reported and give an empty path.
    for (const std::pair<float, float>& bad :
         {std::make_pair(-0.1f, 0.5f), std::make_pair(0.2f, 1.5f), std::make_pair(0.7f, 0.3f),
          std::make_pair(std::nanf(""), 0.5f)}) {
        PathPtr result(path->split(bad.first, bad.second));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->getNumOfSegments(), 0u);
    }
    SplitParts nanParts(path->split(std::nanf("")));
    EXPECT_EQ(nanParts.first->getNumOfSegments() + nanParts.second->getNumOfSegments(), 0u);
}

// A path whose every segment has zero length: ratios are 0, not 0/0.
TEST(PathTest, ZeroLengthPathHasNoNaN) {
    Path path;
    path.moveTo(Vec2(5, 5));
    path.lineTo(Vec2(5, 5));
    path.bezierTo(Vec2(5, 5), Vec2(5, 5), Vec2(5, 5));
    EXPECT_FLOAT_EQ(path.getLength(), 0.0f);
    for (float s : {0.0f, 0.3f, 1.0f}) {
        const Vec2 p = path.getPointAt(s);
        EXPECT_TRUE(ShapeTest::isFinite(p));
        expectNear(p, Vec2(5, 5), 0.0f);
    }
    // How the segments are shared out is left open here; only finite results count.
    SplitParts parts(path.split(0.5f));
    for (Path* part : {parts.first.get(), parts.second.get()}) {
        EXPECT_TRUE(std::isfinite(part->getLength()));
        EXPECT_TRUE(ShapeTest::isFinite(part->getLastPoint()));
        for (Line* segment : part->getSegments()) {
            EXPECT_TRUE(ShapeTest::isFinite(segment->lastPoint()));
        }
    }
    PathPtr middle(path.split(0.2f, 0.6f));
    EXPECT_TRUE(std::isfinite(middle->getLength()));
}

TEST(PathTest, DirectionFromSignedArea) {
    Path square;
    square.moveTo(Vec2(0, 0));
    square.lineTo(Vec2(10, 0));
    square.lineTo(Vec2(10, 10));
    square.lineTo(Vec2(0, 10));
    // Without an argument the direction is computed from the outline, including the implied
    // closing edge.
    square.setDirection();
    EXPECT_EQ(square.getDirection(), Path2DirectionHole);

    Path reverse;
    reverse.moveTo(Vec2(0, 10));
    reverse.lineTo(Vec2(10, 10));
    reverse.lineTo(Vec2(10, 0));
    reverse.lineTo(Vec2(0, 0));
    reverse.setDirection();
    EXPECT_EQ(reverse.getDirection(), Path2DirectionSolid);

    // The value equals (x2 - x1) * (y1 + y2) = -10 * 20. By that formula the other edges of the
    // square add 0, so its sum is negative and gives a hole; the reversed outline sums to +200 and
    // is solid.
    EXPECT_FLOAT_EQ(sumPathPoint(Vec2(10, 10), Vec2(0, 10)), -200.0f);
    Path empty;
    empty.setDirection(Path2DirectionHole);
    // With no segments there is no area to judge, so the direction set before is kept.
    empty.setDirection();
    EXPECT_EQ(empty.getDirection(), Path2DirectionHole);
}

TEST(PathTest, ReversePathKeepsContourConnected) {
    PathPtr path = corner();
    path->reversePath();
    const std::vector<Line*> segments = path->getSegments();
    ASSERT_EQ(segments.size(), 2u);
    expectNear(path->getFirstPoint(), Vec2(10, 10), 0.0f);
    expectNear(segments[0]->startPoint(), Vec2(10, 10), 0.0f);
    // Reversing the order of the segments is not enough: each must also swap its own ends, or the
    // shared joint at (10,0) would break apart.
    expectNear(segments[0]->lastPoint(), segments[1]->startPoint(), 0.0f);
    expectNear(path->getLastPoint(), Vec2(0, 0), 0.0f);
    expectNear(path->getPointAt(0.25f), Vec2(10, 5), 1e-5f);
}

TEST(PathTest, CopiesAreDeep) {
    PathPtr path = corner();
    path->closePath();
    path->setDirection(Path2DirectionHole);
    // Clears the dirty mark first, which makes the two ways of copying differ: the copy
    // constructor yields a dirty path, while duplicate keeps the clean state.
    path->getLength();
    Path copy(*path);
    EXPECT_TRUE(copy.isDirty());
    PathPtr dup(path->duplicate());
    EXPECT_FALSE(dup->isDirty());
    Path assigned;
    assigned = *path;
    // Self-assignment must not free the segments before they have been copied.
    assigned = assigned;
    // The original moves after the copies are made, so a segment shared with one of them would
    // show up in its box.
    path->offset(Vec2(100, 0));
    for (Path* p : {&copy, dup.get(), &assigned}) {
        EXPECT_TRUE(p->isClosed());
        EXPECT_EQ(p->getDirection(), Path2DirectionHole);
        EXPECT_EQ(p->getBbox(), Rect(0, 0, 10, 10));
        EXPECT_FLOAT_EQ(p->getLength(), 20.0f);
    }
    EXPECT_EQ(path->getBbox(), Rect(100, 0, 10, 10));
}

TEST(PathTest, Transformations) {
    PathPtr path = corner();
    path->scale(2.0f);
    EXPECT_EQ(path->getBbox(), Rect(0, 0, 20, 20));
    expectNear(path->getLastPoint(), Vec2(20, 20), 0.0f);
    // A quarter turn about the origin maps (x, y) to (-y, x), so (20, 20) lands on (-20, 20) and
    // (20, 0) on (0, 20).
    path->rotate(Vec2(0, 0), 90.0f);
    expectNear(path->getLastPoint(), Vec2(-20, 20), 1e-4f);
    expectNear(path->getSegments()[0]->lastPoint(), Vec2(0, 20), 1e-4f);
    Affine move(true);
    move.setTranslate(20, -20);
    path->transform(move);
    expectNear(path->getFirstPoint(), Vec2(20, -20), 1e-4f);
    EXPECT_EQ(path->getBbox(), Rect(0, -20, 20, 20));
}

TEST(PathTest, LineStripAndIntersections) {
    PathPtr strip(Path::lineStrip({Vec2(0, 0), Vec2(4, 4), Vec2(8, 0)}));
    EXPECT_EQ(strip->getNumOfSegments(), 2u);
    EXPECT_TRUE(strip->isDirty());
    expectNear(strip->getLastPoint(), Vec2(8, 0), 0.0f);
    PathPtr single(Path::lineStrip({Vec2(3, 3)}));
    // One point gives no segment, yet the position is remembered and reported as the last point.
    EXPECT_EQ(single->getNumOfSegments(), 0u);
    expectNear(single->getLastPoint(), Vec2(3, 3), 0.0f);
    PathPtr none(Path::lineStrip({}));
    EXPECT_EQ(none->getNumOfSegments(), 0u);

    PathPtr across(Path::line(Vec2(0, 2), Vec2(8, 2)));
    std::vector<Vec2> out;
    strip->intersects(across.get(), &out);
    ASSERT_EQ(out.size(), 2u);
    // The hits follow the order of the strip's segments: y = x reaches 2 at x = 2, then y = 8 - x
    // does so at x = 6.
    expectNear(out[0], Vec2(2, 2), 1e-5f);
    expectNear(out[1], Vec2(6, 2), 1e-5f);
    // A null path adds nothing, and the hits already in the vector stay.
    strip->intersects(nullptr, &out);
    EXPECT_EQ(out.size(), 2u);
}

TEST(PathTest, SegmentDirtyMarks) {
    PathPtr path(Path::bezier(Vec2(0, 0), Vec2(0, 1), Vec2(1, 1), Vec2(1, 0)));
    path->getLength();
    path->getSegments()[0]->getPoints()[3] = Vec2(3, 0);
    // The end point was changed through the segment itself, which the path cannot notice. Without
    // this call the box would keep its old width of 1.
    path->markPathSegmentDirty(0);
    EXPECT_TRUE(path->isDirty());
    EXPECT_FLOAT_EQ(path->getBbox().z, 3.0f);
    path->markPathSegmentDirty(5); // reported, nothing marked
    // The path is clean because getBbox above measured it again; the index past the only segment
    // must not dirty it.
    EXPECT_FALSE(path->isDirty());
}

} // namespace
