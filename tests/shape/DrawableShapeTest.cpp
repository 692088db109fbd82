/*
 * Drives DrawableShape through its setters and prepareForFrame, then inspects the caches and
 * painters that result. Setters record a change and mark the shape dirty; preparing rebuilds the
 * geometry, clears the flag and sets up the painters. The fill and stroke caches place their
 * vertices in one shared buffer, so rebuilding one can move the other. Shapes and brushes are
 * passed as raw pointers and remain owned by the tests.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "foundation/Affine.h"
#include "shape/Brush.h"
#include "shape/BrushShader.h"
#include "shape/DrawableShape.h"
#include "shape/Shape.h"
#include "shape/ShapeFillCache.h"
#include "shape/ShapePainter.h"
#include "shape/ShapeStrokeCache.h"

using namespace Orvane::Core;

namespace {

// Preparing builds geometry and painters without touching GL (shaders are
// built at their first use), so these tests need no context.
class DrawableShapeTest : public ::testing::Test {
protected:
    DrawableShapeTest() : drawable(DrawableShape::create(nullptr, false)) {}
    // Runs one frame's preparation, after which the dirty flag is clear. Tests call it after
    // changing state and before reading caches, painters or bounds.
    void prepare() { drawable->prepareForFrame(TimeUnit()); }

    std::unique_ptr<DrawableShape> drawable;
};

TEST_F(DrawableShapeTest, Defaults) {
    EXPECT_EQ(drawable->getStrokeWidth(), 3.0f);
    EXPECT_EQ(drawable->getMiterLimit(), 10.0f);
    EXPECT_EQ(drawable->getJoinStyle(), DrawableShapeJoinMiter);
    EXPECT_EQ(drawable->getCapStyle(), DrawableShapeCapButt);
    EXPECT_EQ(drawable->getInverseScale(), 1.0f);
    EXPECT_FALSE(drawable->isAntiAlias());
    EXPECT_FALSE(drawable->shouldInverseShape());
    EXPECT_EQ(drawable->getContentShape(), nullptr);
    EXPECT_TRUE(drawable->isShapeDirty());
    EXPECT_EQ(drawable->getBoundingBox(), Rect());
    EXPECT_FALSE(drawable->useNewDestination());
}

TEST_F(DrawableShapeTest, SettersMarkDirtyOnlyOnChange) {
    // A new drawable starts dirty, so without this first pass the steps that expect no change
    // would fail.
    prepare();
    ASSERT_FALSE(drawable->isShapeDirty());
    struct Step {
        const char* name;
        std::function<void(DrawableShape&)> apply;
        bool dirty;
    };
    std::unique_ptr<Brush> brush(Brush::solidColor(Color(1, 0, 0, 1)));
    // The steps share one drawable, so their order matters. The same width and same join steps
    // rely on the defaults of 3 and miter, and the same brush step relies on the one before it. A
    // scale change of about 5e-7 counts as no change, while 0.001 does.
    const Step steps[] = {
        {"same width", [](DrawableShape& d) { d.setStrokeWidth(3.0f); }, false},
        {"width", [](DrawableShape& d) { d.setStrokeWidth(4.0f); }, true},
        {"tiny scale move", [](DrawableShape& d) { d.setInverseScale(1.0000005f); }, false},
        {"scale", [](DrawableShape& d) { d.setInverseScale(1.001f); }, true},
        {"same join", [](DrawableShape& d) { d.setLineJoin(DrawableShapeJoinMiter); }, false},
        {"join", [](DrawableShape& d) { d.setLineJoin(DrawableShapeJoinRound); }, true},
        {"cap", [](DrawableShape& d) { d.setLineCap(DrawableShapeCapSquare); }, true},
        {"miter", [](DrawableShape& d) { d.setMiterLimit(4.0f); }, true},
        {"anti-alias", [](DrawableShape& d) { d.setAntiAlias(true); }, true},
        {"inverse", [](DrawableShape& d) { d.setShapeInverse(true); }, false},
        {"brush", [&brush](DrawableShape& d) { d.setFillBrush(brush.get()); }, true},
        {"same brush", [&brush](DrawableShape& d) { d.setFillBrush(brush.get()); }, false},
    };
    for (const Step& step : steps) {
        step.apply(*drawable);
        EXPECT_EQ(drawable->isShapeDirty(), step.dirty) << step.name;
        // Clears the flag so that the next step is judged by its own effect only.
        prepare();
    }
    // The drawable belongs to the fixture and outlives this local brush, so the pointer is taken
    // back before the brush is freed.
    drawable->setFillBrush(nullptr);
}

TEST_F(DrawableShapeTest, LocalTransformSetsTheInverseScale) {
    Affine scale(true);
    scale.scale(2.0f, 2.0f);
    drawable->setLocalTransform(scale);
    // The inverse scale is one over the transform's scale, here 1 / 2.
    EXPECT_FLOAT_EQ(drawable->getInverseScale(), 0.5f);

    // The fringe halves, and the flattening tolerance with it.
    std::unique_ptr<Shape> circle(Shape::createCircle(0, 0, 30));
    std::unique_ptr<Brush> brush(Brush::solidColor(Color(1, 0, 0, 1)));
    drawable->setContentShape(circle.get());
    drawable->setFillBrush(brush.get());
    prepare();
    EXPECT_FLOAT_EQ(drawable->getFillShapeCache()->getCachedFringeWidth(), 0.5f);
    // The count is copied now because the next prepare rebuilds the cached paths.
    const int fine = drawable->getFillShapeCache()->getCachedPaths()->front().mCount;
    drawable->setLocalTransform(Affine(true));
    EXPECT_FLOAT_EQ(drawable->getInverseScale(), 1.0f);
    prepare();
    // Back at scale 1 the tolerance is twice as large, so the same circle needs fewer points.
    EXPECT_LT(drawable->getFillShapeCache()->getCachedPaths()->front().mCount, fine);

    // A third transform multiplies in; a collapsing one keeps the last scale.
    Mat4 third(true);
    third.setScale(4.0f, 4.0f, 1.0f);
    drawable->setThirdTransform(third);
    // The local transform is the identity again by now, so the third transform's 4 alone gives 1 /
    // 4.
    EXPECT_FLOAT_EQ(drawable->getInverseScale(), 0.25f);
    Mat4 collapse(true);
    collapse.setScale(0.0f, 0.0f, 1.0f);
    drawable->setThirdTransform(collapse);
    // A scale of 0 has no inverse, so the previous 0.25 is kept and no infinity reaches the fringe
    // or tolerance.
    EXPECT_FLOAT_EQ(drawable->getInverseScale(), 0.25f);
    drawable->setFillBrush(nullptr);
}

TEST_F(DrawableShapeTest, DrawModesAndBounds) {
    std::unique_ptr<Brush> fill(Brush::solidColor(Color(1, 0, 0, 1)));
    std::unique_ptr<Brush> stroke(Brush::solidColor(Color(0, 0, 1, 1)));
    std::unique_ptr<Shape> one(Shape::createRect(10, 10, 20, 20));
    std::unique_ptr<Shape> two(Shape::createRect(10, 10, 20, 20));
    // A second contour in the same shape is what turns the fill from convex to concave below,
    // although each rectangle is convex by itself.
    two->rect(40, 40, 5, 5);
    drawable->setFillBrush(fill.get());
    drawable->setContentShape(one.get());
    prepare();
    ASSERT_NE(drawable->getFillPainter(), nullptr);
    EXPECT_EQ(drawable->getFillPainter()->getDrawMode(), ShapePainter::kConvexFill);
    EXPECT_FALSE(drawable->getFillPainter()->isSkipDraw());
    // Painters exist only for brushes that have been set, so there is no stroke painter until the
    // stroke brush arrives.
    EXPECT_EQ(drawable->getStrokePainter(), nullptr);
    EXPECT_EQ(drawable->getBoundingBox(), Rect(10, 10, 20, 20));

    drawable->setContentShape(two.get());
    drawable->setStrokeBrush(stroke.get());
    drawable->setStrokeWidth(4.0f);
    prepare();
    EXPECT_EQ(drawable->getFillPainter()->getDrawMode(), ShapePainter::kConcaveFill);
    // The cover follows the last contour's runs.
    EXPECT_EQ(drawable->getFillPainter()->getCoverOffset(), 8);
    EXPECT_EQ(drawable->getFillPainter()->getCoverCount(), 6);
    ASSERT_NE(drawable->getStrokePainter(), nullptr);
    EXPECT_EQ(drawable->getStrokePainter()->getDrawMode(), ShapePainter::kStroke);
    // (4 / 2 + fringe 1) / inverse scale 1.
    EXPECT_FLOAT_EQ(drawable->getStrokePainter()->getStrokeMult(), 3.0f);
    // With both brushes the stroke's bounds win.
    EXPECT_EQ(drawable->getBoundingBox(), Rect(8, 8, 39, 39));

    // Blocks move on removal: rebuilding the fill puts its block after the stroke's.
    Range* fillBlock = drawable->getFillShapeCache()->getVertexBlock();
    Range* strokeBlock = drawable->getStrokeCache()->getVertexBlock();
    EXPECT_EQ(fillBlock->getStart(), 0);
    EXPECT_EQ(strokeBlock->getStart(), fillBlock->getSize());
    drawable->getFillShapeCache()->cacheShape(true);
    // Both Range pointers were fetched before the rebuild and are read again after it, so the
    // caches must update these objects in place. The stroke's block slides down to 0 when the
    // fill's old block goes.
    EXPECT_EQ(strokeBlock->getStart(), 0);
    EXPECT_EQ(fillBlock->getStart(), strokeBlock->getSize());
    // The buffer holds exactly the two blocks, so the move left neither a gap nor a stale copy.
    EXPECT_EQ(drawable->getVertexBuffer()->size(), fillBlock->getSize() + strokeBlock->getSize());

    // Without contours the painter skips.
    Shape empty;
    drawable->setContentShape(&empty);
    prepare();
    // The painters are kept when the geometry is empty and are only told to skip, so a later shape
    // can use them again.
    EXPECT_TRUE(drawable->getFillPainter()->isSkipDraw());
    EXPECT_TRUE(drawable->getStrokePainter()->isSkipDraw());
}

TEST_F(DrawableShapeTest, ReplacedBrushReachesThePainter) {
    std::unique_ptr<Brush> solid(Brush::solidColor(Color(1, 0, 0, 1)));
    std::unique_ptr<Brush> radial(Brush::radialGradient(0, 0, 5, Color(1, 0, 0, 1), Color(0, 0, 1, 1)));
    std::unique_ptr<Shape> rect(Shape::createRect(0, 0, 10, 10));
    drawable->setContentShape(rect.get());
    drawable->setFillBrush(solid.get());
    prepare();
    ShapePainter* painter = drawable->getFillPainter();
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(painter->getBrushShader()->features(), 0x300);
    EXPECT_EQ(painter->getStencilShader()->features(), 0x10);

    drawable->setFillBrush(radial.get());
    // The painter sees the new brush at once, before any prepare; the shader features are checked
    // after the next one.
    EXPECT_EQ(painter->getBrush(), radial.get());
    prepare();
    // Changing the kind of brush keeps the painter object, so a pointer held across frames stays
    // usable.
    EXPECT_EQ(drawable->getFillPainter(), painter);
    EXPECT_EQ(painter->getBrushShader()->features(), 0x604);
    drawable->setAntiAlias(true);
    prepare();
    // Turning on anti-aliasing adds only the lowest bit to the radial brush's 0x604.
    EXPECT_EQ(painter->getBrushShader()->features(), 0x605);
    EXPECT_TRUE(painter->useAntiAlias());

    // Removing the brush leaves no pointer behind.
    drawable->setFillBrush(nullptr);
    // The pointer must be gone before the next prepare, because the owner may free the brush right
    // after removing it.
    EXPECT_EQ(painter->getBrush(), nullptr);
    prepare();
    solid.reset();
    radial.reset();
    EXPECT_EQ(painter->getBrush(), nullptr);
}

} // namespace
