/*
 * Checks how paths and shapes are built, transformed, written to JSON and converted to and from
 * engine geometry, with number interpolation and the project size options alongside. A path holds
 * vertices plus an in and an out tangent per vertex, stored relative to that vertex, while the pen
 * calls and the engine take absolute control points; much of what is asserted here is that
 * translation. Path JSON is compared as exact text, so a change of number format or member order
 * fails these tests even when the geometry is right.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "edit/values/QZJWOptions.h"
#include "edit/values/QZJWShape.h"
#include "edit/values/QZUtilTools.h"
#include "shape/Line.h"
#include "shape/Path.h"
#include "shape/Shape.h"

using namespace QZEdit;

namespace {

void expectVec(const QZJWVec2& v, float x, float y, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
}

std::string pathJson(const QZJWSegmentPath& path) {
    rapidjson::StringBuffer buffer;
    QZJsonWriter writer(buffer);
    QZUtilTools::QZSegmentPathToJson(path, writer);
    return buffer.GetString();
}

QZJWSegmentPath readPath(const char* text) {
    rapidjson::Document d;
    d.Parse(text);
    return QZUtilTools::CreatePathFromJson(d);
}

} // namespace

// The rounded rectangle starts where the top side meets the top left corner and turns into that
// corner first: (10, 0), then (0, 10). The tangents are the radius times 0.55228478, the usual
// factor for a quarter circle drawn as one cubic, so radius 10 gives 5.5228478.
TEST(QZJWShapeTest, FiguresFollowTheirConstruction) {
    QZJWShape round;
    round.roundRect(0, 0, 100, 50, 10);
    QZJWSegmentPath* p = round.segments().at(0);
    ASSERT_EQ(p->vertices().size(), 8u);
    EXPECT_TRUE(p->isClosed());
    expectVec(p->vertices()[0], 10, 0);
    expectVec(p->outTangents()[0], -5.5228478f, 0);
    expectVec(p->vertices()[1], 0, 10);
    expectVec(p->inTangents()[1], 0, -5.5228478f);

    QZJWShape ellipse;
    ellipse.ellipse(0, 0, 10, 5);
    p = ellipse.segments().at(0);
    // Five vertices for four arcs: the last repeats the first, so code that counts vertices must
    // not take the fifth for a new point.
    ASSERT_EQ(p->vertices().size(), 5u);
    expectVec(p->outTangents()[0], 0, 2.761424f);
    expectVec(p->vertices()[4], p->vertices()[0].x, p->vertices()[0].y);

    // A radius this small is treated as none, which leaves the four plain corners instead of eight
    // vertices.
    QZJWShape tiny;
    tiny.roundRect(0, 0, 100, 50, 0.05f);
    EXPECT_EQ(tiny.segments().at(0)->vertices().size(), 4u);
    // The radius is limited to half the shorter side: 30 on a width of 10 becomes 5, so the first
    // vertex is at x = 5.
    QZJWShape wide;
    wide.roundRect(0, 0, 10, 100, 30);
    expectVec(wide.segments().at(0)->vertices()[0], 5, 0);
    // A negative width is kept, not normalised. The corner inset follows its sign, so radius 5
    // puts the first vertex at -5.
    QZJWShape left;
    left.roundRect(0, 0, -40, 20, 5);
    expectVec(left.segments().at(0)->vertices()[0], -5, 0);
    QZJWShape above;
    above.rect(0, 0, 10, -10);
    expectVec(above.segments().at(0)->vertices()[1], 0, -10);
}

TEST(QZJWShapeTest, PenOperationsNeedACurrentPath) {
    QZJWShape shape;
    shape.lineTo(1, 1);
    shape.bezierTo(1, 1, 2, 2);
    shape.closePath();
    EXPECT_TRUE(shape.segments().empty());
    // One point is not enough to close: the path exists now, yet closePath leaves it open.
    shape.moveTo(0, 0);
    shape.closePath();
    EXPECT_FALSE(shape.segments().at(0)->isClosed());

    QZJWSegmentPath path;
    path.moveTo(0, 0);
    path.lineTo(5, 5);
    path.closePath(true);
    // moveTo on a path that has points starts it afresh, dropping both the old vertices and the
    // closed flag.
    path.moveTo(1, 1);
    EXPECT_EQ(path.vertices().size(), 1u);
    EXPECT_FALSE(path.isClosed());
    // With a single vertex there is no segment 0. The queries answer false and (0, 0), which is
    // not the vertex (1, 1).
    EXPECT_FALSE(path.isBezierCurve(0));
    expectVec(path.controlPoint1(0), 0, 0);

    QZJWShape copy(shape);
    copy.lineTo(3, 3);
    EXPECT_EQ(copy.segments().at(0)->vertices().size(), 2u);
    EXPECT_EQ(shape.segments().at(0)->vertices().size(), 1u);
}

// Tangents are offsets, so scaling must multiply them as it does the vertices. The second control
// point (2, 1) before the end (3, 0) is stored as (-1, 1), and scale(2, 3) makes it (-2, 3).
TEST(QZJWShapeTest, TransformsMoveTangentsWithTheirVertices) {
    QZJWSegmentPath path;
    path.moveTo(1, 0);
    path.bezierTo(2, 1, 3, 1, 4, 0);
    path.rotate(90);
    expectVec(path.vertices()[0], 0, 1);
    QZJWSegmentPath scaled;
    scaled.moveTo(0, 0);
    scaled.bezierTo(1, 1, 2, 1, 3, 0);
    scaled.scale(2, 3);
    expectVec(scaled.inTangents()[1], -2, 3);
    expectVec(scaled.outTangents()[0], 2, 3);
    expectVec(scaled.outTangents()[1], 0, 0);
}

TEST(QZJWShapeTest, PathJsonRoundTripsAndSkipsShortElements) {
    QZJWSegmentPath square;
    square.moveTo(0, 0);
    square.lineTo(10, 0);
    square.lineTo(10, 10);
    square.lineTo(0, 10);
    square.closePath(true);
    const std::string text = pathJson(square);
    EXPECT_EQ(text, R"({"close":true,"points":[[0.0,0.0],[10.0,0.0],[10.0,10.0],[0.0,10.0]]})");
    EXPECT_EQ(pathJson(readPath(text.c_str())), text);

    QZJWSegmentPath curve;
    curve.moveTo(0, 0);
    curve.bezierTo(3, 3, 7, 3, 10, 0);
    // A curve element has six numbers: the out tangent of the previous vertex, the in tangent of
    // the new one, then the new vertex. The control point (7, 3) before (10, 0) is therefore
    // written as (-3, 3), and the engine path below gets 7 back as 10 - 3.
    EXPECT_EQ(pathJson(curve), R"({"close":false,"points":[[0.0,0.0],[3.0,3.0,-3.0,3.0,10.0,0.0]]})");
    std::unique_ptr<Orvane::Core::Path> engine(QZUtilTools::ConvertQZPathToJwPath(curve));
    ASSERT_EQ(engine->getSegments().size(), 1u);
    const auto& points = engine->getSegments()[0]->getPoints();
    ASSERT_EQ(points.size(), 4u);
    EXPECT_FLOAT_EQ(points[1].x, 3.0f);
    EXPECT_FLOAT_EQ(points[2].x, 7.0f);
    EXPECT_FLOAT_EQ(points[2].y, 3.0f);

    // An element of three numbers is neither a point nor a curve and is passed over. The curve
    // after it then joins onto (0, 0), whose out tangent becomes (1, 1).
    const QZJWSegmentPath skipped = readPath(R"({"points":[[0,0],[1,2,3],[1,1,0,0,5,5]]})");
    ASSERT_EQ(skipped.vertices().size(), 2u);
    expectVec(skipped.outTangents()[0], 1, 1);

    // The last text asks for a closed path but has one point, so it stays open as with closePath.
    for (const char* bad : {"[]", R"({"points":"x"})", R"({"points":[]})", R"({"close":true,"points":[[1,1]]})"}) {
        EXPECT_FALSE(readPath(bad).isClosed()) << bad;
    }
}

TEST(QZJWShapeTest, EngineShapesConvertBothWays) {
    QZJWShape empty;
    EXPECT_EQ(QZUtilTools::ConvertQZShapeToJwShape(empty), nullptr);

    Orvane::Core::Path startsCurved;
    startsCurved.moveTo({1, 1});
    startsCurved.bezierTo({2, 2}, {3, 2}, {4, 1});
    const QZJWSegmentPath back = QZUtilTools::ConvertJwPathToQZPath(startsCurved);
    ASSERT_EQ(back.vertices().size(), 2u);
    expectVec(back.vertices()[0], 1, 1);
    expectVec(back.outTangents()[0], 1, 1);

    QZJWShape two;
    two.rect(0, 0, 10, 10);
    two.ellipse(50, 50, 5, 5);
    std::unique_ptr<Orvane::Core::Shape> engine(QZUtilTools::ConvertQZShapeToJwShape(two));
    ASSERT_NE(engine, nullptr);
    const QZJWShape round = QZUtilTools::ConvertJwShapeToQZShape(*engine);
    ASSERT_EQ(round.segments().size(), 2u);
    EXPECT_TRUE(round.segments()[0]->isClosed());

    rapidjson::StringBuffer buffer;
    QZJsonWriter writer(buffer);
    QZUtilTools::QZShapeToJson(two, writer);
    rapidjson::Document d;
    d.Parse(buffer.GetString());
    const QZJWShape reread = QZUtilTools::CreateShapeFromJson(d);
    ASSERT_EQ(reread.segments().size(), 2u);
    EXPECT_EQ(reread.segments()[1]->vertices().size(), 5u);
    EXPECT_TRUE(reread.segments()[1]->isClosed());
}

// Integers interpolate to a float, 2.5 here, and the factor is not clamped: 1.5 between 0 and 10
// gives 15. Colours and pairs of different kinds give a null variant, which callers have to
// expect.
TEST(QZJWShapeTest, LerpInterpolatesNumbersAndVec2Only) {
    EXPECT_EQ(QZUtilTools::Lerp(QZJWVariant(int32_t(0)), QZJWVariant(int32_t(10)), 0.25f), QZJWVariant(2.5f));
    EXPECT_EQ(QZUtilTools::Lerp(QZJWVariant(0.0f), QZJWVariant(10.0f), 1.5f), QZJWVariant(15.0f));
    const QZJWVariant mid = QZUtilTools::Lerp(QZJWVariant(QZJWVec2{0, 0}), QZJWVariant(QZJWVec2{10, 20}), 0.5f);
    expectVec(mid.getVec2(), 5, 10);
    EXPECT_TRUE(QZUtilTools::Lerp(QZJWVariant(QZJWColor{}), QZJWVariant(QZJWColor{}), 0.5f).isNull());
    EXPECT_TRUE(QZUtilTools::Lerp(QZJWVariant(1.0f), QZJWVariant(QZJWVec2{}), 0.5f).isNull());
}

TEST(QZJWOptionsTest, PreviewSizesAndDefaults) {
    QZJWOptions options(1080, 1920);
    EXPECT_EQ(options.fps(), 30);
    EXPECT_TRUE(options.audioManagerEnabled());
    EXPECT_FALSE(options.sourceManagerEnabled());
    EXPECT_EQ(options.sourceManagerCacheSize(), 300);
    EXPECT_EQ(options.previewScale(), 100);
    EXPECT_EQ(options.defaultFont(), "");
    options.setPreviewScale(50);
    EXPECT_EQ(options.width(true), 540);
    EXPECT_EQ(options.height(true), 960);
    EXPECT_EQ(options.width(false), 1080);

    // Preview sizes are a percentage of the full size with the fraction dropped: 1081 at 50 is
    // 540.5 and gives 540. Changing the copy must leave the original at 1080.
    QZJWOptions copy(options);
    copy.setSize(100, 1081);
    copy.setPreviewScale(33);
    EXPECT_EQ(copy.width(true), 33);
    copy.setPreviewScale(50);
    EXPECT_EQ(copy.height(true), 540);
    EXPECT_EQ(options.width(false), 1080);
}
