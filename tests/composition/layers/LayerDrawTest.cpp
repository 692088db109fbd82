// A layer with content drawn onto its composition's write destination (the
// fixture's), over a read texture: compositing through the layer's settings,
// its mask, an enlarging effect kept in place and layer styles staged in
// index order. Expected pixels follow from the straight-alpha formula
// A = a_s + a_b (1 - a_s), C = (1 - a_s / A) C_b + (a_s / A)((1 - a_b) C_s + a_b B(C_b, C_s)).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "composition/SourceTestSupport.h"
#include "composition/sources/AVSource.h"
#include "composition/layers/RenderAdjustmentLayer.h"
#include "composition/layers/CompositeRenderPass.h"
#include "composition/layers/MaskRender.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/layers/RenderCameraLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/effects/RenderEffect.h"
#include "composition/effects/RenderLayerStyle.h"
#include "composition/effects/RenderLayerStyleManager.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "shape/Shape.h"
#include "support/gl/GLTestContext.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"

namespace Orvane {
namespace Test {
namespace {

using Core::GLTexture;
using Core::RenderAVLayer;
using Core::TimeUnit;
using Core::Vec3;

// Copies its input into the middle of an output 10 px larger on each side.
class MarginEffect : public Core::RenderEffect {
public:
    static constexpr int kMargin = 10;
    explicit MarginEffect(Core::RenderLayer* layer) : RenderEffect(layer) {}
    ~MarginEffect() override { delete mCopy; }
    std::string matchName() const override { return "OrvaneTest_Margin"; }
    bool willExtendLayerSize(Core::LayerSizeExtendData& record, long long) override {
        record.mSize = Core::Vec2i(record.mLastSize.x + 2 * kMargin, record.mLastSize.y + 2 * kMargin);
        record.mOffset = Core::Vec2(record.mOffset.x + kMargin, record.mOffset.y + kMargin);
        record.mStepOffset = Core::Vec2(kMargin, kMargin);
        return true;
    }
    void prepareForFrame(const TimeUnit& time) override {
        if (Core::RenderLayer* layer = parentLayer()) {
            willExtendLayerSize(layer->layerSizeExtendData(), time.frame());
        }
        RenderEffect::prepareForFrame(time);
    }
    void drawSelf(GLTexture input, const TimeUnit& time) override {
        if (mCopy == nullptr) {
            mCopy = new Core::FullScreenRenderPass(parentLayer(), false, 0, -1);
            mCopy->setJustCopy(true);
        }
        const int w = mDestination->width();
        const int h = mDestination->height();
        Core::Driver::GL()->glViewport(kMargin, kMargin, w - 2 * kMargin, h - 2 * kMargin);
        mCopy->draw(input, time);
        Core::Driver::GL()->glViewport(0, 0, w, h);
        ++draws;
    }
    int draws = 0;
    Core::FullScreenRenderPass* mCopy = nullptr;
};

// Paints its whole output green.
class GreenEffect : public Core::RenderEffect {
public:
    explicit GreenEffect(Core::RenderLayer* layer) : RenderEffect(layer) {}
    std::string matchName() const override { return "OrvaneTest_Green"; }
    void drawSelf(GLTexture, const TimeUnit&) override {
        Core::Driver::GL()->glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        Core::Driver::GL()->glClear(GL_COLOR_BUFFER_BIT);
    }
};

// Records the order styles draw in and whether the composite pass was
// final meanwhile; copies its input unchanged.
std::vector<unsigned>& styleLog() {
    static std::vector<unsigned> log;
    return log;
}
bool& compositeWasFinal() {
    static bool final = false;
    return final;
}

template <unsigned Index>
class LogStyle : public Core::RenderLayerStyle {
public:
    explicit LogStyle(RenderAVLayer* layer) : RenderLayerStyle(layer, Index), mLayer(layer) {}
    ~LogStyle() override { delete mCopy; }
    std::string matchName() const override { return "OrvaneTest_Style" + std::to_string(Index); }
    void drawSelf(GLTexture input, const TimeUnit& time) override {
        styleLog().push_back(Index);
        compositeWasFinal() = compositeWasFinal() || mLayer->compositeRenderPass()->drawAsFinal();
        if (mCopy == nullptr) {
            mCopy = new Core::FullScreenRenderPass(mLayer, false, 0, -1);
            mCopy->setJustCopy(true);
        }
        mCopy->draw(input, time);
    }
    RenderAVLayer* mLayer;
    Core::FullScreenRenderPass* mCopy = nullptr;
};

template <unsigned Index>
void registerLogStyle() {
    Core::RenderLayerStyleManager::registerLayerStyle(
        "OrvaneTest_Style" + std::to_string(Index),
        [](RenderAVLayer* layer) -> Core::RenderLayerStyle* { return new LogStyle<Index>(layer); },
        [](Core::RenderLayerStyle*, RenderAVLayer* layer) -> Core::RenderLayerStyle* {
            return new LogStyle<Index>(layer);
        });
}

class LayerDrawTest : public GLTestFixture {
protected:
    LayerDrawTest() : GLTestFixture(16, 16) {}

