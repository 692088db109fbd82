// The stylize effects (vignette, blinds, channel shift, edge choker) on a
// 1280 x 720 layer on Mesa's software rasteriser, each against the
// full-frame copy pass, the two drawn in turn in every iteration so that both
// see the same load. Each draw is finished with glFinish; "x_copy" is the
// effect's time per frame divided by the copy's and "goal" the ratio it
// should stay under (about 1.5 times that of shaders with as many texture
// reads and as much arithmetic per pixel).

#include <functional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "EffectBench.h"
#include "composition/effects/RenderEffectManager.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "effects/EdgeChokerEffect.h"
#include "foundation/TimeUnit.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "support/gl/GLTestContext.h"
#include "template/Config.h"

namespace {

using namespace Orvane;

const int kStylizeWidth = Bench::kFrameWidth;
const int kStylizeHeight = Bench::kFrameHeight;

// Times the layer's one effect against the copy of the same picture.
void benchStylize(benchmark::State& state, const char* name, const char* data, double goal,
                  const std::function<void(Core::RenderEffect*)>& setUp = nullptr) {
    Test::ScopedGLContext context;
    if (!context.isValid()) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    Core::Config config(kStylizeWidth, kStylizeHeight, 30.0, 300, "main", Core::kTemplateTypeNormal);
    Core::RenderManager manager(&config, false, 0u, -1);
    Core::RenderLayer layer(&manager, Core::kLayerTypeAV, false);
    layer.layerSizeExtendData().setSourceSize(Core::Vec2i(kStylizeWidth, kStylizeHeight));
    Core::RenderEffect* effect = Core::RenderEffectManager::createEffect(name, &layer);
    if (effect == nullptr) {
        state.SkipWithError("effect not registered");
        return;
    }
    rapidjson::Document json;
    json.Parse((std::string(R"({"data": )") + data + "}").c_str());
    effect->loadFromJson(json, &config);
    if (setUp) {
        setUp(effect);
    }
    layer.addEffect(effect);

    std::vector<Test::Rgba8> pixels(static_cast<size_t>(kStylizeWidth) * kStylizeHeight);
    for (int y = 0; y < kStylizeHeight; ++y) {
        for (int x = 0; x < kStylizeWidth; ++x) {
            pixels[static_cast<size_t>(y) * kStylizeWidth + x] =
                Test::Rgba8(x % 256, y % 256, (x + y) % 256, (x / 40 + y / 40) % 2 == 0 ? 255 : 0);
        }
    }
    Test::TestTexture picture(kStylizeWidth, kStylizeHeight, pixels);
    Core::GLRenderDestination* target =
        manager.frameBufferManager()->pushDestination(kStylizeWidth, kStylizeHeight);
    const Core::TimeUnit time;
    Bench::timeInTurnWithCopy(state, picture.glTexture(), [&] { layer.draw(picture.glTexture(), time); }, goal);
    manager.frameBufferManager()->popDestination(false);
    delete target;
}

void BM_Vignette(benchmark::State& state) {
    benchStylize(state, "JW_Vignette", "[640, 360, 0, 0, 0, 1, 20, 70]", 2.0);
}

void BM_VenetianBlinds(benchmark::State& state) {
    benchStylize(state, "ADBE Venetian Blinds", "[40, 30, 48, 0]", 2.5);
}

void BM_ChannelShift(benchmark::State& state) {
    benchStylize(state, "JW_Channel_Shift", "[1, 30, 12, 90, 100, 110, 10, 0, -10]", 4.5);
}

// 65 dependent texture reads per pixel.
void BM_EdgeChokerWidth10(benchmark::State& state) {
    benchStylize(state, "JW_EdgeChokerEffect", "0", 95.0, [](Core::RenderEffect* effect) {
        static_cast<Core::EdgeChokerEffect*>(effect)->setEdgeWidth(10.0f);
    });
}

BENCHMARK(BM_Vignette)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VenetianBlinds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChannelShift)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EdgeChokerWidth10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
