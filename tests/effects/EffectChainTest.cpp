// The effect chain as layers drive it, with test effects, on real GL with the
// recording table in front of it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "effects/EffectRegistry.h"
#include "effects/EffectTestUtil.h"
#include "effects/GaussianBlurEffect.h"
#include "effects/GeneralEffectBase.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"
#include "template/Config.h"

using namespace Orvane::Core;
using Orvane::Test::ScopedGLRecording;
using Orvane::Test::TestTexture;

namespace {

// Records the inputs it is drawn with; can be made invalid, and can enlarge
// its layer by a margin on every side.
class ChainEffect : public RenderEffect {
public:
    explicit ChainEffect(RenderLayer* layer, std::string name)
        : RenderEffect(layer), mName(std::move(name)) {}
    ChainEffect(RenderManager* manager, bool useNewDestination) : RenderEffect(manager, useNewDestination) {}
    ChainEffect(const ChainEffect& other) = default;

    std::string matchName() const override { return mName; }
    bool isValid() override { return mValid; }
    void prepareForFrame(const TimeUnit& time) override {
        if (mMargin != 0 && parentLayer() != nullptr) {
            willExtendLayerSize(parentLayer()->layerSizeExtendData(), time.frame());
        }
        RenderEffect::prepareForFrame(time);
    }
    void drawSelf(GLTexture input, const TimeUnit& time) override {
        mInputs.push_back(input.id);
        mOutputs.push_back(getOutputTexture().id);
        mFrames.push_back(time.frame());
    }
    bool willExtendLayerSize(LayerSizeExtendData& record, long long) override {
        if (mMargin == 0) {
            return false;
        }
        const float margin = static_cast<float>(mMargin);
        record.mSize = Vec2i(record.mLastSize.x + 2 * mMargin, record.mLastSize.y + 2 * mMargin);
        record.mOffset += Vec2(margin, margin);
        record.mStepOffset = Vec2(margin, margin);
        return true;
    }

    std::string mName;
    bool mValid = true;
    int mMargin = 0;
    std::vector<unsigned int> mInputs;
    // Its own output texture at each draw.
    std::vector<unsigned int> mOutputs;
    std::vector<long long> mFrames;
};

class ChainEffectA : public ChainEffect {
public:
    explicit ChainEffectA(RenderLayer* layer) : ChainEffect(layer, "Test_Chain_A") {}
};
class ChainEffectB : public ChainEffect {
public:
    explicit ChainEffectB(RenderLayer* layer) : ChainEffect(layer, "Test_Chain_B") {}
};
const EffectRegistration<ChainEffectA> kChainRowA("Test_Chain_A");
const EffectRegistration<ChainEffectB> kChainRowB("Test_Chain_B");

class ParamEffect : public GeneralEffectBase {
public:
    explicit ParamEffect(RenderLayer* layer) : GeneralEffectBase(layer) {}
};

Vec2 translationOf(const Mat4& m) {
    const float* e = reinterpret_cast<const float*>(&m);
    return Vec2(e[12], e[13]);
}

class EffectChain : public Orvane::Test::GLTestFixture {
protected:
    EffectChain() : GLTestFixture(8, 8) {}

    void SetUp() override {
        GLTestFixture::SetUp();
        mConfig = std::make_unique<Config>(640, 360, 30.0, 300, "main", kTemplateTypeNormal);
    }
    void TearDown() override {
        mLayers.clear();
        mManager.reset();
        mConfig.reset();
        GLTestFixture::TearDown();
    }

    RenderManager& manager(int ratio = 100) {
        if (!mManager) {
            mConfig->getSettings()->setResolutionRatio(ratio);
            EffectTest::LogCapture quiet;
            mManager = std::make_unique<RenderManager>(mConfig.get(), false, 0u, -1);
        }
        return *mManager;
    }

    // A layer of the main composition (not in its list) with content of the
    // given size.
    RenderLayer* layer(int width, int height) {
        mLayers.push_back(std::make_unique<RenderLayer>(&manager(), kLayerTypeAV, false));
        RenderLayer* l = mLayers.back().get();
        l->layerSizeExtendData().setSourceSize(Vec2i(width, height));
        return l;
    }

    std::unique_ptr<Config> mConfig;
    std::unique_ptr<RenderManager> mManager;
    std::vector<std::unique_ptr<RenderLayer>> mLayers;
};

} // namespace

