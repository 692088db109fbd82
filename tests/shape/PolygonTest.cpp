/*
 * Checks area, inside tests, offsetting, splitting and the conversion between polygons and shapes.
 * A polygon holds its float points together with an integer copy scaled by 100 in Clipper's point
 * type, and the two must stay in step however the polygon was filled. Offsetting and splitting add
 * new polygons to a vector, kept here in an Owned holder, while flatFromShape overwrites the
 * polygon it is called on.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "shape/Polygon.h"
#include "shape/PolygonPrivateData.h"
#include "shape/Shape.h"
#include "ShapeTestUtil.h"

using namespace Orvane::Core;
using ShapeTest::expectNear;
using ShapeTest::Owned;

namespace {

const std::vector<Vec2> kSquare{Vec2(0, 0), Vec2(10, 0), Vec2(10, 10), Vec2(0, 10)};

// Searches all points, because a result may start at a different corner or run the other way
// round.
bool hasCorner(const Polygon& polygon, const Vec2& corner) {
    for (const Vec2& p : polygon.points()) {
        if (p.equal(corner, 1e-6f)) {
            return true;
        }
    }
    return false;
}

void expectScaledCopyMatches(const Polygon& polygon) {
    const std::vector<ClipperLib::IntPoint>& scaled = polygon.privateScaledPoints()->mScaledPoints;
    // The sizes must agree before the loop indexes both lists. A failure here leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(scaled.size(), polygon.points().size());
    for (size_t i = 0; i < scaled.size(); ++i) {
        EXPECT_EQ(scaled[i].X, static_cast<ClipperLib::cInt>(polygon.points()[i].x * 100.0f));
        EXPECT_EQ(scaled[i].Y, static_cast<ClipperLib::cInt>(polygon.points()[i].y * 100.0f));
    }
}

TEST(PolygonTest, AreaAndInsideTest) {
    Polygon square(kSquare);
    std::vector<Vec2> reversed(kSquare.rbegin(), kSquare.rend());
    Polygon clockwise(reversed);
    EXPECT_FLOAT_EQ(square.getArea(), 100.0f);
    // Area is reported without sign, so both windings give 100.
    EXPECT_FLOAT_EQ(clockwise.getArea(), 100.0f);
    EXPECT_TRUE(square.isPointInside(Vec2(5, 5)));
    EXPECT_FALSE(square.isPointInside(Vec2(15, 5)));
    EXPECT_FALSE(square.isPointInside(Vec2(5, -1)));
    EXPECT_TRUE(clockwise.isPointInside(Vec2(9.9f, 0.1f)));

    // Even-odd: the overlap of a doubly wound outline is outside.
    Polygon star({Vec2(0, 0), Vec2(10, 0), Vec2(10, 10), Vec2(0, 10), Vec2(0, 0), Vec2(10, 0), Vec2(10, 10),
                  Vec2(0, 10)});
    EXPECT_FALSE(star.isPointInside(Vec2(5, 5)));

    Polygon empty;
    EXPECT_EQ(empty.getArea(), 0.0f);
    EXPECT_FALSE(empty.isPointInside(Vec2(0, 0)));
    EXPECT_EQ(empty.getPointCount(), 0);
}

TEST(PolygonTest, ScaledCopyTruncatesTowardZero) {
    Polygon polygon;
    // Scaled by 100 these become 123.9 and -123.9. Dropping the fraction gives -123, where
    // rounding down would give -124.
    polygon.addPoint(1.239f, -1.239f);
    polygon.addPoint(Vec2(-0.019f, 0.5f));
    const std::vector<ClipperLib::IntPoint>& scaled = polygon.privateScaledPoints()->mScaledPoints;
    ASSERT_EQ(scaled.size(), 2u);
    EXPECT_EQ(scaled[0].X, 123);
    EXPECT_EQ(scaled[0].Y, -123);
    EXPECT_EQ(scaled[1].X, -1);
    EXPECT_EQ(scaled[1].Y, 50);
    polygon.clear();
    EXPECT_EQ(polygon.getPointCount(), 0);
    EXPECT_TRUE(polygon.privateScaledPoints()->mScaledPoints.empty());

    Polygon fromList(kSquare);
    expectScaledCopyMatches(fromList);
}

TEST(PolygonTest, ExpandWithMiterJoins) {
    Polygon square(kSquare);
    Owned<Polygon> grown;
    square.expandPolygon(grown.items, 1.0f);
    ASSERT_EQ(grown.items.size(), 1u);
    const Polygon& g = *grown.items[0];
    EXPECT_TRUE(hasCorner(g, Vec2(-1, -1)));
    EXPECT_TRUE(hasCorner(g, Vec2(11, 11)));
    // Each side grows by 1 at both ends: 12 * 12 = 144. Cut or rounded corners would give less.
    EXPECT_FLOAT_EQ(g.getArea(), 144.0f);
    for (const Vec2& p : g.points()) {
        EXPECT_EQ(p.x, std::trunc(p.x));
        EXPECT_EQ(p.y, std::trunc(p.y));
    }
    expectScaledCopyMatches(g);

    Owned<Polygon> shrunk;
    square.expandPolygon(shrunk.items, -2.0f);
    ASSERT_EQ(shrunk.items.size(), 1u);
    EXPECT_FLOAT_EQ(shrunk.items[0]->getArea(), 36.0f);

    Owned<Polygon> gone;
    // Shrinking by 6 exceeds half the width of 10, so nothing is left and no polygon is added.
    square.expandPolygon(gone.items, -6.0f);
    EXPECT_TRUE(gone.items.empty());
    Polygon empty;
    empty.expandPolygon(gone.items, 3.0f);
    EXPECT_TRUE(gone.items.empty());
}

TEST(PolygonTest, SplitOverlaps) {
    // The two diagonals cross at (5,5), leaving two triangles of base 10 and height 5, 25 each.
    // They wind in opposite directions, so their signed areas would cancel if they were not
    // separated.
    Polygon figureEight({Vec2(0, 0), Vec2(10, 10), Vec2(10, 0), Vec2(0, 10)});
    Owned<Polygon> parts;
    figureEight.splitOverlapPolygon(parts.items);
    ASSERT_EQ(parts.items.size(), 2u);
    for (Polygon* part : parts.items) {
        EXPECT_NEAR(part->getArea(), 25.0f, 1e-3f);
    }

    Polygon square(kSquare);
    Owned<Polygon> one;
    square.splitOverlapPolygon(one.items);
    ASSERT_EQ(one.items.size(), 1u);
    EXPECT_EQ(one.items[0]->getPointCount(), 4);
    for (const Vec2& corner : kSquare) {
        EXPECT_TRUE(hasCorner(*one.items[0], corner));
    }
}

TEST(PolygonTest, HugeAndNonFiniteCoordinatesDoNotThrow) {
    // Scaled by 100, these values exceed a 64-bit integer or even the float range. Only the
    // absence of an exception is checked, not the result.
    Polygon polygon({Vec2(0, 0), Vec2(1e30f, 0), Vec2(std::nanf(""), 5), Vec2(-1e38f, 1e38f)});
    Owned<Polygon> out;
    polygon.expandPolygon(out.items, 1.0f);
    polygon.splitOverlapPolygon(out.items);
    SUCCEED();
}

TEST(PolygonTest, SmoothAndFlatten) {
    Polygon empty;
    std::unique_ptr<Shape> none(empty.smoothToShape(5.0f));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->getPaths().empty());

    std::vector<Vec2> arc;
    for (int i = 0; i <= 40; ++i) {
        const float a = 3.1415927f * static_cast<float>(i) / 40.0f;
        arc.emplace_back(50.0f * std::cos(a), 50.0f * std::sin(a));
    }
    Polygon outline(arc);
    std::unique_ptr<Shape> smooth(outline.smoothToShape(5.0f));
    ASSERT_EQ(smooth->getPaths().size(), 1u);
    EXPECT_FALSE(smooth->getPaths()[0]->isClosed());
    // 41 points divided by 4 is 10, so at most 9 segments may remain: smoothing has to merge
    // samples, not join each pair.
    EXPECT_LT(smooth->getPaths()[0]->getNumOfSegments(), arc.size() / 4);

    // Flattening replaces the points; a rectangle gives its four corners.
    Polygon target({Vec2(1, 1), Vec2(2, 2)});
    std::unique_ptr<Shape> rect(Shape::createRect(0, 0, 10, 20));
    target.flatFromShape(rect.get(), 10.0f);
    ASSERT_EQ(target.getPointCount(), 4);
    EXPECT_TRUE(hasCorner(target, Vec2(10, 20)));
    EXPECT_FLOAT_EQ(target.getArea(), 200.0f);
    expectScaledCopyMatches(target);

    // A smoothed curve flattens back close to the original outline.
    Polygon back;
    back.flatFromShape(smooth.get(), 0.25f);
    ASSERT_GT(back.getPointCount(), 4);
    for (const Vec2& p : back.points()) {
        // The arc is centred on the origin, so the distance from there should stay within 5
        // percent of the radius of 50.
        EXPECT_NEAR(p.length(), 50.0f, 2.5f);
    }
    // A null shape empties the polygon and does not keep the old points.
    back.flatFromShape(nullptr, 1.0f);
    EXPECT_EQ(back.getPointCount(), 0);
}

} // namespace