    void SetUp() override {
        GLTestFixture::SetUp();
        world = std::make_unique<SourceWorld>(16, 16, 25.0, 100);
        // The layer pushes and pops on its manager's stack: the composition's
        // write destination (the fixture's) lies at its bottom.
        world->manager->frameBufferManager()->pushDestination(destination());
        blue = std::make_unique<TestTexture>(16, 16, Rgba8(0, 0, 255, 255));
        red = std::make_unique<TestTexture>(16, 16, Rgba8(255, 0, 0, 255));
    }

    void TearDown() override {
        world->manager->frameBufferManager()->popDestination(false);
        red.reset();
        blue.reset();
        world.reset();
        GLTestFixture::TearDown();
    }

    // A red w x h layer whose top-left corner lies at (x, y).
    RenderAVLayer* redLayer(int w, int h, float x, float y, float opacity) {
        auto* source = new Core::AVSource("red" + std::to_string(++sources), world->manager.get(), red->glTexture(),
                                          Core::ColorFormatRGBA, w, h);
        RenderAVLayer* layer = world->addLayer(source);
        layer->setLayerDuration(TimeUnit(100LL, 25.0));
        layer->setTransformAtTime(Vec3(0, 0, 0), Vec3(x, y, 0), Vec3(0, 0, 0), Vec3(1, 1, 1), 0);
        layer->setAlphaAtTime(opacity, 0);
        return layer;
    }

    // A w x h layer of `texture` at the top-left, appended to the
    // composition's list (which owns it).
    RenderAVLayer* listedLayer(const TestTexture& texture, int w, int h) {
        auto* source = new Core::AVSource("listed" + std::to_string(++sources), world->manager.get(),
                                          texture.glTexture(), Core::ColorFormatRGBA, w, h);
        auto* layer = new RenderAVLayer(world->manager.get());
        world->manager->addLayer(layer, false, Core::kLayerGroupContent);
        layer->setAVSource(source);
        layer->setLayerDuration(TimeUnit(100LL, 25.0));
        layer->setTransformAtTime(Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(1, 1, 1), 0);
        return layer;
    }

    // A listed adjustment layer whose effect paints green, masked to the
    // rectangle (2, 2) - (10, 10).
    Core::RenderAdjustmentLayer* greenAdjustment() {
        auto* adjustment = new Core::RenderAdjustmentLayer(world->manager.get());
        world->manager->addLayer(adjustment, false, Core::kLayerGroupContent);
        adjustment->contentLoaded();
        adjustment->setLayerDuration(TimeUnit(100LL, 25.0));
        adjustment->setTransformAtTime(Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(1, 1, 1), 0);
        adjustment->addEffect(new GreenEffect(adjustment));
        adjustment->setMaskShapeData({Core::Shape::createRect(2, 2, 8, 8)}, true);
        return adjustment;
    }

    void drawLayer(RenderAVLayer* layer, GLTexture below, long long frame = 0) {
        layer->draw(below, TimeUnit(frame, 25.0));
        expectNoGLError("layer draw");
    }

