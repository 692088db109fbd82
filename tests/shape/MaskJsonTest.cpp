/*
 * Turns small JSON texts into shapes and checks which paths, segments and flags survive. Each test
 * parses a text into a document, hands it to addPathFromJson and inspects the resulting path list.
 * An element of the top array can give one path, built from the point lists under its lines
 * member: two points make a straight segment, four a cubic.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "shape/Shape.h"
#include "ShapeTestUtil.h"

using namespace Orvane::Core;
using ShapeTest::expectNear;

namespace {

// Parses with NaN/Infinity literals allowed so that such values reach the reader.
std::unique_ptr<Shape> read(const std::string& json) {
    // The document dies when this function returns while the tests go on using the shape, so the
    // shape must not keep references into the JSON tree.
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseNanAndInfFlag>(json.c_str());
    // Non-fatal on purpose: the ASSERT macros expand to a plain return, which does not compile in
    // a function that returns a value.
    EXPECT_FALSE(doc.HasParseError()) << json;
    std::unique_ptr<Shape> shape(Shape::create());
    shape->addPathFromJson(doc);
    return shape;
}

TEST(MaskJsonTest, ReadsLinesCubicsAndHole) {
    auto shape = read(R"([{"lines": [[[0,0],[100,0]], [[100,0],[100,50],[0,50],[0,0]]], "hole": true}])");
    ASSERT_EQ(shape->getPaths().size(), 1u);
    const Path* path = shape->getPaths()[0];
    ASSERT_EQ(path->getNumOfSegments(), 2u);
    EXPECT_TRUE(path->isClosed());
    EXPECT_EQ(path->getDirection(), Path2DirectionHole);
    expectNear(path->getFirstPoint(), Vec2(0, 0), 0.0f);
    Line* line = path->getSegments()[0];
    Line* cubic = path->getSegments()[1];
    EXPECT_EQ(line->getOrder(), 1);
    expectNear(line->lastPoint(), Vec2(100, 0), 0.0f);
    ASSERT_EQ(cubic->getOrder(), 3);
    expectNear(cubic->point(1), Vec2(100, 50), 0.0f);
    expectNear(cubic->point(2), Vec2(0, 50), 0.0f);
    expectNear(cubic->point(3), Vec2(0, 0), 0.0f);
    EXPECT_EQ(shape->getBbox().x, 0.0f);
}

TEST(MaskJsonTest, OpenFlagsElementsAndJoins) {
    // The first element gives an open path and the second, without entries, gives none. The third
    // loses its three-point entry and keeps the two-point one; its flags are not JSON booleans, so
    // the defaults, solid and closed, apply. The fourth has no usable entry, which leaves two
    // paths.
    auto shape = read(R"([
        {"lines": [[[0,0],[10,0]], [[99,99],[10,10]]], "open": true},
        {"lines": []},
        {"lines": [[[0,0],[1,1],[2,2]], [[5,5],[6,6]]], "hole": "yes", "open": 1},
        {"lines": [[[0,0],[1,1],[2,2]]]}
    ])");
    ASSERT_EQ(shape->getPaths().size(), 2u);
    const Path* open = shape->getPaths()[0];
    EXPECT_FALSE(open->isClosed());
    ASSERT_EQ(open->getNumOfSegments(), 2u);
    // Later entries join end to start: their own first point is not read.
    expectNear(open->getSegments()[1]->startPoint(), Vec2(10, 0), 0.0f);
    expectNear(open->getLastPoint(), Vec2(10, 10), 0.0f);

    const Path* second = shape->getPaths()[1];
    EXPECT_TRUE(second->isClosed());
    EXPECT_EQ(second->getDirection(), Path2DirectionSolid);
    ASSERT_EQ(second->getNumOfSegments(), 1u);
    // The start comes from the first entry that is accepted, so the skipped list before it leaves
    // no trace of (0,0).
    expectNear(second->getFirstPoint(), Vec2(5, 5), 0.0f);

    // The last element's path stays current.
    shape->lineTo(7, 7);
    // The fourth element produced no path and must not take over as the current one: the line goes
    // to the second path, whose count rises from 1 to 2.
    EXPECT_EQ(shape->getPaths()[1]->getNumOfSegments(), 2u);
}

// Broken documents: wrong member types, too few points, non-numbers and
// coordinates out of range are skipped; nothing crashes.
TEST(MaskJsonTest, BadInputIsSkipped) {
    struct Case {
        const char* json;
        size_t paths;
    };
    // A bad point drops its whole entry, but not the valid entries beside it. The value 1e10 would
    // fit in a float and is still refused, so the accepted range is narrower than the type.
    const Case cases[] = {
        {R"({"lines": [[[0,0],[1,1]]]})", 0},
        {R"("lines")", 0},
        {R"(null)", 0},
        {R"([1, "x", null, [], {}])", 0},
        {R"([{"lines": 5}, {"lines": {"a": 1}}, {"lines": "[[0,0],[1,1]]"}])", 0},
        {R"([{"lines": [5, "a", null, {}, []]}])", 0},
        {R"([{"lines": [[[0,0]], [[0,0],[1,1],[2,2],[3,3],[4,4]]]}])", 0},
        {R"([{"lines": [[[0,0],[1]], [[0],[1,1]], [[0,0,0],[1,1]]]}])", 0},
        {R"([{"lines": [[["0","0"],[1,1]], [[true,0],[1,1]], [[0,0],[null,1]]]}])", 0},
        {R"([{"lines": [[[NaN,0],[1,1]], [[0,0],[1,Infinity]], [[0,0],[-Infinity,1]]]}])", 0},
        {R"([{"lines": [[[1e300,0],[1,1]], [[0,0],[1,-1e39]], [[0,0],[1e10,1]]]}])", 0},
        {R"([{"lines": [[[0,0],[NaN,1]], [[0,0],[5,5]]]}])", 1},
        {R"([{"lines": [[[0,0],[1,1],[2,2],[1e300,3]], [[9,9],[5,5]]], "hole": 1}])", 1},
        {R"([{"lines": [[[0,0],[1,1]]], "open": "true", "hole": [true]}])", 1},
    };
    for (const Case& c : cases) {
        auto shape = read(c.json);
        ASSERT_EQ(shape->getPaths().size(), c.paths) << c.json;
        for (const Path* path : shape->getPaths()) {
            EXPECT_EQ(path->getNumOfSegments(), 1u) << c.json;
            EXPECT_TRUE(path->isClosed()) << c.json;
            EXPECT_EQ(path->getDirection(), Path2DirectionSolid) << c.json;
            for (Line* segment : path->getSegments()) {
                for (const Vec2& p : segment->getPoints()) {
                    EXPECT_TRUE(ShapeTest::isFinite(p)) << c.json;
                }
            }
        }
        EXPECT_TRUE(std::isfinite(shape->getLength())) << c.json;
    }
}

TEST(MaskJsonTest, AppendsToExistingPaths) {
    std::unique_ptr<Shape> shape(Shape::createRect(0, 0, 5, 5));
    rapidjson::Document doc;
    doc.Parse(R"([{"lines": [[[10,10],[20,10]], [[20,10],[20,20]]]}])");
    shape->addPathFromJson(doc);
    // Reading the same document again adds its path again: one rectangle plus two appended paths
    // makes three.
    shape->addPathFromJson(doc);
    ASSERT_EQ(shape->getPaths().size(), 3u);
    EXPECT_EQ(shape->getBbox(), Rect(0, 0, 20, 20));
    EXPECT_EQ(shape->getPaths()[0]->getNumOfSegments(), 3u);
}

} // namespace
