// The colour effects and layer styles on a 1280 x 720 frame on Mesa's
// software rasteriser, each against the full-frame copy pass measured in the
// same run. Each draw is finished with glFinish; "x_copy" is the effect's
// time per frame divided by the copy's, "goal" the ratio it should stay
// under (from its texture reads per pixel; for the drop shadow the sigma-5
// blur measured here plus three copies).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "EffectBench.h"
#include "composition/effects/RenderEffectManager.h"
#include "composition/effects/RenderLayerStyle.h"
#include "composition/effects/RenderLayerStyleManager.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderManager.h"
#include "effects/GaussianBlurEffect.h"
#include "effects/MultiColorAdjustEffect.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "support/gl/GLTestContext.h"
#include "template/Config.h"

namespace {

using namespace Orvane;
using Core::MultiColorAdjustEffect;

const int kWidth = Bench::kFrameWidth;
const int kHeight = Bench::kFrameHeight;

using Bench::secondsPerDraw;

// A layer of the frame's composition that shows a given texture.
class PictureLayer : public Core::RenderAVLayer {
public:
    PictureLayer(Core::RenderComp* comp, Core::GLTexture texture) : RenderAVLayer(comp), mTexture(texture) {}
    Core::GLTexture getSourceTexture() const override { return mTexture; }
    void prepareForFrame(const Core::TimeUnit&) override {}

private:
    Core::GLTexture mTexture;
};

// A 1280 x 720 composition with one picture layer carrying the effect or
// style, a 64 x 64 table layer above it, and the copy pass to compare with.
class Frame {
public:
    Frame()
        : mConfig(kWidth, kHeight, 30.0, 100, "main", Core::kTemplateTypeNormal),
          mManager(&mConfig, false, 0u, -1), mPicture(kWidth, kHeight, Bench::rampPixels(kWidth, kHeight)),
          mTable(64, 64, Test::Rgba8(180, 120, 60, 255)), mSquare(kWidth, kHeight, squarePixels()) {
        mLayer = new PictureLayer(&mManager, mPicture.glTexture());
        mLayer->layerSizeExtendData().setSourceSize(Core::Vec2i(kWidth, kHeight));
        mLayer->layerSizeExtendData().resetToSourceSize();
        mManager.addLayer(mLayer, false, Core::kLayerGroupContent);
        mManager.addLayer(new PictureLayer(&mManager, mTable.glTexture()), false, Core::kLayerGroupContent);
        mTarget = mManager.frameBufferManager()->pushDestination(kWidth, kHeight);
    }
    ~Frame() {
        mManager.frameBufferManager()->popDestination(false);
        delete mTarget;
    }

    Core::RenderAVLayer* layer() { return mLayer; }
    Core::GLTexture picture() const { return mPicture.glTexture(); }
    // The styled layer's own image: a square in the middle of the frame.
    Core::GLTexture square() const { return mSquare.glTexture(); }

private:
    static std::vector<Test::Rgba8> squarePixels() {
        std::vector<Test::Rgba8> pixels(static_cast<size_t>(kWidth) * kHeight, Test::Rgba8(0, 0, 0, 0));
        for (int y = 160; y < 560; ++y) {
            for (int x = 440; x < 840; ++x) {
                pixels[static_cast<size_t>(y) * kWidth + x] = Test::Rgba8(255, 255, 255, 255);
            }
        }
        return pixels;
    }

