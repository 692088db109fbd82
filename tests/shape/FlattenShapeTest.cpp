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

// Points of the contour of one cubic flattened at the scale.
int cubicPoints(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, float scale, float precision = 0.25f) {
    Shape shape;
    shape.appendPath(Path::bezier(p0, c1, c2, p3));
    FlattenShape flattener;
    flattener.setFlattenPercision(precision);
    flattener.flatten(&shape, scale);
    return flattener.getPaths()->at(0).mCount;
}

// Points of a contour made of one quadratic (paths build cubics only).
int quadraticPoints(Vec2 p0, Vec2 c, Vec2 p2) {
    FlattenShape flattener;
    flattener.addPath();
    flattener.addPoint(p0, 1);
    flattener.tesselateBezierS(p0, c, p2, 0, 1, 1.0f);
    return flattener.getPaths()->at(0).mCount;
}

TEST(FlattenShapeTest, FlatnessThresholdFollowsPrecisionTimesScale) {
    // Cubic (0,0) (3,h) (7,h) (10,0): d2 = d3 = 10 h, flat when (20 h)^2 <
    // 0.25 x 100, i.e. h < 0.25; flat means the end point alone is added.
    EXPECT_EQ(cubicPoints(Vec2(0, 0), Vec2(3, 0.24f), Vec2(7, 0.24f), Vec2(10, 0), 1.0f), 2);
    EXPECT_EQ(cubicPoints(Vec2(0, 0), Vec2(3, 0.26f), Vec2(7, 0.26f), Vec2(10, 0), 1.0f), 3);
    // The tolerance doubles with the scale.
    EXPECT_EQ(cubicPoints(Vec2(0, 0), Vec2(3, 0.26f), Vec2(7, 0.26f), Vec2(10, 0), 2.0f), 2);
    // Quadratic (0,0) (5,h) (10,0): d = 10 h, flat when h < 0.5.
    EXPECT_EQ(quadraticPoints(Vec2(0, 0), Vec2(5, 0.49f), Vec2(10, 0)), 2);
    EXPECT_EQ(quadraticPoints(Vec2(0, 0), Vec2(5, 0.51f), Vec2(10, 0)), 3);
    // A cubic whose ends coincide fails its first test and is walked along
    // its loop (the closing duplicate is then dropped).
    EXPECT_GT(cubicPoints(Vec2(0, 0), Vec2(10, 10), Vec2(-10, 10), Vec2(0, 0), 1.0f), 4);
    // Subdivision stops below level 11: with a zero tolerance no test ever
    // passes, so the curve adds nothing and the next line's end follows the
    // start directly.
    Shape shape;
    shape.moveTo(0, 0);
    shape.bezierTo(3, 5, 7, 5, 10, 0);
    shape.lineTo(10, 10);
    FlattenShape exact;
    exact.setFlattenPercision(0.0f);
    exact.flatten(&shape, 1.0f);
    ASSERT_EQ(exact.getPaths()->at(0).mCount, 2);
    EXPECT_EQ(exact.getPoints()->at(1).mPoint, Vec2(10, 10));
}

TEST(FlattenShapeTest, PointsOfContoursAndTheirFlags) {
    // Coincident points merge, OR-ing their flags.
    FlattenShape flattener;
    flattener.addPath();
    flattener.addPoint(Vec2(1, 1), 2);
    flattener.addPoint(Vec2(1, 1.0000001f), 8);
    ASSERT_EQ(flattener.getPoints()->size(), 1u);
    EXPECT_EQ(flattener.getPoints()->front().mFlags, 10);
    // A new contour keeps its own first point even where the last one ended.
    flattener.addPath();
    flattener.addPoint(Vec2(1, 1), 1);
    EXPECT_EQ(flattener.getPoints()->size(), 2u);
    EXPECT_EQ(flattener.getPaths()->at(1).mCount, 1);

    // Three collinear points have no area and are never reversed, whatever
    // the direction.
    Shape line;
    line.appendPath(Path::lineStrip({Vec2(0, 0), Vec2(5, 5), Vec2(10, 10)}));
    line.setPathDirection(Path2DirectionHole, 0);
    FlattenShape collinear;
    collinear.flatten(&line, 1.0f);
    ASSERT_EQ(collinear.getPaths()->at(0).mCount, 3);
    EXPECT_EQ(collinear.getPoints()->front().mPoint, Vec2(0, 0));
}

} // namespace
