// The shape wrapper and the conversions between host paths and the
// engine's segment paths.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "edit/values/QZJWSegmentPath.h"
#include "edit/values/QZJWShape.h"
#include "host/QZShape.h"

namespace Orvane {
namespace Test {
namespace {

using Element = QZBezierPath::Element;

// The points of every element, in order; close adds none.
std::vector<QZPoint> pointsOf(const QZBezierPath& path) {
    std::vector<QZPoint> points;
    path.apply([&points](const Element& element) {
        // Only the first pointCount() slots of an element belong to its type. A cubic curve yields
        // three points in the order first control, second control, end, although addCurveToPoint()
        // takes the end first.
        for (int i = 0; i < QZBezierPath::pointCount(element.type); ++i) {
            points.push_back(element.points[i]);
        }
    });
    return points;
}

// The raw type numbers are compared as plain ints. In the expectations below 0 is a move, 1 a
// line, 3 a cubic curve and 4 a close.
std::vector<int> typesOf(const QZBezierPath& path) {
    std::vector<int> types;
    path.apply([&types](const Element& element) { types.push_back(element.type); });
    return types;
}

// A null source gives a null shape from shapeWith(), not an empty one, so callers have to check
// the result.
TEST(QZShapeTest, NewShapeHasNoPathsAndAZeroBox) {
    QZShape shape;
    EXPECT_TRUE(shape.getPaths().empty());
    EXPECT_EQ(shape.getBbox(), QZRect());
    EXPECT_EQ(QZShape::shapeWith(nullptr), nullptr);
}

TEST(QZShapeTest, RectIsOneClosedPathOfItsCorners) {
    QZShape shape;
    shape.rect(QZRect::make(10, 20, 30, 40));
    const std::vector<QZBezierPath> paths = shape.getPaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(typesOf(paths[0]), (std::vector<int>{0, 1, 1, 1, 4}));
    // The corners run along y first: (10, 20), then 20 + 40 gives (10, 60), then 10 + 30 gives
    // (40, 60), then (40, 20). The last side comes from the close, so the first corner is not
    // repeated.
    EXPECT_EQ(pointsOf(paths[0]), (std::vector<QZPoint>{{10, 20}, {10, 60}, {40, 60}, {40, 20}}));
    EXPECT_EQ(shape.getBbox(), QZRect::make(10, 20, 30, 40));
}

// A quadratic is stored as a cubic whose controls lie two thirds of the way from each end to the
// single control. From (0, 0) towards (15, 30) that is (10, 20); from (30, 0) it is (20, 20). The
// box must follow the curve itself, 15 high at its middle, and not the cubic's controls, which
// reach 20.
TEST(QZShapeTest, QuadraticCurveKeepsItsControlTwoThirdsAlong) {
    QZShape shape;
    shape.moveTo({0, 0});
    // The end point comes first and the control second.
    shape.quadTo({30, 0}, {15, 30});
    const std::vector<QZBezierPath> paths = shape.getPaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(typesOf(paths[0]), (std::vector<int>{0, 3}));
    const std::vector<QZPoint> points = pointsOf(paths[0]);
    // This has to stop the test, because the loop below indexes expected by the size of points.
    ASSERT_EQ(points.size(), 4u);
    const QZPoint expected[] = {{0, 0}, {10, 20}, {20, 20}, {30, 0}};
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].x, expected[i].x, 1e-4) << i;
        EXPECT_NEAR(points[i].y, expected[i].y, 1e-4) << i;
    }
    // The curve peaks at half the control's height.
    EXPECT_NEAR(shape.getBbox().size.height, 15.0, 1e-3);
}

