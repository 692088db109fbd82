#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "shape/Shape.h"
#include "shape/ShapeCache.h"

using namespace Orvane::Core;

namespace {

// Flattens a shape at scale 1 into a builder without owner and measures it.
struct Measured {
    explicit Measured(Shape* shape) : cache(nullptr) {
        cache.getFlattener()->flatten(shape, 1.0f);
        cache.calculateCachedPathLengths();
    }
    const PathFlattenPoint& point(int contour, int i) {
        const PathCache& path = cache.getCachedPaths()->at(static_cast<size_t>(contour));
        return cache.getCachedPoints()->at(static_cast<size_t>(path.mFirst + i));
    }
    void joins(float w, int join, float miterLimit) {
        cache.calculateJoins(cache.getCachedPaths(), cache.getCachedPoints(), w, join, miterLimit);
    }
    ShapeCache cache;
};

Shape* lShape() {
    Shape* shape = new Shape();
    shape->appendPath(Path::lineStrip(
        {Vec2(0, 0), Vec2(0, 20), Vec2(20, 20), Vec2(20, 10), Vec2(10, 10), Vec2(10, 0), Vec2(0, 0)}));
    return shape;
}

TEST(ShapeCacheTest, DirectionsLengthsAndClosingDuplicate) {
    std::unique_ptr<Shape> shape(Shape::createRect(0, 0, 10, 20));
    Measured m(shape.get());
    const PathCache& path = m.cache.getCachedPaths()->front();
    ASSERT_EQ(path.mCount, 4);
    EXPECT_TRUE(path.mClosed);
    for (int i = 0; i < 4; ++i) {
        const PathFlattenPoint& p = m.point(0, i);
        const PathFlattenPoint& next = m.point(0, (i + 1) % 4);
        const float dx = next.mPoint.x - p.mPoint.x;
        const float dy = next.mPoint.y - p.mPoint.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        EXPECT_FLOAT_EQ(p.mLength, length);
        EXPECT_FLOAT_EQ(p.mDirX, dx / length);
        EXPECT_FLOAT_EQ(p.mDirY, dy / length);
    }
}

TEST(ShapeCacheTest, ConvexityAndMiterExtrusion) {
    std::unique_ptr<Shape> square(Shape::createRect(0, 0, 10, 10));
    Measured m(square.get());
    m.joins(1.0f, 2, 10.0f);
    const PathCache& path = m.cache.getCachedPaths()->front();
    EXPECT_TRUE(path.mConvex);
    EXPECT_EQ(path.mBevelCount, 0);
    for (int i = 0; i < 4; ++i) {
        const PathFlattenPoint& p = m.point(0, i);
        EXPECT_EQ(p.mFlags, ShapeCache::kCorner | ShapeCache::kLeft) << i;
        // The miter point of a right angle lies on the diagonal, sqrt(2) away,
        // towards the inside of a solid contour.
        EXPECT_NEAR(std::hypot(p.mExtrudeX, p.mExtrudeY), std::sqrt(2.0f), 1e-5f);
        const Vec2 inward(5.0f - p.mPoint.x, 5.0f - p.mPoint.y);
        EXPECT_GT(p.mExtrudeX * inward.x + p.mExtrudeY * inward.y, 0.0f);
    }

    // A reflex point clears convexity and lacks the left flag.
    std::unique_ptr<Shape> l(lShape());
    Measured ml(l.get());
    ml.joins(1.0f, 2, 10.0f);
    const PathCache& lp = ml.cache.getCachedPaths()->front();
    ASSERT_EQ(lp.mCount, 6);
    EXPECT_FALSE(lp.mConvex);
    int left = 0;
    for (int i = 0; i < lp.mCount; ++i) {
        left += (ml.point(0, i).mFlags & ShapeCache::kLeft) != 0 ? 1 : 0;
    }
    EXPECT_EQ(left, 5);
}

TEST(ShapeCacheTest, BevelAndInnerBevelThresholds) {
    struct Case {
        float w;
        int join;
        float miterLimit;
        int bevelsPerCorner; // points of the square that get flag 4
        bool innerBevel;     // flag 8 on the corners
    };
    // Square corners: dmr2 = 0.5 before scaling.
    const Case cases[] = {
        {0.0f, 2, 10.0f, 0, true},  // w = 0: limit 1.01, 0.5 * 1.0201 < 1
        {2.0f, 2, 10.0f, 0, false}, // limit 10 / 2 = 5
        {20.0f, 2, 10.0f, 0, true}, // limit max(1.01, 0.5)
        {2.0f, 2, 1.2f, 1, false},  // 0.5 * 1.44 < 1: beveled miter
        {2.0f, 1, 10.0f, 1, false}, // bevel join
        {2.0f, 0, 10.0f, 1, false}, // round join
        {2.0f, 7, 10.0f, 0, false}, // unknown style acts as miter
    };
    std::unique_ptr<Shape> square(Shape::createRect(0, 0, 10, 10));
    for (const Case& c : cases) {
        Measured m(square.get());
        m.joins(c.w, c.join, c.miterLimit);
        int bevels = 0;
        for (int i = 0; i < 4; ++i) {
            const int flags = m.point(0, i).mFlags;
            bevels += (flags & ShapeCache::kBevel) != 0 ? 1 : 0;
            EXPECT_EQ((flags & ShapeCache::kInnerBevel) != 0, c.innerBevel) << c.w << " " << c.join;
        }
        EXPECT_EQ(bevels, 4 * c.bevelsPerCorner) << c.w << " " << c.join << " " << c.miterLimit;
        EXPECT_EQ(m.cache.getCachedPaths()->front().mBevelCount, (c.innerBevel || c.bevelsPerCorner) ? 4 : 0);
    }

    // A spike: the miter limit 10 bevels it only when dmr2 < 0.01, and a point
    // that is no segment end (no corner flag) is never beveled.
    Shape spike;
    spike.appendPath(Path::lineStrip({Vec2(0, 0), Vec2(100, 1), Vec2(0, 2), Vec2(0, 0)}));
    Measured ms(&spike);
    ms.joins(1.0f, 2, 10.0f);
    const PathFlattenPoint& tip = ms.point(0, 1);
    ASSERT_NEAR(tip.mPoint.x, 100.0f, 1e-4f);
    EXPECT_NE(tip.mFlags & ShapeCache::kBevel, 0);
    const PathFlattenPoint& base = ms.point(0, 0);
    EXPECT_EQ(base.mFlags & ShapeCache::kBevel, 0);
    (*ms.cache.getCachedPoints())[1].mFlags &= ~ShapeCache::kCorner;
    ms.joins(1.0f, 1, 10.0f);
    EXPECT_EQ(ms.point(0, 1).mFlags & ShapeCache::kBevel, 0);
}

TEST(ShapeCacheTest, EmptyContourIsSkipped) {
    Shape shape;
    shape.moveTo(5, 5);
    shape.lineTo(5, 5);
    Measured m(&shape);
    ASSERT_EQ(m.cache.getCachedPaths()->size(), 1u);
    EXPECT_EQ(m.cache.getCachedPaths()->front().mCount, 0);
    m.joins(1.0f, 2, 10.0f);
    EXPECT_EQ(m.cache.getCachedPaths()->front().mBevelCount, 0);
    EXPECT_FALSE(m.cache.getCachedPaths()->front().mConvex);
}

// Points of a corner at (0, 10) between a segment going down (+y) and one
// going right (+x): a left turn for y down.
std::vector<PathFlattenPoint> cornerPoints(int flags, bool leftTurn) {
    std::vector<PathFlattenPoint> pts(2);
    pts[0] = PathFlattenPoint(0, 0, 1);
    pts[0].mDirX = 0;
    pts[0].mDirY = 1;
    pts[1] = PathFlattenPoint(0, 10, flags | (leftTurn ? ShapeCache::kLeft : 0));
    pts[1].mDirX = leftTurn ? 1.0f : -1.0f;
    pts[1].mDirY = 0;
    // Miter point of the right angle.
    pts[1].mExtrudeX = 1.0f;
    pts[1].mExtrudeY = leftTurn ? -1.0f : 1.0f;
    return pts;
}

TEST(ShapeCacheTest, BevelJoinSequences) {
    struct Case {
        bool left;
        int flags;
        int count;
    };
    const Case cases[] = {
        {true, ShapeCache::kBevel, 8},
        {true, 0, 10},
        {false, ShapeCache::kBevel, 8},
        {false, ShapeCache::kInnerBevel, 10},
    };
    for (const Case& c : cases) {
        std::vector<PathFlattenPoint> pts = cornerPoints(c.flags | ShapeCache::kCorner, c.left);
        ShapeBufferVertex out[12];
        ShapeVertexWriter writer(out, 100, 112);
        const int end = ShapeCache::bevelJoins(writer, 100, pts[0], pts[1], 2.0f, 3.0f, 0.0f, 1.0f, 1.0f);
        ASSERT_EQ(end - 100, c.count);
        EXPECT_FALSE(writer.overflowed());
        const PathFlattenPoint& p1 = pts[1];
        const float dl0x = pts[0].mDirY;
        const float dl0y = -pts[0].mDirX;
        if (c.left) {
            // (l0, lu) then (p1 - dl0 * rw, ru); l0 is the miter point without flag 8.
            EXPECT_FLOAT_EQ(out[0].x, p1.mPoint.x + p1.mExtrudeX * 2.0f);
            EXPECT_FLOAT_EQ(out[0].y, p1.mPoint.y + p1.mExtrudeY * 2.0f);
            EXPECT_EQ(out[0].u, 0.0f);
            EXPECT_FLOAT_EQ(out[1].x, p1.mPoint.x - dl0x * 3.0f);
            EXPECT_FLOAT_EQ(out[1].y, p1.mPoint.y - dl0y * 3.0f);
            EXPECT_EQ(out[1].u, 1.0f);
            if (c.count == 10) {
                EXPECT_EQ(out[2].x, p1.mPoint.x);
                EXPECT_EQ(out[2].u, 0.5f);
            }
        } else {
            // (p1 + dl0 * lw, lu) then (r0, ru); r0 with flag 8 is p1 - dl0 * rw.
            EXPECT_FLOAT_EQ(out[0].x, p1.mPoint.x + dl0x * 2.0f);
            EXPECT_FLOAT_EQ(out[0].y, p1.mPoint.y + dl0y * 2.0f);
            if (c.flags & ShapeCache::kInnerBevel) {
                EXPECT_FLOAT_EQ(out[1].x, p1.mPoint.x - dl0x * 3.0f);
                EXPECT_FLOAT_EQ(out[1].y, p1.mPoint.y - dl0y * 3.0f);
            } else {
                EXPECT_FLOAT_EQ(out[1].x, p1.mPoint.x - p1.mExtrudeX * 3.0f);
            }
        }
        for (int k = 0; k < c.count; ++k) {
            EXPECT_EQ(out[k].v, 1.0f);
            EXPECT_EQ(out[k].w, 1.0f);
        }
    }
    // Writes past the block are dropped and reported.
    std::vector<PathFlattenPoint> pts = cornerPoints(ShapeCache::kCorner | ShapeCache::kBevel, true);
    ShapeBufferVertex small[4];
    ShapeVertexWriter writer(small, 0, 4);
    EXPECT_EQ(ShapeCache::bevelJoins(writer, 0, pts[0], pts[1], 1, 1, 0, 1, 1), 8);
    EXPECT_TRUE(writer.overflowed());
}

} // namespace
