/*
 * Checks the vertices that a fill cache writes into its drawable shape's vertex array: a fan of
 * the contour points, an anti-aliasing fringe strip when asked for, and a closing cover of two
 * triangles. Each test makes an Owner, whose build puts shape and settings into the drawable
 * before it forces a rebuild, and then compares paths, points and bounds from the cache with
 * vertices read through the same Owner. Offsets in the paths count from the start of the cache's
 * vertex block, not from the start of the array.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "shape/DrawableShape.h"
#include "shape/FlattenShape.h"
#include "shape/Shape.h"
#include "shape/ShapeFillCache.h"

using namespace Orvane::Core;

namespace {

// A drawable shape without parent or GL: the builders only need its settings
// and its vertex array.
struct Owner {
    Owner() : drawable(DrawableShape::create(nullptr, false)) {}
    // The settings must be in place before the forced rebuild, since fringe and flattening depend
    // on them. A failed rebuild is reported without stopping, because a fatal gtest assertion
    // needs a function returning void.
    ShapeFillCache* build(Shape* shape, bool antiAlias, float inverseScale = 1.0f) {
        drawable->setContentShape(shape);
        drawable->setAntiAlias(antiAlias);
        drawable->setInverseScale(inverseScale);
        ShapeFillCache* cache = drawable->getFillShapeCache();
        EXPECT_TRUE(cache->cacheShape(true));
        return cache;
    }
    // The offset is relative to the cache's block, like mFillOffset and mStrokeOffset, so those
    // can be passed here as they are.
    const ShapeBufferVertex& vertex(ShapeFillCache* cache, int offset) {
        return drawable->getVertexBuffer()->data()[cache->getVertexBlock()->getStart() + offset];
    }
    std::unique_ptr<DrawableShape> drawable;
};

TEST(ShapeFillCacheTest, PlainFillUsesThePointsAndACover) {
    Owner owner;
    std::unique_ptr<Shape> rect(Shape::createRect(10, 20, 30, 40));
    ShapeFillCache* cache = owner.build(rect.get(), false);
    ASSERT_EQ(cache->getCachedPaths()->size(), 1u);
    const PathCache& path = cache->getCachedPaths()->front();
    // One fan vertex for each corner and six for the cover; without anti-aliasing there is no
    // fringe between them.
    EXPECT_EQ(cache->getVertexBlock()->getSize(), 4 + 6);
    EXPECT_EQ(path.mFillOffset, 0);
    EXPECT_EQ(path.mFillCount, 4);
    EXPECT_EQ(path.mStrokeOffset, 0);
    EXPECT_EQ(path.mStrokeCount, 0);
    for (int i = 0; i < 4; ++i) {
        const ShapeBufferVertex& v = owner.vertex(cache, i);
        const PathFlattenPoint& p = cache->getCachedPoints()->at(static_cast<size_t>(i));
        EXPECT_EQ(v.x, p.mPoint.x);
        EXPECT_EQ(v.y, p.mPoint.y);
        EXPECT_EQ(v.u, 0.5f);
        EXPECT_EQ(v.v, 1.0f);
    }
    EXPECT_EQ(cache->getCachedBounds(), Rect(10, 20, 30, 40));
    // The cover follows the fan: the bounds grown by one unit, two triangles.
    const float cover[6][2] = {{9, 61}, {41, 61}, {41, 19}, {9, 61}, {41, 19}, {9, 19}};
    // The rectangle spans 10 to 40 and 20 to 60, so growing it by one gives 9 to 41 and 19 to 61.
    // The cover starts at offset 4, right behind the four fan vertices.
    for (int k = 0; k < 6; ++k) {
        const ShapeBufferVertex& v = owner.vertex(cache, 4 + k);
        EXPECT_EQ(v.x, cover[k][0]) << k;
        EXPECT_EQ(v.y, cover[k][1]) << k;
        EXPECT_EQ(v.u, 0.5f);
    }
    EXPECT_EQ(cache->getCachedFringeWidth(), 1.0f);
}

TEST(ShapeFillCacheTest, AntiAliasedFanAndFringe) {
    struct Case {
        bool twoContours;
        float inverseScale;
    };
    // The second case halves the fringe, the third adds a contour so that the fill is no longer
    // one convex outline.
    const Case cases[] = {{false, 1.0f}, {false, 0.5f}, {true, 1.0f}};
    for (const Case& c : cases) {
        Owner owner;
        std::unique_ptr<Shape> shape(Shape::createRect(10, 20, 30, 40));
        if (c.twoContours) {
            shape->rect(50, 50, 5, 5);
        }
        ShapeFillCache* cache = owner.build(shape.get(), true, c.inverseScale);
        const float f = c.inverseScale;
        const float woff = 0.5f * f;
        const PathCache& path = cache->getCachedPaths()->front();
        ASSERT_EQ(path.mCount, 4);
        EXPECT_EQ(path.mFillCount, 4);
        EXPECT_EQ(path.mStrokeOffset, 4);
        // Each of the four points gives an inner and an outer vertex, and two more close the
        // strip: 10 in all.
        EXPECT_EQ(path.mStrokeCount, 2 * 4 + 2);
        // One convex contour: the fringe's inner side lies on the fan's own
        // edge with u = 0.5; otherwise it reaches f + woff inside with u = 0.
        const float lw = c.twoContours ? f + woff : woff;
        const float lu = c.twoContours ? 0.0f : 0.5f;
        for (int i = 0; i < 4; ++i) {
            const PathFlattenPoint& p = cache->getCachedPoints()->at(static_cast<size_t>(i));
            const ShapeBufferVertex& fan = owner.vertex(cache, i);
            // The extrusion points into the shape: adding it shrinks the fan by half a fringe, and
            // subtracting it below moves the outer side out.
            EXPECT_FLOAT_EQ(fan.x, p.mPoint.x + p.mExtrudeX * woff);
            EXPECT_FLOAT_EQ(fan.y, p.mPoint.y + p.mExtrudeY * woff);
            const ShapeBufferVertex& inner = owner.vertex(cache, 4 + 2 * i);
            const ShapeBufferVertex& outer = owner.vertex(cache, 4 + 2 * i + 1);
            EXPECT_FLOAT_EQ(inner.x, p.mPoint.x + p.mExtrudeX * lw);
            EXPECT_FLOAT_EQ(inner.y, p.mPoint.y + p.mExtrudeY * lw);
            EXPECT_EQ(inner.u, lu);
            EXPECT_FLOAT_EQ(outer.x, p.mPoint.x - p.mExtrudeX * (f - woff));
            EXPECT_EQ(outer.u, 1.0f);
        }
        // The strip closes on its first two vertices.
        EXPECT_EQ(owner.vertex(cache, 12).x, owner.vertex(cache, 4).x);
        EXPECT_EQ(owner.vertex(cache, 12).u, lu);
        EXPECT_EQ(owner.vertex(cache, 13).y, owner.vertex(cache, 5).y);
        EXPECT_EQ(owner.vertex(cache, 13).u, 1.0f);
        // Bounds reach the outer fringe: half a fringe outside the rectangle.
        const Rect bounds = cache->getCachedBounds();
        // With a fringe of 1 the corner (10, 20) reaches out to (9.5, 19.5). The second contour
        // starts at (50, 50), so it does not change this minimum.
        EXPECT_NEAR(bounds.x, 10.0f - woff, 1e-4f);
        EXPECT_NEAR(bounds.y, 20.0f - woff, 1e-4f);
    }
}

TEST(ShapeFillCacheTest, EmptyContoursProduceNoVertices) {
    // The same (concave) contour alone and between two empty contours.
    const std::vector<Vec2> outline = {Vec2(10, 20), Vec2(10, 60), Vec2(40, 60), Vec2(40, 40), Vec2(25, 40),
                                       Vec2(25, 20), Vec2(10, 20)};
    // Two owners keep two separate vertex arrays, so both results stay readable for the comparison
    // at the end.
    Owner plain;
    Shape alone;
    alone.appendPath(Path::lineStrip(outline));
    ShapeFillCache* reference = plain.build(&alone, true);
    const PathCache expected = reference->getCachedPaths()->front();

    Owner owner;
    Shape shape;
    // A line back to its own start leaves a contour whose points all drop out, though it keeps its
    // entry in the path list.
    shape.moveTo(5, 5);
    shape.lineTo(5, 5);
    shape.appendPath(Path::lineStrip(outline));
    shape.moveTo(70, 70);
    shape.lineTo(70, 70);
    ShapeFillCache* cache = owner.build(&shape, true);
    ASSERT_EQ(cache->getCachedPaths()->size(), 3u);
    const std::vector<PathCache>& paths = *cache->getCachedPaths();
    EXPECT_EQ(paths[0].mCount, 0);
    EXPECT_EQ(paths[0].mFillCount + paths[0].mStrokeCount, 0);
    EXPECT_EQ(paths[2].mFillCount + paths[2].mStrokeCount, 0);
    // The empty contour in front takes no vertices, so the outline starts at the same offset as
    // when it stands alone.
    EXPECT_EQ(paths[1].mFillOffset, expected.mFillOffset);
    EXPECT_EQ(paths[1].mStrokeCount, expected.mStrokeCount);
    // The last (empty) contour still marks where the cover starts.
    EXPECT_EQ(paths[2].mStrokeOffset, expected.mStrokeOffset + expected.mStrokeCount);
    EXPECT_EQ(cache->getCachedBounds(), reference->getCachedBounds());
    // Fan, fringe and the six cover vertices; any vertex added by an empty contour would shift the
    // ones after it and show up here.
    const int used = expected.mFillCount + expected.mStrokeCount + 6;
    for (int k = 0; k < used; ++k) {
        EXPECT_EQ(owner.vertex(cache, k).x, plain.vertex(reference, k).x) << k;
        EXPECT_EQ(owner.vertex(cache, k).u, plain.vertex(reference, k).u) << k;
    }
}

TEST(ShapeFillCacheTest, ToleranceFollowsInverseScale) {
    std::unique_ptr<Shape> circle(Shape::createCircle(0, 0, 40));
    int previous = 0;
    // A falling inverse scale means a finer tolerance, so the point count has to rise strictly
    // from round to round.
    for (float inverseScale : {4.0f, 1.0f, 0.25f}) {
        Owner owner;
        ShapeFillCache* cache = owner.build(circle.get(), false, inverseScale);
        // Flattening the same circle directly with the same value shows that the cache hands its
        // inverse scale on unchanged.
        FlattenShape reference;
        reference.flatten(circle.get(), inverseScale);
        const int count = cache->getCachedPaths()->front().mCount;
        EXPECT_EQ(count, reference.getPaths()->front().mCount);
        EXPECT_GT(count, previous) << inverseScale;
        previous = count;
        EXPECT_EQ(cache->getCachedFringeWidth(), inverseScale);
    }
}

TEST(ShapeFillCacheTest, NonForcedRebuildWaitsForAnEmptyArray) {
    Owner owner;
    std::unique_ptr<Shape> rect(Shape::createRect(0, 0, 5, 5));
    ShapeFillCache* cache = owner.build(rect.get(), false);
    // The first build has left vertices in the array, so a rebuild that is not forced is refused,
    // while a forced one goes through.
    EXPECT_FALSE(cache->cacheShape(false));
    EXPECT_TRUE(cache->cacheShape(true));
    // Without a content shape a rebuild gives no contours, only the cover.
    owner.drawable->setContentShape(nullptr);
    EXPECT_TRUE(cache->cacheShape(true));
    EXPECT_TRUE(cache->getCachedPaths()->empty());
    EXPECT_EQ(cache->getVertexBlock()->getSize(), 6);
}

} // namespace
