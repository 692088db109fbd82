// Layer bounds: projected corners, hit tests, the bounding rectangle and the
// camera depth range; the kind bits a source adds and collapsed
// precompositions tied to their layer.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "composition/CompositionTestSupport.h"
#include "composition/SourceTestSupport.h"
#include "composition/sources/AVSource.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderComp.h"
#include "shape/Shape.h"

namespace Orvane {
namespace Test {
namespace {

using Core::RenderAVLayer;
using Core::Vec2;
using Core::Vec3;

// A layer of w x h in a 100 x 80 composition, centred by anchor and
// position, turned by `degrees` about z.
struct BoundsWorld {
    BoundsWorld(int w, int h, float degrees) : world(100, 80, 25.0, 100) {
        layer = world.addLayer();
        layer->setWidth(w);
        layer->setHeight(h);
        layer->setLayerDuration(Core::TimeUnit(100LL, 25.0));
        layer->setTransformAtTime(Vec3(w / 2.0f, h / 2.0f, 0.0f), Vec3(50.0f, 40.0f, 0.0f), Vec3(0.0f, 0.0f, degrees),
                                  Vec3(1.0f, 1.0f, 1.0f), 0);
    }
    SourceWorld world;
    RenderAVLayer* layer = nullptr;
};

void expectNear(const Vec2& actual, const Vec2& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
}

TEST(LayerBounds, CornersOfAnIdentityLayer) {
    BoundsWorld b(100, 80, 0.0f);
    Vec2 tl, tr, br, bl;
    b.layer->getLayerTightBoundingBox(0, tl, tr, br, bl, false);
    expectNear(tl, Vec2(0, 0), "top left");
    expectNear(tr, Vec2(100, 0), "top right");
    expectNear(br, Vec2(100, 80), "bottom right");
    expectNear(bl, Vec2(0, 80), "bottom left");
    const Core::Rect box = b.layer->getLayerBoundingBox(false);
    EXPECT_NEAR(box.x, 0.0f, 1e-3);
    EXPECT_NEAR(box.z, 100.0f, 1e-3);
    EXPECT_NEAR(box.w, 80.0f, 1e-3);
}

TEST(LayerBounds, CornersOfASmallLayerAtTheOrigin) {
    // Height unlike the composition's: the corners keep their names.
    BoundsWorld b(40, 20, 0.0f);
    b.layer->setTransformAtTime(Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(1, 1, 1), 0);
    Vec2 tl, tr, br, bl;
    b.layer->getLayerTightBoundingBox(0, tl, tr, br, bl, false);
    expectNear(tl, Vec2(0, 0), "top left");
    expectNear(tr, Vec2(40, 0), "top right");
    expectNear(br, Vec2(40, 20), "bottom right");
    expectNear(bl, Vec2(0, 20), "bottom left");
    EXPECT_TRUE(b.layer->isPointInLayerTightBoundingBox(0, Vec2(5, 5), false));
    EXPECT_FALSE(b.layer->isPointInLayerTightBoundingBox(0, Vec2(5, 70), false));
}

TEST(LayerBounds, TurnedLayerAndHitTests) {
    BoundsWorld b(40, 40, 45.0f);
    const Core::Rect box = b.layer->getLayerBoundingBox(false);
    const float diagonal = 40.0f * std::sqrt(2.0f);
    EXPECT_NEAR(box.z, diagonal, 1e-2);
    EXPECT_NEAR(box.w, diagonal, 1e-2);
    EXPECT_NEAR(box.x, 50.0f - diagonal / 2.0f, 1e-2);
    EXPECT_NEAR(box.y, 40.0f - diagonal / 2.0f, 1e-2);

    // The turned square is a diamond: |dx| + |dy| <= 28.28 around (50, 40).
    const struct {
        Vec2 point;
        bool inside;
    } cases[] = {
        {Vec2(50, 40), true},  {Vec2(75, 40), true},   {Vec2(50, 16), true},  {Vec2(60, 50), true},
        {Vec2(70, 60), false}, {Vec2(31, 21), false}, {Vec2(80, 40), false}, {Vec2(-5, -5), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(b.layer->isPointInLayerTightBoundingBox(0, c.point, false), c.inside)
            << c.point.x << "," << c.point.y;
        EXPECT_EQ(b.layer->isPointInLayerTightBoundingBox(c.point, false), c.inside);
    }
}

TEST(LayerBounds, TwoDimensionalLayersHaveNoDepthRange) {
    BoundsWorld b(40, 40, 0.0f);
    for (bool finalSize : {false, true}) {
        const Vec2 range = b.layer->getLimitDistanceToCamera(Core::TimeUnit(0LL, 25.0), finalSize);
        EXPECT_EQ(range.x, FLT_MAX);
        EXPECT_EQ(range.y, -FLT_MAX);
    }
}

TEST(LayerBounds, ThreeDimensionalLayerFacingTheDefaultCamera) {
    BoundsWorld b(100, 80, 0.0f);
    b.layer->setLayerType(Core::kLayerType3D, true);
    const Vec2 range = b.layer->getLimitDistanceToCamera(Core::TimeUnit(0LL, 25.0), false);
    // A flat layer square to the view: every corner at the same depth, in
    // front of the camera.
    EXPECT_GT(range.x, 0.0f);
    EXPECT_NEAR(range.x, range.y, 1e-2);
    // The default camera shows the plane z = 0 as the 2D view does.
    Vec2 tl, tr, br, bl;
    b.layer->getLayerTightBoundingBox(0, tl, tr, br, bl, false);
    expectNear(tl, Vec2(0, 0), "3D top left");
    expectNear(tr, Vec2(100, 0), "3D top right");
    expectNear(br, Vec2(100, 80), "3D bottom right");
    expectNear(bl, Vec2(0, 80), "3D bottom left");
}

TEST(LayerContent, SourceKindBits) {
    SourceWorld world(64, 48);
    auto* pre = new Core::RenderComp(world.manager.get(), 10, 10, 25, "pre");
    const std::string garbage = "not an image";
    struct Case {
        const char* what;
        Core::AVSource* source;
        long bits;
    };
    const Case cases[] = {
        {"image", new Core::AVSource("img", world.manager.get(), garbage.data(), garbage.size()), 0x80},
        {"video", new Core::AVSource("vid", world.manager.get(), twoSecondVideo(), 0.0), 0x8000},
        {"sequence", new Core::AVSource("seq", world.manager.get(), std::vector<std::string>{"a.png"}, 25.0),
         0x4000},
        {"text", new Core::AVSource("txt", world.manager.get(), std::string("missing.json"), true), 0x8},
        {"custom", new Core::AVSource("cus", world.manager.get(), static_cast<Core::BaseVideoSourceProvider*>(nullptr),
                                      25.0),
         0x8000},
        {"solid", new Core::AVSource("sol", world.manager.get(), Core::Color(1, 0, 0, 1), 8, 8), 0x40},
        {"composition", new Core::AVSource("cmp", world.manager.get(), pre), 0x1000},
        {"texture", new Core::AVSource("tex", world.manager.get(), Core::GLTexture(7, false), Core::ColorFormat(), 8, 8),
         0x0},
    };
    for (const Case& c : cases) {
        RenderAVLayer* layer = world.addLayer(c.source);
        EXPECT_EQ(layer->layerType(), 0x1 | c.bits) << c.what;
        EXPECT_EQ(layer->sourceID(), c.source->key()) << c.what;
    }
    // Bits of an earlier source stay when another is attached.
    RenderAVLayer* layer = world.addLayer(cases[0].source);
    layer->setAVSource(cases[5].source);
    EXPECT_EQ(layer->layerType(), 0x1 | 0x80 | 0x40);
}

TEST(LayerContent, CollapsedPrecompositionIsTiedToItsLayer) {
    TemplateFolder t(R"({"type":1,"version":"1.4.0","fps":25,"main":"main","comps":[)"
                     R"({"name":"main","size":[320,240],"duration":100,"layers":[]},)"
                     R"({"name":"pre","size":[10,10],"duration":50,"layers":[{"type":1,"uuid":"p1"},{"type":1,"uuid":"p2"}]}]})");
    Core::RenderComp* pre = t.comp("pre");
    ASSERT_NE(pre, nullptr);
    auto* source = new Core::AVSource("pre-source", t.manager.get(), pre);

    RenderAVLayer plain(t.manager.get());
    plain.setAVSource(source);
    EXPECT_EQ(pre->width(false), 10); // a layer that is not collapsed leaves the composition as it is
    // A layer of zero duration takes the source's; one with a duration keeps it.
    EXPECT_NEAR(plain.layerDuration().seconds(), source->sourceDuration().seconds(), 1e-9);
    EXPECT_GT(plain.layerDuration().seconds(), 0.0);
    RenderAVLayer timed(t.manager.get());
    timed.setLayerDuration(Core::TimeUnit(10LL, 25.0));
    timed.setAVSource(source);
    EXPECT_EQ(timed.layerDuration().frame(), 10);

    RenderAVLayer collapsed(t.manager.get());
    collapsed.setLayerType(Core::kLayerTypeCollapse, true);
    collapsed.setAVSource(source);
    EXPECT_EQ(pre->width(false), 320);
    EXPECT_EQ(pre->height(false), 240);
    ASSERT_EQ(pre->layers().size(), 2u);
    for (Core::RenderLayer* nested : pre->layers()) {
        EXPECT_EQ(nested->collapseCompName(), t.manager->name());
        EXPECT_EQ(nested->collapseCompLayerID(), collapsed.layerID());
    }
    // Without a mask or effects the flattened precomposition stays in a 3D batch.
    EXPECT_FALSE(collapsed.break3DDepthTest());
    collapsed.setMaskShapeData({Core::Shape::createRect(0, 0, 5, 5)}, true);
    EXPECT_TRUE(collapsed.break3DDepthTest());
}

} // namespace
} // namespace Test
} // namespace Orvane