    std::unique_ptr<SourceWorld> world;
    std::unique_ptr<TestTexture> blue;
    std::unique_ptr<TestTexture> red;
    int sources = 0;
};

TEST_F(LayerDrawTest, BlendModeOpacityAndBackdrop) {
    const struct {
        const char* what;
        Core::BlendMode mode;
        bool opaqueBlue; // else a transparent read texture
        Rgba8 expected;
    } cases[] = {
        {"normal", Core::BlendModeNormal, true, Rgba8(128, 0, 128, 255)},
        {"multiply", Core::BlendModeMultiply, true, Rgba8(0, 0, 128, 255)},
        {"transparent below", Core::BlendModeNormal, false, Rgba8(255, 0, 0, 128)},
    };
    TestTexture clearBelow(16, 16, Rgba8(0, 0, 0, 0));
    for (const auto& c : cases) {
        RenderAVLayer* layer = redLayer(16, 16, 0, 0, 0.5f);
        layer->setBlendMode(c.mode);
        clear(0, 0, 0, 0);
        drawLayer(layer, c.opaqueBlue ? blue->glTexture() : clearBelow.glTexture());
        EXPECT_TRUE(pixelAt(8, 8).near(c.expected, 2)) << c.what;
    }
}

TEST_F(LayerDrawTest, LayerLandsWhereItsTransformPutsIt) {
    // An 8 x 8 layer at the composition's top-left corner: the top-left
    // pixels turn red, the rest shows what lies below.
    RenderAVLayer* layer = redLayer(8, 8, 0, 0, 1.0f);
    clear(0, 0, 0, 0);
    drawLayer(layer, blue->glTexture());
    EXPECT_TRUE(pixelAt(1, 1).near(Rgba8(255, 0, 0, 255), 2));
    EXPECT_TRUE(pixelAt(6, 6).near(Rgba8(255, 0, 0, 255), 2));
    EXPECT_TRUE(pixelAt(12, 1).near(Rgba8(0, 0, 255, 255), 2));
    EXPECT_TRUE(pixelAt(1, 12).near(Rgba8(0, 0, 255, 255), 2));
}

TEST_F(LayerDrawTest, MaskCutsTheCompositedLayer) {
    RenderAVLayer* layer = redLayer(16, 16, 0, 0, 1.0f);
    layer->setMaskShapeData({Core::Shape::createRect(2, 2, 8, 8)}, true);
    for (bool inverse : {false, true}) {
        layer->setMaskShapeInverse(inverse);
        clear(0, 0, 0, 0);
        drawLayer(layer, blue->glTexture());
        const Rgba8 inside = inverse ? Rgba8(0, 0, 255, 255) : Rgba8(255, 0, 0, 255);
        const Rgba8 outside = inverse ? Rgba8(255, 0, 0, 255) : Rgba8(0, 0, 255, 255);
        EXPECT_TRUE(pixelAt(5, 5).near(inside, 2)) << inverse;
        EXPECT_TRUE(pixelAt(13, 13).near(outside, 2)) << inverse;
        EXPECT_TRUE(pixelAt(5, 13).near(outside, 2)) << inverse;
    }
}

TEST_F(LayerDrawTest, EnlargingEffectKeepsTheContentInPlace) {
    RenderAVLayer* layer = redLayer(8, 8, 4, 4, 1.0f);
    auto* effect = new MarginEffect(layer);
    layer->addEffect(effect);
    for (long long frame = 0; frame < 3; ++frame) {
        clear(0, 0, 0, 0);
        drawLayer(layer, blue->glTexture(), frame);
        EXPECT_EQ(layer->width(false), 8 + 2 * MarginEffect::kMargin) << frame;
        const struct {
            int x, y;
            bool red;
        } pixels[] = {{5, 5, true}, {10, 10, true}, {4, 11, true}, {2, 2, false}, {13, 13, false}, {13, 5, false}};
        for (const auto& p : pixels) {
            EXPECT_TRUE(pixelAt(p.x, p.y).near(p.red ? Rgba8(255, 0, 0, 255) : Rgba8(0, 0, 255, 255), 2))
                << "frame " << frame << " at " << p.x << "," << p.y;
        }
    }
    EXPECT_EQ(effect->draws, 3);
}

TEST_F(LayerDrawTest, TrackMatteFromTheNextLayer) {
    // Grey (luma 0.5) at alpha 0.5 as matte of opaque red over blue.
    TestTexture grey(16, 16, Rgba8(128, 128, 128, 128));
    RenderAVLayer* layer = listedLayer(*red, 16, 16);
    RenderAVLayer* matte = listedLayer(grey, 16, 16);
    const float a = 128.0f / 255.0f;
    const float luma = (0.299f + 0.587f + 0.114f) * (128.0f / 255.0f);
    const auto over = [](float alpha) {
        return Rgba8::fromFloats(alpha, 0.0f, 1.0f - alpha, 1.0f);
    };
    const struct {
        Core::TrackMatteType type;
        Rgba8 expected;
    } cases[] = {
        {Core::kTrackMatteAlpha, over(a)},
        {Core::kTrackMatteAlphaInverted, over(1.0f - a)},
        {Core::kTrackMatteLuma, over(luma * a)},
        {Core::kTrackMatteLumaInverted, over(1.0f - luma * a)},
    };
    for (const auto& c : cases) {
        layer->setMatteType(c.type);
        ASSERT_EQ(layer->matteLayer(), matte);
        clear(0, 0, 0, 0);
        drawLayer(layer, blue->glTexture());
        EXPECT_TRUE(pixelAt(8, 8).near(c.expected, 2)) << "matte " << c.type;
    }

    // A matte with an effect is rendered first and read through the
    // identity placement: the same result.
    matte->addEffect(new MarginEffect(matte));
    matte->setTransformAtTime(Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(1, 1, 1), 0);
    layer->setMatteType(Core::kTrackMatteAlpha);
    clear(0, 0, 0, 0);
    drawLayer(layer, blue->glTexture());
    EXPECT_TRUE(pixelAt(8, 8).near(over(a), 2));

    // The matte itself, last of the list, draws unmatted.
    matte->setMatteType(Core::kTrackMatteAlpha);
    EXPECT_EQ(matte->matteLayer(), nullptr);
    clear(0, 0, 0, 0);
    drawLayer(matte, red->glTexture());
    EXPECT_TRUE(pixelAt(8, 8).near(Rgba8::fromFloats((1.0f - a) + a * a, a * a, a * a, 1.0f), 2));
}

// The matte lies where its layer is: an 8 x 8 grey matte at (4, 4), sampled
// straight from its source or, with an effect, rendered first and then read
// through the identity placement (placed once, not twice).
TEST_F(LayerDrawTest, MatteIsPlacedWhereItsLayerLies) {
    TestTexture grey(8, 8, Rgba8(128, 128, 128, 128));
    RenderAVLayer* layer = listedLayer(*red, 16, 16);
    RenderAVLayer* matte = listedLayer(grey, 8, 8);
    matte->setTransformAtTime(Vec3(0, 0, 0), Vec3(4, 4, 0), Vec3(0, 0, 0), Vec3(1, 1, 1), 0);
    layer->setMatteType(Core::kTrackMatteAlpha);
    const float a = 128.0f / 255.0f;
    const Rgba8 inside = Rgba8::fromFloats(a, 0.0f, 1.0f - a, 1.0f);
    const Rgba8 outside(0, 0, 255, 255);
    for (bool rendered : {false, true}) {
        if (rendered) {
            matte->addEffect(new MarginEffect(matte));
        }
        clear(0, 0, 0, 0);
        drawLayer(layer, blue->glTexture());
        const struct {
            int x, y;
            bool in;
        } pixels[] = {{5, 5, true}, {10, 10, true}, {5, 10, true}, {2, 2, false}, {13, 13, false}, {13, 5, false}};
        for (const auto& p : pixels) {
            EXPECT_TRUE(pixelAt(p.x, p.y).near(p.in ? inside : outside, 2))
                << (rendered ? "rendered" : "direct") << " at " << p.x << "," << p.y << ": " << pixelAt(p.x, p.y);
        }
    }
}

// Once drawn, a layer with a blend mode, a mask, an effect and a matte draws
// frame after frame without building a shader again.
TEST_F(LayerDrawTest, NoShaderIsBuiltPerFrame) {
    TestTexture grey(16, 16, Rgba8(128, 128, 128, 128));
    RenderAVLayer* layer = listedLayer(*red, 16, 16);
    listedLayer(grey, 16, 16);
    layer->setMatteType(Core::kTrackMatteLuma);
    layer->setBlendMode(Core::BlendModeScreen);
    layer->setMaskShapeData({Core::Shape::createRect(2, 2, 8, 8)}, true);
    layer->addEffect(new MarginEffect(layer));
    drawLayer(layer, blue->glTexture(), 0);
    ScopedGLRecording rec;
    for (long long frame = 1; frame < 4; ++frame) {
        drawLayer(layer, blue->glTexture(), frame);
    }
    EXPECT_EQ(rec->count("glLinkProgram"), 0u);
    EXPECT_EQ(rec->count("glCompileShader"), 0u);
}

// A flattened precomposition cannot be drawn on its own as a matte: an error
// line, and the layer is drawn with no matte texture (hidden by an alpha matte).
TEST_F(LayerDrawTest, CollapsedCompositionAsMatteIsReported) {
    auto* pre = new Core::RenderComp(world->manager.get(), 16, 16, 100, "pre");
    auto* source = new Core::AVSource("pre-source", world->manager.get(), pre);
    RenderAVLayer* layer = listedLayer(*red, 16, 16);
    auto* matte = new RenderAVLayer(world->manager.get());
    world->manager->addLayer(matte, false, Core::kLayerGroupContent);
    matte->setLayerType(Core::kLayerTypeCollapse, true);
    matte->setAVSource(source);
    matte->setLayerDuration(TimeUnit(100LL, 25.0));
    layer->setMatteType(Core::kTrackMatteAlpha);
    ASSERT_EQ(layer->matteLayer(), matte);
    ASSERT_TRUE(matte->layerHasContent());
    clear(0, 0, 0, 0);
    testing::internal::CaptureStderr();
    drawLayer(layer, blue->glTexture());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Not support collapsed composite as a TrkMat layer"), std::string::npos) << log;
    EXPECT_TRUE(pixelAt(8, 8).near(Rgba8(0, 0, 255, 255), 2)) << pixelAt(8, 8);
}

// A camera, or a layer of kind 0x2, that follows a layer is never its matte.
TEST_F(LayerDrawTest, CamerasAndNoMatteLayersAreNeverMattes) {
    TestTexture clearTexture(16, 16, Rgba8(0, 0, 0, 0));
    RenderAVLayer* overCamera = listedLayer(*red, 16, 16);
    auto* camera = new Core::RenderCameraLayer(world->manager.get());
    world->manager->addLayer(camera, false, Core::kLayerGroupContent);
    RenderAVLayer* overNoMatte = listedLayer(*red, 16, 16);
    RenderAVLayer* noMatte = listedLayer(clearTexture, 16, 16);
    noMatte->setLayerType(Core::kLayerTypeNoMatte, true);
    for (RenderAVLayer* layer : {overCamera, overNoMatte}) {
        layer->setMatteType(Core::kTrackMatteAlpha);
        EXPECT_EQ(layer->matteLayer(), nullptr);
        clear(0, 0, 0, 0);
        drawLayer(layer, blue->glTexture());
        EXPECT_TRUE(pixelAt(8, 8).near(Rgba8(255, 0, 0, 255), 2)) << pixelAt(8, 8);
        EXPECT_EQ(layer->compositeRenderPass()->matteType(), Core::kTrackMatteNone);
    }
}

// The effect shows only inside the mask, or only outside an inverted one
// (the inside then shows what lies below, untouched).
TEST_F(LayerDrawTest, MaskOnAnAdjustmentLayerRestrictsItsEffect) {
    Core::RenderAdjustmentLayer* adjustment = greenAdjustment();
    ASSERT_EQ(adjustment->getMaskRender()->parent(), static_cast<Core::RenderPassParent*>(world->manager.get()));
    const Rgba8 green(0, 255, 0, 255);
    const Rgba8 below(0, 0, 255, 255);
    for (bool inverse : {false, true}) {
        adjustment->setMaskShapeInverse(inverse);
        clear(0, 0, 0, 0);
        drawLayer(adjustment, blue->glTexture());
        EXPECT_TRUE(pixelAt(5, 5).near(inverse ? below : green, 2)) << inverse << " " << pixelAt(5, 5);
        EXPECT_TRUE(pixelAt(13, 13).near(inverse ? green : below, 2)) << inverse << " " << pixelAt(13, 13);
        EXPECT_TRUE(pixelAt(5, 13).near(inverse ? green : below, 2)) << inverse << " " << pixelAt(5, 13);
    }
}

// Drawn by its composition, the adjustment layer's mask leaves its coverage in
// the composition's depth-stencil buffer (the mask takes no stencil buffer of
// its own), which restricts the effect as above, inverted or not.
TEST_F(LayerDrawTest, AdjustmentMaskInsideItsCompositionUsesTheDepthStencilBuffer) {
    world->manager->setBackgroundColor(Core::Color(0.0f, 0.0f, 0.0f, 0.0f));
    listedLayer(*blue, 16, 16);
    Core::RenderAdjustmentLayer* adjustment = greenAdjustment();
    const Rgba8 green(0, 255, 0, 255);
    const Rgba8 below(0, 0, 255, 255);
    for (long long frame = 0; frame < 4; ++frame) {
        const bool inverse = frame >= 2;
        adjustment->setMaskShapeInverse(inverse);
        world->manager->draw(GLTexture(), TimeUnit(frame, 25.0));
        expectNoGLError("composition draw");
        EXPECT_EQ(adjustment->getMaskRender()->getStencilBuffer(), nullptr);
        EXPECT_GE(world->manager->depthBuffer(), 0);
        Core::GLRenderDestination view(16, 16, static_cast<int>(world->manager->getOutputTexture().id), false, -1);
        const Image image = readBack(&view);
        EXPECT_TRUE(image.at(5, 5).near(inverse ? below : green, 2)) << frame << " " << image.at(5, 5);
        EXPECT_TRUE(image.at(13, 13).near(inverse ? green : below, 2)) << frame << " " << image.at(13, 13);
        EXPECT_TRUE(image.at(5, 13).near(inverse ? green : below, 2)) << frame << " " << image.at(5, 13);
    }
}

TEST_F(LayerDrawTest, LayerStylesRunInIndexOrderAfterANonFinalComposite) {
    registerLogStyle<3>();
    registerLogStyle<5>();
    RenderAVLayer* layer = redLayer(16, 16, 0, 0, 0.5f);
    rapidjson::Document json;
    json.Parse(R"({"layerStyles":[{"name":"OrvaneTest_Style5"},{"name":"OrvaneTest_Style3"},)"
               R"({"name":"OrvaneTest_Style5"},{"name":"unknown"}]})");
    layer->loadFromJson(json, world->config.get());
    ASSERT_EQ(layer->numberLayerStyle(), 2u);

    styleLog().clear();
    compositeWasFinal() = false;
    clear(0, 0, 0, 0);
    drawLayer(layer, blue->glTexture());
    EXPECT_EQ(styleLog(), (std::vector<unsigned>{3, 5}));
    EXPECT_FALSE(compositeWasFinal());
    // The styled image goes over what lies below once, with the opacity.
    EXPECT_TRUE(pixelAt(8, 8).near(Rgba8(128, 0, 128, 255), 2));
    EXPECT_TRUE(layer->break3DDepthTest());
}

} // namespace
} // namespace Test
} // namespace Orvane
