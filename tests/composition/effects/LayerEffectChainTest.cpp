/*
 * Runs a layer's effect chain while GL calls are recorded, and checks what the run leaves on the
 * layer: its size, its size record and its two local transforms. The tests hand effects made with
 * new to the layer, then call drawSelf(), which skips invalid effects and applies the size
 * extension of the valid ones. The last test draws nothing and covers the effect list itself:
 * order, duplicates, removal and copying.
 */
#include <gtest/gtest.h>

#include "composition/TestEffects.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "support/gl/RecordingGLSuite.h"
#include "template/Config.h"

using namespace Orvane::Core;
using Orvane::Test::GrowEffect;
using Orvane::Test::InvalidEffect;
using Orvane::Test::ScopedGLRecording;

namespace {

// The manager keeps to the config and the layer to the manager, so the members must stay declared
// in this order: they are built top down and destroyed bottom up.
class LayerEffectChainTest : public ::testing::Test {
protected:
    LayerEffectChainTest()
        : config(1920, 1080, 25.0, 100, "main", kTemplateTypeNormal),
          manager(&config, false, 0u, -1),
          layer(&manager, kLayerTypeAV, false) {
        Orvane::Test::registerTestEffects();
        // The size the chain starts from; 20 more pixels per side make it 140 x 90.
        layer.layerSizeExtendData().reset(Vec2i(100, 50));
    }

    Config config;
    RenderManager manager;
    RenderLayer layer;
};

// An effect that enlarges the layer by 20 pixels per side shifts the local
// matrix by (-20, -20) once, however many frames the chain runs.
TEST_F(LayerEffectChainTest, SizeExtensionShiftsTheLayerOnce) {
    // The invalid effect stands first to show that the chain passes over it and still reaches the
    // next one.
    auto* invalid = new InvalidEffect(&layer);
    auto* grow = new GrowEffect(&layer);
    layer.addEffect(invalid);
    layer.addEffect(grow);
    ScopedGLRecording rec(nullptr);
    for (long long f = 0; f < 3; ++f) {
        layer.drawSelf(GLTexture(), TimeUnit(f, 25.0));
        SCOPED_TRACE(f);
        EXPECT_FLOAT_EQ(layer.getLayerLocalAETransform().m[12], -20.0f);
        EXPECT_FLOAT_EQ(layer.getLayerLocalAETransform().m[13], -20.0f);
        EXPECT_FLOAT_EQ(layer.getLayerLocalTransform().m[12], -20.0f);
        // The vertical sign turns because y points down in the AE transform and up in the GL one.
        EXPECT_FLOAT_EQ(layer.getLayerLocalTransform().m[13], 20.0f);
        // 100 + 2 x 20 = 140. If the extension piled up, the second frame would give 180.
        EXPECT_EQ(layer.width(false), 140);
        EXPECT_EQ(layer.height(false), 90);
        EXPECT_EQ(layer.layerSizeExtendData().mSize, Vec2i(140, 90));
    }
    EXPECT_EQ(grow->draws, 3);
    EXPECT_EQ(invalid->draws, 0);
    EXPECT_EQ(rec->count("glDisable"), 3u);

    // The final size is computed on a copy; the record stays as it is.
    Mat4 transform;
    const LayerSizeExtendData final = layer.calculateFinalSize(TimeUnit(0.0, 25.0), transform);
    EXPECT_EQ(final.mSize, Vec2i(140, 90));
    EXPECT_FLOAT_EQ(transform.m[12], -20.0f);
    // The record keeps the margin as a positive 20, while the transform moves by its negative.
    EXPECT_EQ(layer.layerSizeExtendData().mOffset.x, 20.0f);
}

TEST_F(LayerEffectChainTest, WithoutValidEffectsNothingHappens) {
    layer.addEffect(new InvalidEffect(&layer));
    ScopedGLRecording rec(nullptr);
    layer.drawSelf(GLTexture(), TimeUnit(0.0, 25.0));
    EXPECT_EQ(rec->total(), 0u);
    EXPECT_TRUE(layer.getLayerLocalAETransform() == Mat4());
}

TEST_F(LayerEffectChainTest, CollapsedLayersRunAtCompositionSize) {
    layer.setLayerType(kLayerTypeCollapse, true);
    // The layer's own size differs from the 1920 x 1080 composition, so a size left changed would
    // show.
    layer.setWidth(100);
    layer.setHeight(50);
    layer.addEffect(new GrowEffect(&layer));
    ScopedGLRecording rec(nullptr);
    layer.drawSelf(GLTexture(), TimeUnit(0.0, 25.0));
    EXPECT_EQ(layer.width(false), 100); // put back afterwards
    EXPECT_EQ(layer.layerSizeExtendData().mSourceSize, Vec2i(100, 50));
    EXPECT_TRUE(layer.getLayerLocalAETransform() == Mat4()); // never shifted
}

TEST_F(LayerEffectChainTest, EffectListOperations) {
    auto* a = new GrowEffect(&layer);
    auto* b = new InvalidEffect(&layer);
    auto* c = new GrowEffect(&layer);
    layer.addEffect(a);
    // Adding a listed effect again has no effect: the list ends as a, b, c.
    layer.addEffect(a);
    layer.insertEffectAt(b, 99); // past the end: appended
    layer.insertEffectAt(c, 2);  // at the count: appended too
    layer.insertEffectAt(c, 0);  // already listed: nothing
    ASSERT_EQ(layer.numEffects(), 3u);
    EXPECT_EQ(layer.getEffectByIndex(1), b);
    EXPECT_EQ(layer.getEffectByIndex(2), c);
    EXPECT_EQ(layer.getEffectByIndex(3), nullptr);
    EXPECT_EQ(layer.getEffectByName(GrowEffect::kName), a);
    EXPECT_EQ(layer.numValidEffects(), 2u);

    // This one lives on the stack, so deleting it would be an error; the delete flag must not
    // count for an unlisted effect.
    GrowEffect outsider(&layer);
    layer.removeEffect(&outsider, true); // not listed: neither removed nor deleted
    EXPECT_EQ(layer.numEffects(), 3u);
    layer.removeEffect(b, true);
    EXPECT_EQ(layer.numEffects(), 2u);

    // A copy clones the effects for itself; the original keeps its own.
    RenderLayer copy(layer);
    ASSERT_EQ(copy.numEffects(), 2u);
    EXPECT_NE(copy.getEffectByIndex(0), a);
    EXPECT_EQ(copy.getEffectByIndex(0)->matchName(), GrowEffect::kName);
    // A clone must point at its new layer, or it would act on the original.
    EXPECT_EQ(static_cast<RenderPass*>(copy.getEffectByIndex(0))->parent(), &copy);
}

} // namespace