TEST_F(EffectChain, UnknownNameBetweenTwoKnownOnes) {
    RenderLayer* l = layer(16, 16);
    l->loadFromJson(
        EffectTest::parseJson(R"({"effects": [{"name": "Test_Chain_A"}, {"name": "No Such Effect"},
                                                          {"name": "Test_Chain_B"}]})"),
        mConfig.get());
    ASSERT_EQ(l->numEffects(), 2u);
    EXPECT_EQ(l->getEffectByIndex(0)->matchName(), "Test_Chain_A");
    EXPECT_EQ(l->getEffectByIndex(1)->matchName(), "Test_Chain_B");
    EXPECT_EQ(l->getEffectByIndex(0)->parentLayer(), l);
    EXPECT_EQ(l->getEffectByIndex(0)->manager(), &manager());

    // A copied layer clones its effects for itself.
    RenderLayer copy(*l);
    ASSERT_EQ(copy.numEffects(), 2u);
    EXPECT_NE(copy.getEffectByIndex(0), l->getEffectByIndex(0));
    EXPECT_NE(dynamic_cast<ChainEffectA*>(copy.getEffectByIndex(0)), nullptr);
    EXPECT_EQ(copy.getEffectByIndex(1)->parentLayer(), &copy);
}

TEST_F(EffectChain, InvalidEffectIsSkipped) {
    RenderLayer* l = layer(16, 16);
    auto* first = new ChainEffect(l, "first");
    auto* middle = new ChainEffect(l, "middle");
    auto* last = new ChainEffect(l, "last");
    middle->mValid = false;
    l->addEffect(first);
    l->addEffect(middle);
    l->addEffect(last);
    TestTexture input(16, 16, Orvane::Test::Rgba8(255, 0, 0, 255));

    ScopedGLRecording rec;
    l->draw(input.glTexture(), TimeUnit(3LL, 30.0));
    EXPECT_EQ(first->mInputs, std::vector<unsigned int>({input.id()}));
    EXPECT_TRUE(middle->mInputs.empty());
    EXPECT_EQ(middle->getDestination(), nullptr); // not even prepared
    ASSERT_EQ(last->mInputs.size(), 1u);
    // The first's output, read by the last, went back to the pool of targets.
    ASSERT_EQ(first->mOutputs.size(), 1u);
    EXPECT_EQ(last->mInputs[0], first->mOutputs[0]);
    EXPECT_NE(last->mInputs[0], 0u);
    EXPECT_EQ(first->getDestination(), nullptr);
    EXPECT_EQ(last->mFrames, std::vector<long long>({3}));
    EXPECT_EQ(l->getOutputTexture(), last->getOutputTexture());
    bool depthOff = false;
    for (const auto& call : rec->calls()) {
        depthOff = depthOff || (call.name == "glDisable" && call.i(0) == GL_DEPTH_TEST);
    }
    EXPECT_TRUE(depthOff);
}

// An effect that adds 10 px on every side: 120 x 120 and the layer moved by
// (-10, -10) once, not again on the next frame.
TEST_F(EffectChain, EnlargingEffectMovesTheLayerOnce) {
    RenderLayer* l = layer(100, 100);
    auto* grow = new ChainEffect(l, "grow");
    grow->mMargin = 10;
    auto* after = new ChainEffect(l, "after");
    l->addEffect(grow);
    l->addEffect(after);
    TestTexture input(100, 100, Orvane::Test::Rgba8(0, 0, 255, 255));
    const Vec2 start = translationOf(l->getLayerLocalAETransform());

    for (long long frame = 0; frame < 3; ++frame) {
        ScopedGLRecording rec;
        l->draw(input.glTexture(), TimeUnit(frame, 30.0));
        const LayerSizeExtendData& record = l->layerSizeExtendData();
        EXPECT_EQ(record.mSize, Vec2i(120, 120));
        EXPECT_EQ(record.mOffset, Vec2(10.0f, 10.0f));
        EXPECT_EQ(record.mStepOffset, Vec2(0.0f, 0.0f)); // zeroed for the effect after it
        EXPECT_EQ(translationOf(l->getLayerLocalAETransform()), start - Vec2(10.0f, 10.0f)) << frame;
        EXPECT_EQ(l->width(false), 120);
        // Read by the effect after it, the enlarged output went back to the
        // pool of targets.
        EXPECT_EQ(grow->getDestination(), nullptr);
        ASSERT_NE(after->getDestination(), nullptr);
        EXPECT_EQ(after->getDestination()->height(), 120);
        // Same size every frame: both destinations are reused.
        EXPECT_EQ(rec->count("glGenFramebuffers"), frame == 0 ? 2u : 0u) << frame;
    }
}