    Core::Config mConfig;
    Core::RenderManager mManager;
    Test::TestTexture mPicture;
    Test::TestTexture mTable;
    Test::TestTexture mSquare;
    Core::RenderAVLayer* mLayer;
    Core::GLRenderDestination* mTarget;
};

// The frame of the benchmark running now.
Frame* sFrame = nullptr;

rapidjson::Document parse(const char* text) {
    rapidjson::Document document;
    document.Parse(text);
    return document;
}

void report(benchmark::State& state, Frame& frame, double goal, const std::function<void()>& draw) {
    Bench::timeInTurnWithCopy(state, frame.picture(), draw, goal);
}

void benchEffect(benchmark::State& state, Core::RenderEffect* made, double goal) {
    std::unique_ptr<Core::RenderEffect> effect(made);
    report(state, *sFrame, goal, [&] { effect->draw(sFrame->picture(), Core::TimeUnit()); });
    effect->unprepare();
}

template <class Body> void withFrame(benchmark::State& state, Body body) {
    Test::ScopedGLContext context;
    if (!context.isValid()) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    Frame frame;
    sFrame = &frame;
    body(frame);
    sFrame = nullptr;
}

void BM_Gamma(benchmark::State& state) {
    withFrame(state, [&](Frame& frame) {
        auto* gamma = Core::RenderEffectManager::createEffect("JW_Gamma", frame.layer());
        gamma->loadFromJson(parse(R"({"data": 2.2})"), nullptr);
        benchEffect(state, gamma, 2.0);
    });
}

void BM_MultiColorAdjustAllSettings(benchmark::State& state) {
    withFrame(state, [&](Frame& frame) {
        auto* adjust = new MultiColorAdjustEffect(frame.layer());
        for (const auto& row : MultiColorAdjustEffect::kSettingValueRanges) {
            adjust->setValueForSetting(row.setting, 0.3f);
        }
        benchEffect(state, adjust, 4.0);
    });
}

void BM_LookUpImage(benchmark::State& state) {
    withFrame(state, [&](Frame& frame) {
        auto* lut = Core::RenderEffectManager::createEffect("JW_Look_Up_Image", frame.layer());
        lut->loadFromJson(parse(R"({"data": {"layer": 0, "type": 2, "intensity": 80}})"), nullptr);
        benchEffect(state, lut, 3.0);
    });
}

// A layer style drawn as the layer draws it: the layer's image and the
// picture beneath it set, the incoming image as input, into the bound target.
void benchStyle(benchmark::State& state, const char* json, double goal) {
    withFrame(state, [&](Frame& frame) {
        rapidjson::Document document = parse(json);
        std::unique_ptr<Core::RenderLayerStyle> style(
            Core::RenderLayerStyleManager::createLayerStyle(document["name"].GetString(), frame.layer()));
        style->loadFromJson(document, nullptr);
        report(state, frame, goal, [&] {
            style->setLayerTexture(frame.square(), frame.picture());
            style->draw(frame.square(), Core::TimeUnit());
        });
        style->unprepare();
    });
}

void BM_StrokeLayerStyle(benchmark::State& state) {
    benchStyle(state, R"({"name": "frameFX/enabled", "data": [0, 0, 0, 0, 1, 5, 1]})", 19.0);
}

void BM_DropShadowLayerStyle(benchmark::State& state) {
    double blurRatio = 0.0;
    withFrame(state, [&](Frame& frame) {
        Core::GaussianBlurEffect blur(frame.layer());
        blur.setBlurScale(5.0f);
        Core::FullScreenRenderPass copy(nullptr, false, 0, -1);
        copy.setJustCopy(true);
        double copyTotal = 0.0;
        double blurTotal = 0.0;
        for (int i = 0; i < 5; ++i) {
            copyTotal += secondsPerDraw([&] { copy.draw(frame.picture(), Core::TimeUnit()); }, 2);
            blurTotal += secondsPerDraw([&] { blur.draw(frame.square(), Core::TimeUnit()); }, 2);
        }
        copy.unprepare();
        blurRatio = blurTotal / copyTotal;
        blur.unprepare();
    });
    benchStyle(state, R"({"name": "dropShadow/enabled", "data": [0, 0, 0, 0, 0.75, 135, 10, 5]})",
               blurRatio + 3.0);
}

BENCHMARK(BM_Gamma)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultiColorAdjustAllSettings)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LookUpImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StrokeLayerStyle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DropShadowLayerStyle)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
