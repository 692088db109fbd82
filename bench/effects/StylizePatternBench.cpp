// The pattern stylize effects (banknote engraving, halftone, toy bricks),
// each drawing a 1280 x 720 output on Mesa's software rasteriser, against the
// full-frame copy pass on the same frame. Each draw is finished with
// glFinish; the "x_copy" counter is the effect's time per frame divided by
// the copy's. Goals: engraving 6.5, halftone 5, toy bricks 2.5 times the
// copy.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "composition/effects/RenderEffect.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "support/gl/GLTestContext.h"
#include "template/Config.h"

namespace {

using namespace Orvane;

[[maybe_unused]] const bool kSoftwareRasteriser = [] {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    return true;
}();

const int kWidth = 1280;
const int kHeight = 720;

using Clock = std::chrono::steady_clock;

// Seconds per finished copy of the frame: the average of 50 after a warm-up
// draw, measured once per process.
double copySeconds() {
    static const double seconds = [] {
        Core::GLFrameBufferManager frameBuffers;
        Core::GLRenderDestination* target = frameBuffers.pushDestination(kWidth, kHeight);
        Test::TestTexture source(kWidth, kHeight, Test::Rgba8(200, 120, 40, 180));
        Core::FullScreenRenderPass pass(nullptr, false, 0, -1);
        pass.setJustCopy(true);
        const Core::TimeUnit time;
        pass.draw(source.glTexture(), time);
        Core::Driver::GL()->glFinish();
        const int runs = 50;
        const auto start = Clock::now();
        for (int i = 0; i < runs; ++i) {
            pass.draw(source.glTexture(), time);
            Core::Driver::GL()->glFinish();
        }
        const double total = std::chrono::duration<double>(Clock::now() - start).count();
        pass.unprepare();
        frameBuffers.popDestination(false);
        delete target;
        return total / runs;
    }();
    return seconds;
}

struct Case {
    const char* label;
    const char* effect;
};

const Case kCases[] = {
    {"banknote engraving, threshold 100, wave 20 x 4",
     R"({"name": "JW_Money_Filter", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 20}, {"param_index": 2, "type": 5, "start_frame": 0, "frames": 1, "value": 4}, {"param_index": 3, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 5, "type": 5, "start_frame": 0, "frames": 1, "value": 1}]})"},
    {"halftone, spacing 12, 30 degrees, range 100",
     R"({"name": "JW_Half_Tone", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 12}, {"param_index": 2, "type": 5, "start_frame": 0, "frames": 1, "value": 30}, {"param_index": 4, "type": 6, "start_frame": 0, "frames": 1, "value": [0, 0, 0, 1]}, {"param_index": 7, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 8, "type": 5, "start_frame": 0, "frames": 1, "value": 100}]})"},
    {"toy bricks, brick 16",
     R"({"name": "JW_Lego", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 16}]})"},
    {"toy bricks, brick 64",
     R"({"name": "JW_Lego", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 64}]})"},
};

void BM_StylizePattern(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    Test::ScopedGLContext context;
    if (!context.isValid()) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    {
        const double copy = copySeconds();
        Core::Config config(kWidth, kHeight, 30.0, 300, "main", Core::kTemplateTypeNormal);
        Core::RenderManager manager(&config, false, 0u, -1);
        Core::RenderLayer layer(&manager, Core::kLayerTypeAV, false);
        layer.layerSizeExtendData().setSourceSize(Core::Vec2i(kWidth, kHeight));
        rapidjson::Document json;
        json.Parse((std::string(R"({"effects": [)") + c.effect + "]}").c_str());
        layer.loadFromJson(json, &config);
        if (layer.numEffects() != 1) {
            state.SkipWithError("effect not loaded");
            return;
        }
        std::vector<Test::Rgba8> pixels(static_cast<size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                pixels[static_cast<size_t>(y) * kWidth + x] = Test::Rgba8(x % 256, y % 256, (x + y) % 256, 255);
            }
        }
        Test::TestTexture source(kWidth, kHeight, pixels);
        const Core::TimeUnit time;
        // The first draw builds the programs and the targets.
        layer.draw(source.glTexture(), time);
        Core::Driver::GL()->glFinish();
        const Core::Vec2i size = layer.layerSizeExtendData().mSize;
        state.SetLabel(std::string(c.label) + ", " + std::to_string(size.x) + "x" + std::to_string(size.y));

        double total = 0.0;
        for (auto _ : state) {
            const auto start = Clock::now();
            layer.draw(source.glTexture(), time);
            Core::Driver::GL()->glFinish();
            total += std::chrono::duration<double>(Clock::now() - start).count();
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(size.x) * size.y);
        state.counters["copy_ms"] = copy * 1000.0;
        state.counters["x_copy"] = state.iterations() > 0 ? total / state.iterations() / copy : 0.0;
        layer.unprepare();
    }
}

BENCHMARK(BM_StylizePattern)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