TEST_F(EffectChain, DestinationFollowsTheDrawingArea) {
    RenderLayer* l = layer(40, 30);
    auto* effect = new ChainEffect(l, "sized");
    l->addEffect(effect);
    TestTexture input(40, 30, Orvane::Test::Rgba8(0, 0, 255, 255));

    l->draw(input.glTexture(), TimeUnit());
    GLRenderDestination* first = effect->getDestination();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width(), 40);
    EXPECT_EQ(first->height(), 30);
    {
        ScopedGLRecording rec;
        l->draw(input.glTexture(), TimeUnit(1LL, 30.0));
        EXPECT_EQ(rec->count("glGenFramebuffers"), 0u);
        EXPECT_EQ(rec->count("glDeleteFramebuffers"), 0u);
    }
    EXPECT_EQ(effect->getDestination(), first);

    l->layerSizeExtendData().setSourceSize(Vec2i(50, 30));
    {
        ScopedGLRecording rec;
        l->draw(input.glTexture(), TimeUnit(2LL, 30.0));
        EXPECT_EQ(rec->count("glGenFramebuffers"), 1u);
    }
    EXPECT_EQ(effect->getDestination()->width(), 50);

    // unprepare drops it; the next draw makes it again.
    l->unprepare();
    EXPECT_EQ(effect->getDestination(), nullptr);
    l->draw(input.glTexture(), TimeUnit());
    EXPECT_NE(effect->getDestination(), nullptr);
}

// Independent effects drawn one after another into their caller's target
// (a project track's effects) share the pool's targets: none keeps one, so
// however many there are, two targets of the size serve them all (a blur's
// intermediate one and an effect's own while it draws).
TEST_F(EffectChain, EffectsDrawnIntoTheCallersTargetKeepNoTarget) {
    manager();
    TestTexture input(64, 32, Orvane::Test::Rgba8(0, 0, 255, 255));
    std::vector<std::unique_ptr<GaussianBlurEffect>> blurs;
    GLRenderDestination target(64, 32, -1, true, -1);
    GLFrameBufferManager* buffers = manager().frameBufferManager();
    ASSERT_NE(buffers, nullptr);
    buffers->pushDestination(&target);
    ScopedGLRecording rec;
    for (int i = 0; i < 6; ++i) {
        blurs.push_back(std::make_unique<GaussianBlurEffect>(&manager(), false));
        blurs.back()->setWidth(64);
        blurs.back()->setHeight(32);
        blurs.back()->setBlurScale(2.0f);
        blurs.back()->draw(input.glTexture(), TimeUnit());
        EXPECT_EQ(blurs.back()->getDestination(), nullptr) << i;
    }
    buffers->popDestination(false);
    EXPECT_EQ(rec->count("glGenFramebuffers"), 2u);
    EXPECT_EQ(buffers->targetPool().freeCount(), 2u);
}

TEST_F(EffectChain, ResolutionRatio) {
    manager(50);
    RenderLayer* l = layer(1081, 721);
    auto* effect = new ChainEffect(l, "scaled");
    l->addEffect(effect);
    TestTexture input(16, 16, Orvane::Test::Rgba8(0, 0, 255, 255));
    l->draw(input.glTexture(), TimeUnit());
    EXPECT_EQ(effect->getDestination()->width(), 540);
    EXPECT_EQ(effect->getDestination()->height(), 360);

    // An independent effect of size 0 takes the composition's size.
    ChainEffect independent(&manager(), true);
    EXPECT_TRUE(independent.isIndependent());
    EXPECT_EQ(independent.manager(), &manager());
    EXPECT_EQ(independent.parentLayer(), &manager());
    independent.prepareForFrame(TimeUnit());
    EXPECT_EQ(independent.getDestination()->width(), 320);
    EXPECT_EQ(independent.getDestination()->height(), 180);
    independent.setWidth(101);
    independent.setHeight(51);
    independent.prepareForFrame(TimeUnit());
    EXPECT_EQ(independent.getDestination()->width(), 50);
    EXPECT_EQ(independent.getDestination()->height(), 25);
}

