#include <memory>

#include <gtest/gtest.h>

#include "shape/FlattenShape.h"
#include "shape/Path.h"
#include "shape/Shape.h"
#include "ShapeTestUtil.h"

using namespace Orvane::Core;
using ShapeTest::expectNear;

namespace {

TEST(FlattenShapeTest, ClosingDuplicateAndCornerFlags) {
    // Four straight segments returning to the start, the path itself open.
    Shape shape;
    shape.appendPath(Path::lineStrip({Vec2(0, 0), Vec2(10, 0), Vec2(10, 10), Vec2(0, 10), Vec2(0, 0)}));
    FlattenShape flattener;
    flattener.flatten(&shape, 1.0f);
    ASSERT_EQ(flattener.getPaths()->size(), 1u);
    const PathCache& contour = flattener.getPaths()->at(0);
    EXPECT_EQ(contour.mCount, 4);
    EXPECT_TRUE(contour.mClosed);
    for (int i = 0; i < contour.mCount; ++i) {
        EXPECT_EQ(flattener.getPoints()->at(static_cast<size_t>(contour.mFirst + i)).mFlags & 1, 1);
    }
}

TEST(FlattenShapeTest, OrientationFollowsDirection) {
    for (Path2Direction direction : {Path2DirectionSolid, Path2DirectionHole}) {
        Shape shape;
        shape.rect(0, 0, 10, 10);
        shape.setPathDirection(direction, 0);
        FlattenShape flattener;
        flattener.flatten(&shape, 1.0f);
        const PathCache& contour = flattener.getPaths()->at(0);
        ASSERT_EQ(contour.mCount, 4);
        EXPECT_EQ(contour.mWinding, direction);
        const float area = flattener.polyAreaS(contour.mFirst, contour.mCount);
        EXPECT_EQ(area > 0.0f, direction == Path2DirectionSolid) << area;
    }
}

TEST(FlattenShapeTest, CurvesSubdivideWithinTolerance) {
    std::unique_ptr<Shape> circle(Shape::createCircle(0, 0, 100));
    FlattenShape flattener;
    flattener.setFlattenPercision(0.25f);
    flattener.flatten(circle.get(), 1.0f);
    ASSERT_EQ(flattener.getPaths()->size(), 1u);
    const PathCache& contour = flattener.getPaths()->at(0);
    EXPECT_TRUE(contour.mClosed);
    EXPECT_GT(contour.mCount, 16);
    int corners = 0;
    for (int i = 0; i < contour.mCount; ++i) {
        const PathFlattenPoint& p = flattener.getPoints()->at(static_cast<size_t>(i));
        EXPECT_NEAR(p.mPoint.length(), 100.0f, 0.5f);
        corners += p.mFlags & 1;
    }
    EXPECT_EQ(corners, 4);

    // A coarser tolerance gives fewer points; output accumulates until clear().
    FlattenShape coarse;
    coarse.setFlattenPercision(10.0f);
    coarse.flatten(circle.get(), 1.0f);
    EXPECT_LT(coarse.getPaths()->at(0).mCount, contour.mCount);
    coarse.flatten(circle.get(), 1.0f);
    EXPECT_EQ(coarse.getPaths()->size(), 2u);
    coarse.clear();
    EXPECT_TRUE(coarse.getPoints()->empty());
}

TEST(FlattenShapeTest, MergesCoincidentPointsAndSkipsEmptyPaths) {
    Shape shape;
    shape.moveTo(0, 0);
    shape.lineTo(5, 0);
    shape.lineTo(5, 0);
    shape.lineTo(5, 5);
    shape.appendPath(new Path());
    FlattenShape flattener;
    flattener.flatten(&shape, 1.0f);
    ASSERT_EQ(flattener.getPaths()->size(), 1u);
    EXPECT_EQ(flattener.getPaths()->at(0).mCount, 3);
    FlattenShape none;
    none.flatten(nullptr, 1.0f);
    Shape empty;
    none.flatten(&empty, 1.0f);
    EXPECT_TRUE(none.getPaths()->empty());
}

} // namespace
