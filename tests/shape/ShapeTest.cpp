/*
 * Tests how shapes are built from path commands and ready-made figures, then transformed, copied,
 * measured and split. Results are read back through the paths and their segments, where a
 * segment's order tells straight lines (1) from cubics (3), and through the bounding box, whose z
 * and w are width and height. A closed path stores no segment for its closing side, which affects
 * the expected segment counts, lengths and split positions throughout. Shapes returned as raw
 * pointers are put into owning wrappers at once.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "foundation/Mat4.h"
#include "shape/Bezier.h"
#include "shape/Shape.h"
#include "ShapeTestUtil.h"

using namespace Orvane::Core;
using ShapeTest::expectNear;

namespace {

using ShapePtr = std::unique_ptr<Shape>;

// Takes ownership of both halves of a split, which come back as raw pointers, so they are freed
// even when an ASSERT leaves the test early.
struct ShapeParts {
    ShapePtr first;
    ShapePtr second;
    explicit ShapeParts(std::pair<Shape*, Shape*> p) : first(p.first), second(p.second) {}
};

// Start point and every segment end of a path, in order.
std::vector<Vec2> corners(const Path* path) {
    std::vector<Vec2> out{path->getFirstPoint()};
    for (Line* segment : path->getSegments()) {
        out.push_back(segment->lastPoint());
    }
    return out;
}

// Order 1 is a straight line and order 3 a cubic curve.
int countOrder(const Path* path, int order) {
    int n = 0;
    for (Line* segment : path->getSegments()) {
        n += segment->getOrder() == order ? 1 : 0;
    }
    return n;
}

void expectSameGeometry(const Path* a, const Path* b) {
    // A failed ASSERT returns from this helper only, and the calling test carries on. The count
    // check has to come first because the loop indexes both paths with a's count.
    ASSERT_EQ(a->getNumOfSegments(), b->getNumOfSegments());
    for (size_t i = 0; i < a->getNumOfSegments(); ++i) {
        Line* sa = a->getSegments()[i];
        Line* sb = b->getSegments()[i];
        ASSERT_EQ(sa->getOrder(), sb->getOrder());
        // A segment of order n has n + 1 points, so the control points are compared as well as the
        // ends.
        for (int k = 0; k <= sa->getOrder(); ++k) {
            expectNear(sa->point(k), sb->point(k), 1e-5f);
        }
    }
    EXPECT_EQ(a->isClosed(), b->isClosed());
}

TEST(ShapeTest, CommandsNeedACurrentPath) {
    Shape shape;
    shape.lineTo(5, 5);
    shape.bezierTo(1, 1, 2, 2, 3, 3);
    shape.quadTo(1, 1, 2, 2);
    shape.arcTo(1, 1, 2, 2, 1);
    shape.closePath();
    EXPECT_TRUE(shape.getPaths().empty());
    shape.moveTo(0, 0);
    shape.lineTo(10, 0);
    shape.closePath();
    // closePath ends the current path, so this lineTo has nothing to extend and is dropped; the
    // path keeps its single segment.
    shape.lineTo(20, 20);
    ASSERT_EQ(shape.getPaths().size(), 1u);
    EXPECT_EQ(shape.getPaths()[0]->getNumOfSegments(), 1u);
    EXPECT_TRUE(shape.getPaths()[0]->isClosed());
    EXPECT_EQ(shape.getBackPathDirection(), Path2DirectionSolid);
}

TEST(ShapeTest, RectAndRoundRect) {
    ShapePtr rect(Shape::createRect(0, 0, 10, 20));
    ASSERT_EQ(rect->getPaths().size(), 1u);
    const Path* r = rect->getPaths()[0];
    // Four corners come from a start point and three segments; the side from (10, 0) back to (0,
    // 0) is implied by the closed flag.
    const std::vector<Vec2> expected{{0, 0}, {0, 20}, {10, 20}, {10, 0}};
    const std::vector<Vec2> actual = corners(r);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        expectNear(actual[i], expected[i], 0.0f);
    }
    EXPECT_TRUE(r->isClosed());
    EXPECT_EQ(rect->getBbox(), Rect(0, 0, 10, 20));

    ShapePtr plain(Shape::createRect(0, 0, 100, 50));
    // A very small radius such as 0.05 counts as no rounding: the path must have the plain
    // rectangle's segments, without tiny curves.
    for (float radius : {0.0f, 0.05f}) {
        ShapePtr round(Shape::createRoundRect(0, 0, 100, 50, radius, RoundRectAll));
        expectSameGeometry(round->getPaths()[0], plain->getPaths()[0]);
    }
    ShapePtr noCorners(Shape::createRoundRect(0, 0, 100, 50, 10, RoundRectNone));
    expectSameGeometry(noCorners->getPaths()[0], plain->getPaths()[0]);

    ShapePtr all(Shape::createRoundRect(0, 0, 100, 50, 10, RoundRectAll));
    const Path* p = all->getPaths()[0];
    expectNear(p->getFirstPoint(), Vec2(10, 0), 0.0f);
    // Four corner curves but three lines: the path starts at (10, 0) and ends at (90, 0), and
    // closing it supplies the remaining side.
    EXPECT_EQ(countOrder(p, 1), 3);
    EXPECT_EQ(countOrder(p, 3), 4);
    expectNear(p->getLastPoint(), Vec2(90, 0), 1e-5f);
    EXPECT_TRUE(p->isClosed());
    EXPECT_EQ(all->getBbox(), Rect(0, 0, 100, 50));

    // A radius above half a side is reported and clamped to it.
    ShapePtr big(Shape::createRoundRect(0, 0, 40, 20, 50, RoundRectAll));
    const Path* b = big->getPaths()[0];
    // The start moves to x = 20, half the width, although half the height is just 10: the
    // horizontal radius is limited by its own side.
    expectNear(b->getFirstPoint(), Vec2(20, 0), 1e-5f);
    EXPECT_EQ(big->getBbox(), Rect(0, 0, 40, 20));
}

TEST(ShapeTest, EllipseIsFourCubicsFromTheLeft) {
    ShapePtr ellipse(Shape::createEllipse(0, 0, 10, 5));
    const Path* path = ellipse->getPaths()[0];
    EXPECT_EQ(countOrder(path, 3), 4);
    EXPECT_EQ(path->getNumOfSegments(), 4u);
    expectNear(path->getFirstPoint(), Vec2(-10, 0), 0.0f);
    expectNear(path->getLastPoint(), Vec2(-10, 0), 0.0f);
    // From the left point the outline goes through +y first, so the second end is at (0, 5) and
    // not at (0, -5).
    expectNear(path->getSegments()[0]->lastPoint(), Vec2(0, 5), 0.0f);
    Rect box = ellipse->getBbox();
    EXPECT_NEAR(box.x, -10.0f, 1e-4f);
    EXPECT_NEAR(box.y, -5.0f, 1e-4f);
    EXPECT_NEAR(box.z, 20.0f, 1e-4f);
    EXPECT_NEAR(box.w, 10.0f, 1e-4f);

    ShapePtr circle(Shape::createCircle(Vec2(5, 5), 20));
    for (Line* segment : circle->getPaths()[0]->getSegments()) {
        for (float t : {0.25f, 0.5f, 0.75f}) {
            // A quarter circle drawn as a cubic is not exact. Its radial error is about 0.03 % of
            // the radius, some 0.006 for radius 20, which the tolerance of 0.01 allows.
            EXPECT_NEAR(segment->get(t).distance(Vec2(5, 5)), 20.0f, 0.01f);
        }
    }
    EXPECT_NEAR(circle->getLength(), 2 * 3.1415927f * 20, 0.05f);
}

TEST(ShapeTest, ArcDirections) {
    const float pi = 3.1415927f;
    // Both directions share the same start and end angles. Direction 2 goes from 0 up to pi,
    // direction 1 goes down the other way round, and both cover half a turn.
    for (int dir : {2, 1}) {
        ShapePtr arc(Shape::createArc(10, 10, 5, 0, pi, dir));
        ASSERT_EQ(arc->getPaths().size(), 1u);
        const Path* path = arc->getPaths()[0];
        expectNear(path->getFirstPoint(), Vec2(15, 10), 1e-5f);
        // The half turn is cut into two quarter cubics, so the end of the first one shows which
        // side the arc took.
        ASSERT_EQ(path->getNumOfSegments(), 2u);
        EXPECT_EQ(countOrder(path, 3), 2);
        expectNear(path->getLastPoint(), Vec2(5, 10), 1e-4f);
        // Increasing angles pass through +y, decreasing ones through −y.
        expectNear(path->getSegments()[0]->lastPoint(), Vec2(10, dir == 2 ? 15.0f : 5.0f), 1e-4f);
        for (Line* segment : path->getSegments()) {
            EXPECT_NEAR(segment->get(0.5f).distance(Vec2(10, 10)), 5.0f, 0.01f);
        }
    }
    // An arc after a current point joins it with a straight segment.
    Shape joined;
    joined.moveTo(0, 0);
    // The arc begins at angle pi, which is (5, 0). That differs from the current point (0, 0), so
    // a line has to bridge the gap.
    joined.arc(10, 0, 5, pi, 2 * pi, 2);
    ASSERT_EQ(joined.getPaths().size(), 1u);
    EXPECT_EQ(joined.getPaths()[0]->getSegments()[0]->getOrder(), 1);
    // An empty sweep reaches its start point only.
    Shape empty;
    empty.arc(0, 0, 5, 1.0f, 1.0f, 2);
    ASSERT_EQ(empty.getPaths().size(), 1u);
    EXPECT_EQ(empty.getPaths()[0]->getNumOfSegments(), 0u);
    Shape nan;
    // A NaN angle is refused before a path is started, unlike the empty sweep, which leaves a path
    // holding just its start point.
    nan.arc(0, 0, 5, std::nanf(""), 1.0f, 2);
    EXPECT_TRUE(nan.getPaths().empty());
}

TEST(ShapeTest, ArcToRoundsCornersOrFallsBackToLines) {
    Shape collinear;
    collinear.moveTo(0, 0);
    // All three points lie on one line, so no circle fits the corner and a straight line to the
    // first given point is drawn.
    collinear.arcTo(5, 0, 10, 0, 3);
    ASSERT_EQ(collinear.getPaths()[0]->getNumOfSegments(), 1u);
    expectNear(collinear.getPaths()[0]->getLastPoint(), Vec2(5, 0), 0.0f);

    Shape corner;
    corner.moveTo(0, 0);
    corner.arcTo(10, 0, 10, 10, 2);
    const Path* path = corner.getPaths()[0];
    ASSERT_GE(path->getNumOfSegments(), 2u);
    // For a right angle the tangent points lie radius · tan(45°) = 2 away from the corner (10, 0).
    // The line therefore ends at (8, 0), the arc at (10, 2), and the centre is (8, 2).
    expectNear(path->getSegments()[0]->lastPoint(), Vec2(8, 0), 1e-4f);
    expectNear(path->getLastPoint(), Vec2(10, 2), 1e-4f);
    // Segment 0 is the straight lead-in, so the radius check starts at 1.
    for (size_t i = 1; i < path->getNumOfSegments(); ++i) {
        EXPECT_NEAR(path->getSegments()[i]->get(0.5f).distance(Vec2(8, 2)), 2.0f, 0.01f);
    }
    // The other turn and a tiny radius.
    Shape other;
    other.moveTo(0, 0);
    other.arcTo(10, 0, 10, -10, 2);
    expectNear(other.getPaths()[0]->getLastPoint(), Vec2(10, -2), 1e-4f);
    Shape tiny;
    tiny.moveTo(0, 0);
    tiny.arcTo(10, 0, 10, 10, 1e-7f);
    // The radius is too small to round anything, so only the line to the corner remains.
    EXPECT_EQ(tiny.getPaths()[0]->getNumOfSegments(), 1u);
}

struct ScaleCase {
    float sx;
    float sy;
};

// The render settings scale template masks by their resolution ratio with
// Shape::scale: (x, y) becomes (sx·x, sy·y) about the origin.
TEST(ShapeTest, ScaleTable) {
    // The factor -1 mirrors the shape, and 1 by 1 must leave it as it was.
    const ScaleCase cases[] = {{2, 2}, {0.5f, 0.5f}, {2, 3}, {-1, 1}, {1, 1}, {0.75f, 1.25f}};
    for (const ScaleCase& c : cases) {
        ShapePtr shape(Shape::createRect(10, 20, 30, 40));
        shape->ellipse(100, 50, 10, 5);
        // Copied before scaling, because scale changes the shape in place.
        ShapePtr reference(shape->duplicate());
        shape->scale(c.sx, c.sy);
        ASSERT_EQ(shape->getPaths().size(), 2u);
        for (size_t p = 0; p < 2; ++p) {
            const Path* scaled = shape->getPaths()[p];
            const Path* original = reference->getPaths()[p];
            expectNear(scaled->getFirstPoint(),
                       Vec2(original->getFirstPoint().x * c.sx, original->getFirstPoint().y * c.sy), 1e-4f);
            for (size_t i = 0; i < scaled->getNumOfSegments(); ++i) {
                Line* a = scaled->getSegments()[i];
                Line* b = original->getSegments()[i];
                for (int k = 0; k <= a->getOrder(); ++k) {
                    expectNear(a->point(k), Vec2(b->point(k).x * c.sx, b->point(k).y * c.sy), 1e-4f);
                }
            }
        }
        const Rect box = shape->getBbox();
        // The rectangle starts at x = 10 and the ellipse ends at 110. With a factor of -1 these
        // become -10 and -110 and swap roles, hence min and max.
        const float x0 = std::min(10 * c.sx, 110 * c.sx);
        const float x1 = std::max(10 * c.sx, 110 * c.sx);
        EXPECT_NEAR(box.x, x0, 1e-3f) << c.sx << " " << c.sy;
        EXPECT_NEAR(box.x + box.z, x1, 1e-3f) << c.sx << " " << c.sy;
        // The rectangle's y range of 20 to 60 encloses the ellipse's 45 to 55, so it sets both
        // limits; sy is positive in all cases.
        EXPECT_NEAR(box.y, std::min(20 * c.sy, 45 * c.sy), 1e-3f);
        EXPECT_NEAR(box.y + box.w, std::max(60 * c.sy, 55 * c.sy), 1e-3f);
    }
}

TEST(ShapeTest, OtherTransformations) {
    ShapePtr shape(Shape::createLine(1, 0, 3, 0));
    // The angle is in degrees: a quarter turn takes (3, 0) to (0, 3). Each later step works on the
    // result of the one before.
    shape->rotate(90);
    expectNear(shape->getPaths()[0]->getLastPoint(), Vec2(0, 3), 1e-5f);
    shape->translate(5, -1);
    expectNear(shape->getPaths()[0]->getFirstPoint(), Vec2(5, 0), 1e-5f);
    // The line now runs from (5, 0) to (5, 2), so its box has zero width and still has to be
    // reported.
    EXPECT_EQ(shape->getBbox(), Rect(5, 0, 0, 2));

    Mat4 m(true);
    // Elements 12 and 13 hold the x and y translation of the matrix.
    m.m[12] = 10;
    m.m[13] = 20;
    shape->applyMatrix(&m);
    expectNear(shape->getPaths()[0]->getFirstPoint(), Vec2(15, 20), 1e-5f);
    // A null matrix must change nothing; the final box depends on it, since (15, 20) scaled by 2
    // gives (30, 40).
    shape->applyMatrix(nullptr);

    Affine a(true);
    a.setScale(2, 2);
    shape->transform(a);
    EXPECT_FALSE(shape->isDirty());
    EXPECT_EQ(shape->getBbox(), Rect(30, 40, 0, 4));
}

TEST(ShapeTest, DirectionsOfPaths) {
    Shape shape;
    EXPECT_EQ(shape.getBackPathDirection(), Path2DirectionSolid);
    shape.setBackPathDirection(Path2DirectionHole);
    // With no path yet, both setters have no effect, and the path started next is still solid.
    shape.setPathDirection(Path2DirectionHole, 0);
    shape.moveTo(0, 0);
    EXPECT_EQ(shape.getBackPathDirection(), Path2DirectionSolid);
    shape.lineTo(10, 0);
    shape.lineTo(10, 10);
    shape.lineTo(0, 10);
    // Called without an argument, this gives a hole for these points, which run the opposite way
    // round to the corners of createRect.
    shape.setBackPathDirection();
    EXPECT_EQ(shape.getBackPathDirection(), Path2DirectionHole);
    shape.closePath();
    // The last path can still be changed after it was closed, although drawing commands no longer
    // reach it.
    shape.setBackPathDirection(Path2DirectionSolid);
    EXPECT_EQ(shape.getPaths()[0]->getDirection(), Path2DirectionSolid);
    shape.setPathDirection(Path2DirectionHole, 0);
    // There is one path, so index 3 is out of range and the hole direction set just before has to
    // survive.
    shape.setPathDirection(Path2DirectionSolid, 3);
    EXPECT_EQ(shape.getBackPathDirection(), Path2DirectionHole);
}

TEST(ShapeTest, LengthBoxAndCopies) {
    Shape shape;
    shape.rect(0, 0, 10, 10);
    shape.rect(20, 0, 10, 30);
    // Three drawn sides each; the closing side is implied.
    EXPECT_FLOAT_EQ(shape.getLength(), 30.0f + 70.0f);
    EXPECT_EQ(shape.getBbox(), Rect(0, 0, 30, 30));
    // Nothing is pending after the length and box were read, so commitShape reports false; marking
    // the shape dirty makes it report true.
    EXPECT_FALSE(shape.commitShape());
    shape.markShapeDirty();
    EXPECT_TRUE(shape.commitShape());

    Shape copy(shape);
    ShapePtr dup(shape.duplicate());
    Shape assigned;
    assigned = shape;
    Shape copied;
    copied.copy(&shape);
    // Copying a shape onto itself must not empty it first, and a null source must leave the
    // contents alone.
    copied.copy(&copied);
    copied.copy(nullptr);
    // The original is moved after the copies were made. If a copy shared its segments, its box
    // would move too.
    shape.translate(100, 0);
    for (Shape* s : {&copy, dup.get(), &assigned, &copied}) {
        ASSERT_EQ(s->getPaths().size(), 2u);
        EXPECT_EQ(s->getBbox(), Rect(0, 0, 30, 30));
        EXPECT_FLOAT_EQ(s->getLength(), 100.0f);
    }
    shape.clear();
    EXPECT_TRUE(shape.getPaths().empty());
    shape.appendPath(nullptr);
    EXPECT_TRUE(shape.getPaths().empty());
}

TEST(ShapeTest, PointStripsAndSegmentCircle) {
    Shape shape;
    shape.lineStrip({Vec2(0, 0), Vec2(5, 5), Vec2(10, 0)});
    shape.smoothLineStrip({Vec2(0, 0), Vec2(6, 3)}, false, 5.0f);
    shape.smoothLineStrip({}, false, 5.0f);
    shape.segmentCircle(Vec2(0, 0), 10, 6);
    // Four calls give three paths, because the empty point list adds none.
    ASSERT_EQ(shape.getPaths().size(), 3u);
    EXPECT_EQ(shape.getPaths()[0]->getNumOfSegments(), 2u);
    EXPECT_EQ(shape.getPaths()[1]->getSegments()[0]->getOrder(), 3);
    EXPECT_EQ(shape.getPaths()[2]->getNumOfSegments(), 5u);
    // Finished paths end the current path: lineTo is ignored.
    shape.lineTo(1, 1);
    EXPECT_EQ(shape.getPaths()[2]->getNumOfSegments(), 5u);
}

TEST(ShapeTest, SplitByLength) {
    Shape shape;
    shape.rect(0, 0, 10, 10);
    shape.rect(20, 0, 10, 10);
    {
        ShapeParts parts(shape.split(0.0f));
        // At ratio 0 the first part holds no path at all, not one of zero length.
        EXPECT_TRUE(parts.first->getPaths().empty());
        EXPECT_EQ(parts.second->getPaths().size(), 2u);
    }
    {
        // Each square counts 30 drawn units, so half of 60 falls exactly between them. Neither
        // side may get an empty leftover path.
        ShapeParts parts(shape.split(0.5f));
        ASSERT_EQ(parts.first->getPaths().size(), 1u);
        ASSERT_EQ(parts.second->getPaths().size(), 1u);
        EXPECT_EQ(parts.first->getBbox(), Rect(0, 0, 10, 10));
        EXPECT_EQ(parts.second->getBbox(), Rect(20, 0, 10, 10));
        EXPECT_FALSE(parts.first->isDirty());
    }
    {
        ShapeParts parts(shape.split(0.75f));
        EXPECT_EQ(parts.first->getPaths().size(), 2u);
        // 0.75 · 60 = 45: the whole first square and 15 units of the second, whose other 15 go to
        // the second part.
        EXPECT_NEAR(parts.first->getLength(), 45.0f, 1e-4f);
        EXPECT_NEAR(parts.second->getLength(), 15.0f, 1e-4f);
    }
    ShapePtr middle(shape.split(0.25f, 0.75f));
    EXPECT_NEAR(middle->getLength(), 30.0f, 1e-4f);
    // A reversed or empty range still returns a shape the caller owns, with no paths in it.
    ShapePtr bad(shape.split(0.75f, 0.25f));
    EXPECT_TRUE(bad->getPaths().empty());
    ShapePtr same(shape.split(0.4f, 0.4f));
    EXPECT_TRUE(same->getPaths().empty());

    // Zero total length: no NaN ratios, everything goes to the first part.
    Shape dots;
    dots.moveTo(1, 1);
    dots.lineTo(1, 1);
    // The path has a segment but no length, so dividing by the total would be 0 / 0.
    ShapeParts parts(dots.split(0.5f));
    EXPECT_TRUE(std::isfinite(parts.first->getLength()));
    EXPECT_TRUE(ShapeTest::isFinite(parts.first->getBbox().getPoint()));
}

} // namespace