// At a ratio of 50 the stored sigma is the scaled one, so the same amount
// derives its values (and rebuilds the shaders) every time.
TEST_F(EffectChain, BlurScaleFollowsTheRatio) {
    manager(50);
    GaussianBlurEffect blur(&manager(), true);
    blur.setBlurScale(10.0f);
    EXPECT_FLOAT_EQ(blur.sigma(), 5.0f);
    EXPECT_EQ(blur.sampleRadius(), 12);

    TestTexture input(320, 180, Orvane::Test::Rgba8(255, 255, 255, 255));
    blur.draw(input.glTexture(), TimeUnit());
    EXPECT_EQ(blur.getDestination()->width(), 320);
    EXPECT_FALSE(blur.shadersChanged());
    blur.setBlurScale(10.0f);
    EXPECT_TRUE(blur.shadersChanged());
    EXPECT_FLOAT_EQ(blur.sigma(), 5.0f);
    // 5 rounds to the stored sigma: nothing happens.
    blur.draw(input.glTexture(), TimeUnit());
    blur.setBlurScale(5.0f);
    EXPECT_FALSE(blur.shadersChanged());

    // Created for a layer of the manager, the blur clones to another layer.
    RenderLayer* a = layer(20, 20);
    RenderLayer* b = layer(20, 20);
    std::unique_ptr<RenderEffect> original(RenderEffectManager::createEffect("ADBE Gaussian Blur 2", a));
    std::unique_ptr<RenderEffect> clone(RenderEffectManager::cloneEffect(original.get(), b));
    ASSERT_NE(dynamic_cast<GaussianBlurEffect*>(clone.get()), nullptr);
    EXPECT_EQ(clone->parentLayer(), b);
    EXPECT_EQ(clone->manager(), &manager());
}

TEST_F(EffectChain, LayerFromParam) {
    RenderManager& comp = manager();
    std::vector<RenderLayer*> layers;
    const char* ids[] = {"bottom", "middle", "top"};
    for (int i = 0; i < 3; ++i) {
        // Plain layers: the list treats layers with the content bit as AV layers.
        auto* l = new RenderLayer(&comp, 0, false);
        l->loadFromJson(EffectTest::parseJson(std::string(R"({"uuid": ")") + ids[i] + "\"}"), mConfig.get());
        l->setLayerInPoint(TimeUnit(0LL, 30.0));
        l->setLayerDuration(TimeUnit(i == 2 ? 30LL : 300LL, 30.0)); // the top one ends at 1 s
        comp.addLayer(l, false, kLayerGroupContent);
        layers.push_back(l);
    }
    ASSERT_EQ(comp.layers().back(), layers[2]);
    ParamEffect effect(layers[0]);
    const TimeUnit early(15LL, 30.0);
    const TimeUnit late(60LL, 30.0);

    EXPECT_EQ(effect.getLayerFromParam(0, early), layers[2]);
    EXPECT_EQ(effect.getLayerFromParam(0, late), nullptr); // not visible then
    EXPECT_EQ(effect.getLayerFromParam(1, late), layers[1]);
    EXPECT_EQ(effect.getLayerFromParam(2, early), layers[0]);
    EXPECT_EQ(effect.getLayerFromParam(3, early), nullptr);
    EXPECT_EQ(effect.getLayerFromParam(-1, early), nullptr);

    EXPECT_EQ(effect.getLayerFromParam(std::string("middle"), late), layers[1]);
    EXPECT_EQ(effect.getLayerFromParam(std::string("top"), early), layers[2]);
    EXPECT_EQ(effect.getLayerFromParam(std::string("top"), late), nullptr);
    EXPECT_EQ(effect.getLayerFromParam(std::string("nope"), early), nullptr);
    EXPECT_EQ(effect.getLayerFromParam(std::string(), early), nullptr);

    // Without a composition there is nothing to find.
    ParamEffect orphan(nullptr);
    EXPECT_EQ(orphan.getLayerFromParam(0, early), nullptr);
    EXPECT_EQ(orphan.getLayerFromParam(std::string("top"), early), nullptr);
}