// Each path goes from host to segment path and back. Most come back unchanged, but a quadratic
// returns as the equal cubic, and of two sub-paths only the last survives.
TEST(QZShapeTest, ConversionsKeepMovesLinesCurvesAndCloses) {
    QZBezierPath curve;
    curve.moveToPoint({1, 2});
    curve.addCurveToPoint({9, 4}, {3, 8}, {6, 8});
    curve.closePath();

    QZBezierPath lines;
    lines.moveToPoint({0, 0});
    lines.addLineToPoint({5, 0});
    lines.addLineToPoint({5, 5});

    QZBezierPath quad;
    quad.moveToPoint({0, 0});
    quad.addQuadCurveToPoint({30, 0}, {15, 30});
    QZBezierPath quadAsCubic;
    quadAsCubic.moveToPoint({0, 0});
    quadAsCubic.addCurveToPoint({30, 0}, {10, 20}, {20, 20});

    // A second move starts the single sub-path anew.
    QZBezierPath twoMoves;
    twoMoves.moveToPoint({0, 0});
    twoMoves.addLineToPoint({1, 1});
    twoMoves.moveToPoint({4, 4});
    twoMoves.addLineToPoint({6, 4});
    QZBezierPath lastMove;
    lastMove.moveToPoint({4, 4});
    lastMove.addLineToPoint({6, 4});

    struct Case {
        const char* name;
        const QZBezierPath& in;
        const QZBezierPath& out;
    };
    // An empty path must come back with no elements at all, not with a stray move or close.
    const QZBezierPath empty;
    const Case cases[] = {
        {"move, curve, close", curve, curve}, {"lines, open", lines, lines}, {"quadratic", quad, quadAsCubic},
        {"two moves", twoMoves, lastMove},    {"empty", empty, empty},
    };
    for (const Case& c : cases) {
        const QZEdit::QZJWSegmentPath segment = QZShape::convertUIPathToJWPath(c.in);
        const QZBezierPath back = QZShape::convertJWPathToUIPath(segment);
        // Types must match exactly, while points get a small tolerance, since thirds such as the
        // quadratic's controls are rounded.
        EXPECT_EQ(typesOf(back), typesOf(c.out)) << c.name;
        const std::vector<QZPoint> got = pointsOf(back);
        const std::vector<QZPoint> want = pointsOf(c.out);
        // Equal counts keep want[i] in range. A mismatch ends the whole test, so later cases do
        // not run.
        ASSERT_EQ(got.size(), want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << c.name << " point " << i;
            EXPECT_NEAR(got[i].y, want[i].y, 1e-4) << c.name << " point " << i;
        }
    }
}

TEST(QZShapeTest, TransformsMoveEveryPoint) {
    struct Case {
        const char* name;
        std::function<void(QZShape&)> apply;
        QZPoint expected; // where (1, 0) lands
    };
    // Each expected value is (1, 0) after the change. Rotation is in degrees and turns the x axis
    // towards the y axis; translating gives (1 + 2, 0 + 3); scaling works from the origin and
    // gives (1 * 4, 0 * 5).
    const Case cases[] = {
        {"swap x and y",
         [](QZShape& s) {
             s.transform(QZAffineTransform{0, 1, 1, 0, 0, 0});
         },
         {0, 1}},
        {"rotate 90", [](QZShape& s) { s.rotate(90); }, {0, 1}},
        {"translate",
         [](QZShape& s) {
             s.translate({2, 3});
         },
         {3, 3}},
        {"scale",
         [](QZShape& s) {
             s.scale({4, 5});
         },
         {4, 0}},
    };
    for (const Case& c : cases) {
        QZShape shape;
        shape.moveTo({1, 0});
        shape.lineTo({1, 0});
        // The points are already in the shape here, so the call has to change stored points and
        // not just those added later.
        c.apply(shape);
        const std::vector<QZBezierPath> paths = shape.getPaths();
        ASSERT_EQ(paths.size(), 1u) << c.name;
        const QZPoint p = pointsOf(paths[0]).front();
        EXPECT_NEAR(p.x, c.expected.x, 1e-5) << c.name;
        EXPECT_NEAR(p.y, c.expected.y, 1e-5) << c.name;
    }
}

TEST(QZShapeTest, FiguresAndCopiesAreTheShapesOwn) {
    QZShape shape;
    shape.circle({50, 50}, 10);
    shape.ellipse({0, 0}, 4, 2);
    shape.roundRect(QZRect::make(100, 100, 20, 10), 3);
    ASSERT_EQ(shape.getPaths().size(), 3u);
    // The box is the union of all three figures. The ellipse sets the near edges at 0 - 4 and 0 -
    // 2, the rounded rectangle the far ones at 100 + 20 and 100 + 10. The circle spans 40 to 60
    // and touches no edge.
    const QZRect box = shape.getBbox();
    EXPECT_NEAR(box.origin.x, -4.0, 1e-3);
    EXPECT_NEAR(box.origin.y, -2.0, 1e-3);
    EXPECT_NEAR(box.origin.x + box.size.width, 120.0, 1e-3);
    EXPECT_NEAR(box.origin.y + box.size.height, 110.0, 1e-3);

    // A copy is deep: clearing the original leaves it.
    std::shared_ptr<QZShape> copy = QZShape::shapeWith(shape.getShape());
    ASSERT_NE(copy, nullptr);
    shape.clear();
    EXPECT_TRUE(shape.getPaths().empty());
    EXPECT_EQ(copy->getPaths().size(), 3u);
}

} // namespace
} // namespace Test
} // namespace Orvane
