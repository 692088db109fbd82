/*
 * Checks the strip geometry that a stroke cache writes for a drawable's shape: vertex counts,
 * positions, texture coordinates and bounds for caps, joins and closed contours. Most tests go
 * through StrokeOwner, which sets the style on a drawable, runs cacheShape and hands back the
 * cache; the results are then read from the cached paths and from the cache's block in the
 * drawable's vertex buffer. The curve division and round join tests call the static functions
 * directly, with no drawable. A last sweep over styles checks that the reserved block is large
 * enough for what was written.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "shape/DrawableShape.h"
#include "shape/Shape.h"
#include "shape/ShapeStrokeCache.h"

using namespace Orvane::Core;

namespace {

// Holds the drawable that the returned cache is read through, so it has to outlive each use of
// that cache. The shape is passed as a raw pointer and stays owned by the test's own unique_ptr.
struct StrokeOwner {
    StrokeOwner() : drawable(DrawableShape::create(nullptr, false)) {}
    ShapeStrokeCache* build(Shape* shape, float width, bool antiAlias, DrawableShapeJoinStyle join,
                            DrawableShapeCapStyle cap, float inverseScale = 1.0f) {
        drawable->setContentShape(shape);
        drawable->setStrokeWidth(width);
        drawable->setAntiAlias(antiAlias);
        drawable->setLineJoin(join);
        drawable->setLineCap(cap);
        drawable->setInverseScale(inverseScale);
        // The cache is fetched and filled after all setters have run, so that it is built with the
        // style under test.
        ShapeStrokeCache* cache = drawable->getStrokeCache();
        EXPECT_TRUE(cache->cacheShape(true));
        return cache;
    }
    const ShapeBufferVertex& vertex(ShapeStrokeCache* cache, int offset) {
        // Offsets count from the start of this cache's block, not from the start of the buffer.
        // The reference points into the buffer's storage, so it must not be kept across a rebuild.
        return drawable->getVertexBuffer()->data()[cache->getVertexBlock()->getStart() + offset];
    }
    std::unique_ptr<DrawableShape> drawable;
};

Shape* openLine(std::vector<Vec2> points) {
    Shape* shape = new Shape();
    shape->appendPath(Path::lineStrip(points));
    return shape;
}

TEST(ShapeStrokeCacheTest, CurveDivisions) {
    const float pi = 3.1415927f;
    // The expected counts agree with ceil(arc / (2·acos(r / (r + tol)))) and a minimum of 2. For r
    // = 2 and tol = 0.25 the step is 2·acos(0.889) ≈ 0.952, and pi / 0.952 ≈ 3.3 gives 4. A zero
    // radius would give 1 and is raised to 2.
    EXPECT_EQ(ShapeStrokeCache::hvCurveDivsS(2.0f, pi, 0.25f), 4);
    EXPECT_EQ(ShapeStrokeCache::hvCurveDivsS(10.0f, pi, 0.25f), 8);
    EXPECT_EQ(ShapeStrokeCache::hvCurveDivsS(0.0f, pi, 0.25f), 2);
    EXPECT_EQ(ShapeStrokeCache::hvCurveDivsS(0.5f, 0.1f, 0.25f), 2);
    // Degenerate tolerances stay bounded.
    const int zero = ShapeStrokeCache::hvCurveDivsS(5.0f, pi, 0.0f);
    EXPECT_GE(zero, 2);
    EXPECT_LE(zero, 1024);
    // Only a range is asserted for a NaN radius: the count drives loops and allocations, so it has
    // to be bounded, whatever its exact value.
    const int nan = ShapeStrokeCache::hvCurveDivsS(std::nanf(""), pi, 0.25f);
    EXPECT_GE(nan, 2);
    EXPECT_LE(nan, 1024);
}

TEST(ShapeStrokeCacheTest, WidthIsClampedBetweenFringeAndMaximum) {
    struct Case {
        float width;
        float inverseScale;
        float expected;
    };
    // The lower limit is the fringe width, which equals the inverse scale here. So 0.3 is raised
    // to 1 at scale 1 but kept at scale 0.25, and a negative width ends at the fringe too. 250 is
    // cut to the maximum of 200.
    const Case cases[] = {
        {250.0f, 1.0f, 200.0f}, {0.3f, 1.0f, 1.0f}, {0.3f, 0.25f, 0.3f}, {-4.0f, 1.0f, 1.0f}, {12.0f, 1.0f, 12.0f},
    };
    std::unique_ptr<Shape> line(openLine({Vec2(0, 0), Vec2(10, 0)}));
    for (const Case& c : cases) {
        // A fresh owner for each case keeps an earlier cached width from satisfying a later check.
        StrokeOwner owner;
        ShapeStrokeCache* cache = owner.build(line.get(), c.width, false, DrawableShapeJoinMiter,
                                              DrawableShapeCapButt, c.inverseScale);
        EXPECT_FLOAT_EQ(cache->getCachedStrokeWidth(), c.expected) << c.width;
        EXPECT_FLOAT_EQ(cache->getCachedFringeWidth(), c.inverseScale);
    }
}

TEST(ShapeStrokeCacheTest, OpenTwoPointLineWithButtCaps) {
    StrokeOwner owner;
    std::unique_ptr<Shape> line(openLine({Vec2(10, 20), Vec2(50, 20)}));
    ShapeStrokeCache* cache = owner.build(line.get(), 10.0f, false, DrawableShapeJoinMiter, DrawableShapeCapButt);
    const PathCache& path = cache->getCachedPaths()->front();
    EXPECT_FALSE(path.mClosed);
    // Both points are line ends, so there are no body vertices: 4 for the start cap and 4 for the
    // end cap.
    ASSERT_EQ(path.mStrokeCount, 8);
    // d = (1, 0), dl = (0, -1), w = 5, fringe 1: the outer ends carry v = 0.
    const float expected[8][4] = {
        {9, 15, 0, 0}, {9, 25, 1, 0}, {10, 15, 0, 1}, {10, 25, 1, 1},
        {50, 15, 0, 1}, {50, 25, 1, 1}, {51, 15, 0, 0}, {51, 25, 1, 0},
    };
    for (int k = 0; k < 8; ++k) {
        const ShapeBufferVertex& v = owner.vertex(cache, k);
        EXPECT_FLOAT_EQ(v.x, expected[k][0]) << k;
        EXPECT_FLOAT_EQ(v.y, expected[k][1]) << k;
        EXPECT_EQ(v.u, expected[k][2]) << k;
        EXPECT_EQ(v.v, expected[k][3]) << k;
    }
    // The bounds include the fringe in x: 9 to 51 gives a width of 42, and y from 15 to 25 gives a
    // height of 10.
    EXPECT_EQ(cache->getCachedBounds(), Rect(9, 15, 42, 10));
}

TEST(ShapeStrokeCacheTest, CapStylesAndClosedContours) {
    // One body point (a right angle that needs no bevel): 2 body vertices.
    std::unique_ptr<Shape> bent(openLine({Vec2(0, 0), Vec2(20, 0), Vec2(20, 20)}));
    // The radius is half the stroke width of 3. By the same step rule, 2·acos(1.5 / 1.75) ≈ 1.08
    // and pi / 1.08 ≈ 2.9, so ncap is 3 and a round cap takes 2·3 + 2 = 8 vertices.
    const int ncap = ShapeStrokeCache::hvCurveDivsS(1.5f, 3.1415927f, 0.25f);
    struct Case {
        DrawableShapeCapStyle cap;
        int count;
    };
    // Each total is start cap + body + end cap. A style value outside the known ones writes no cap
    // vertices, which leaves the 2 of the body.
    const Case cases[] = {
        {DrawableShapeCapButt, 4 + 2 + 4},
        {DrawableShapeCapSquare, 8 + 2 + 10},
        {DrawableShapeCapRound, (2 * ncap + 2) + 2 + (2 * ncap + 2)},
        {static_cast<DrawableShapeCapStyle>(9), 2},
    };
    for (const Case& c : cases) {
        StrokeOwner owner;
        ShapeStrokeCache* cache = owner.build(bent.get(), 3.0f, false, DrawableShapeJoinMiter, c.cap);
        EXPECT_EQ(cache->getCachedPaths()->front().mStrokeCount, c.count) << c.cap;
    }

    // A closed contour's strip ends on its first two vertices, u 0 then 1.
    StrokeOwner owner;
    std::unique_ptr<Shape> rect(Shape::createRect(0, 0, 20, 20));
    ShapeStrokeCache* cache = owner.build(rect.get(), 4.0f, true, DrawableShapeJoinMiter, DrawableShapeCapButt);
    const PathCache& path = cache->getCachedPaths()->front();
    ASSERT_TRUE(path.mClosed);
    // Four corners with two vertices each, plus the repeated first pair that closes the strip.
    ASSERT_EQ(path.mStrokeCount, 2 * 4 + 2);
    const ShapeBufferVertex& first = owner.vertex(cache, 0);
    const ShapeBufferVertex& second = owner.vertex(cache, 1);
    const ShapeBufferVertex& beforeLast = owner.vertex(cache, path.mStrokeCount - 2);
    const ShapeBufferVertex& last = owner.vertex(cache, path.mStrokeCount - 1);
    EXPECT_EQ(beforeLast.x, first.x);
    EXPECT_EQ(beforeLast.y, first.y);
    EXPECT_EQ(beforeLast.u, 0.0f);
    EXPECT_EQ(last.x, second.x);
    EXPECT_EQ(last.y, second.y);
    EXPECT_EQ(last.u, 1.0f);
    // Anti-aliased half width: 2 + 0.5; miter corners sqrt(2) * 2.5 out.
    EXPECT_NEAR(cache->getCachedBounds().x, -2.5f, 1e-4f);
    // z is the width of the bounds: 20 plus 2.5 on both sides.
    EXPECT_NEAR(cache->getCachedBounds().z, 25.0f, 1e-4f);
}

TEST(ShapeStrokeCacheTest, RoundJoinHasAtLeastTwoSteps) {
    // A very slight left turn at (10, 0).
    PathFlattenPoint p0(0, 0, 1);
    // Directions and extrusion are normally worked out before the join is built; here they are
    // filled in by hand because the function is called on its own.
    p0.mDirX = 1;
    p0.mDirY = 0;
    PathFlattenPoint p1(10, 0, 1 | ShapeCache::kLeft | ShapeCache::kBevel);
    p1.mDirX = std::cos(0.01f);
    p1.mDirY = -std::sin(0.01f);
    p1.mExtrudeX = 0;
    p1.mExtrudeY = -1;
    ShapeBufferVertex out[40];
    ShapeVertexWriter writer(out, 0, 40);
    // A turn of 0.01 rad would need 0.01 / pi · 8 ≈ 0.03 steps, so the minimum of 2 applies and 8
    // vertices are written.
    EXPECT_EQ(ShapeStrokeCache::roundJoinS(writer, 0, p0, p1, 5, 5, 0, 1, 8, 1), 2 * 2 + 4);
    // A half turn uses every division.
    p1.mDirX = -1;
    p1.mDirY = 0;
    // The start offset is 0 again, so this call overwrites the first join, and the returned 20
    // counts from the beginning of the array.
    EXPECT_EQ(ShapeStrokeCache::roundJoinS(writer, 0, p0, p1, 5, 5, 0, 1, 8, 1), 2 * 8 + 4);
    EXPECT_FALSE(writer.overflowed());
    // Arc vertices lie on the circle of the join.
    for (int k = 3; k < 2 * 8 + 2; k += 2) {
        // The join is centred on p1 at (10, 0) with half width 5; the rim vertices sit in the odd
        // slots 3 to 17.
        EXPECT_NEAR(std::hypot(out[k].x - 10.0f, out[k].y), 5.0f, 1e-4f) << k;
    }
}

TEST(ShapeStrokeCacheTest, BlockSizeBoundsEveryStyle) {
    std::vector<std::unique_ptr<Shape>> shapes;
    shapes.emplace_back(Shape::createCircle(50, 50, 30));
    // A zigzag with near reversals, which puts sharp turns into the join code.
    shapes.emplace_back(openLine({Vec2(0, 0), Vec2(40, 2), Vec2(0, 4), Vec2(40, 30), Vec2(1, 31)}));
    Shape* star = new Shape();
    std::vector<Vec2> points;
    for (int k = 0; k <= 10; ++k) {
        // The step is a tenth of a full turn and the radius alternates between 40 and 6, giving a
        // five-pointed star. Point 10 falls back on point 0, so the outline meets itself.
        const float a = static_cast<float>(k) * 0.6283185f;
        const float r = (k % 2) == 0 ? 40.0f : 6.0f;
        points.emplace_back(50 + r * std::cos(a), 50 + r * std::sin(a));
    }
    star->appendPath(Path::lineStrip(points));
    shapes.emplace_back(star);
    shapes.emplace_back(Shape::createRoundRect(0, 0, 30, 20, 5, RoundRectAll));
    for (auto& shape : shapes) {
        for (int join = 0; join < 3; ++join) {
            for (int cap = 0; cap < 3; ++cap) {
                for (bool antiAlias : {false, true}) {
                    for (float width : {0.5f, 3.0f, 30.0f}) {
                        StrokeOwner owner;
                        ShapeStrokeCache* cache =
                            owner.build(shape.get(), width, antiAlias, static_cast<DrawableShapeJoinStyle>(join),
                                        static_cast<DrawableShapeCapStyle>(cap));
                        int used = 0;
                        for (const PathCache& path : *cache->getCachedPaths()) {
                            // Each path's strip has to start where the previous one ended, without
                            // gaps; otherwise the sum below would not be the space really used.
                            EXPECT_EQ(path.mStrokeOffset, used);
                            used += path.mStrokeCount;
                        }
                        // Rules out an empty result, which would meet the size bound trivially.
                        EXPECT_GT(used, 0);
                        EXPECT_LE(used, cache->getVertexBlock()->getSize())
                            << "join " << join << " cap " << cap << " aa " << antiAlias << " width " << width;
                    }
                }
            }
        }
    }
}

} // namespace
