// The effects that generate their shaders from their settings, each drawing
// a 1280 x 720 output on Mesa's software rasteriser, against the full-frame
// copy pass on the same frame. Each draw is finished with glFinish; the
// "x_copy" counter is the effect's time per frame divided by the copy's.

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
    {"bilateral blur, size 7",
     R"({"name": "JW_Bilateral_Blur", "data": 7})"},
    {"radial blur, type 1, amount 20, quality 50",
     R"({"name": "CC Radial Blur", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 2, "type": 5, "start_frame": 0, "frames": 1, "value": 20}, {"param_index": 3, "type": 5, "start_frame": 0, "frames": 1, "value": 50}, {"param_index": 4, "type": 3, "start_frame": 0, "frames": 1, "value": [640, 360]}]})"},
    {"radial blur, type 6, 10 degrees, quality 50",
     R"({"name": "CC Radial Blur", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 6}, {"param_index": 2, "type": 5, "start_frame": 0, "frames": 1, "value": 10}, {"param_index": 3, "type": 5, "start_frame": 0, "frames": 1, "value": 50}, {"param_index": 4, "type": 3, "start_frame": 0, "frames": 1, "value": [640, 360]}]})"},
    {"mosaic, random sizes, dissolve, feathered wipe",
     R"({"name": "JW_Super_Mosaic", "data": [1, 10, 1, 50, 3, 4, 30, 7, 1, 50, 4, 30, 1]})"},
    {"glitch, type 1",
     R"({"name": "JW_Super_Glitch", "data": [1, 1]})"},
    {"glitch, wave",
     R"({"name": "JW_Super_Glitch", "data": [2, 1]})"},
    {"shape echo, 5 instances",
     R"({"name": "JW_Shape_Echo", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 2, "type": 5, "start_frame": 0, "frames": 1, "value": 300}, {"param_index": 4, "type": 3, "start_frame": 0, "frames": 1, "value": [640, 360]}, {"param_index": 18, "type": 5, "start_frame": 0, "frames": 1, "value": 5}]})"},
    {"shape echo, 20 instances",
     R"({"name": "JW_Shape_Echo", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 2, "type": 5, "start_frame": 0, "frames": 1, "value": 300}, {"param_index": 4, "type": 3, "start_frame": 0, "frames": 1, "value": [640, 360]}, {"param_index": 18, "type": 5, "start_frame": 0, "frames": 1, "value": 20}, {"param_index": 23, "type": 5, "start_frame": 0, "frames": 1, "value": 4}, {"param_index": 24, "type": 5, "start_frame": 0, "frames": 1, "value": 4}]})"},
    {"pattern, 16 x 9 circles",
     R"({"name": "JW_Super_Pattern", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 16}, {"param_index": 2, "type": 5, "start_frame": 0, "frames": 1, "value": 9}, {"param_index": 3, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 4, "type": 6, "start_frame": 0, "frames": 1, "value": [1, 0, 0, 1]}, {"param_index": 6, "type": 5, "start_frame": 0, "frames": 1, "value": 3}, {"param_index": 8, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 10, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 12, "type": 5, "start_frame": 0, "frames": 1, "value": 50}, {"param_index": 13, "type": 5, "start_frame": 0, "frames": 1, "value": 40}, {"param_index": 33, "type": 5, "start_frame": 0, "frames": 1, "value": 100}]})"},
    {"fill, linear, 11 stops",
     R"({"name": "JW_Fill", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 2}, {"param_index": 3, "type": 3, "start_frame": 0, "frames": 1, "value": [0, 0]}, {"param_index": 4, "type": 3, "start_frame": 0, "frames": 1, "value": [1280, 720]}, {"param_index": 10, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 11, "type": 5, "start_frame": 0, "frames": 1, "value": 10}, {"param_index": 13, "type": 6, "start_frame": 0, "frames": 1, "value": [0, 1, 0.5, 1]}, {"param_index": 14, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 15, "type": 5, "start_frame": 0, "frames": 1, "value": 0}, {"param_index": 18, "type": 6, "start_frame": 0, "frames": 1, "value": [0.1, 0.9, 0.5, 1]}, {"param_index": 19, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 20, "type": 5, "start_frame": 0, "frames": 1, "value": 10}, {"param_index": 23, "type": 6, "start_frame": 0, "frames": 1, "value": [0.2, 0.8, 0.5, 1]}, {"param_index": 24, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 25, "type": 5, "start_frame": 0, "frames": 1, "value": 20}, {"param_index": 28, "type": 6, "start_frame": 0, "frames": 1, "value": [0.3, 0.7, 0.5, 1]}, {"param_index": 29, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 30, "type": 5, "start_frame": 0, "frames": 1, "value": 30}, {"param_index": 33, "type": 6, "start_frame": 0, "frames": 1, "value": [0.4, 0.6, 0.5, 1]}, {"param_index": 34, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 35, "type": 5, "start_frame": 0, "frames": 1, "value": 40}, {"param_index": 38, "type": 6, "start_frame": 0, "frames": 1, "value": [0.5, 0.5, 0.5, 1]}, {"param_index": 39, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 40, "type": 5, "start_frame": 0, "frames": 1, "value": 50}, {"param_index": 43, "type": 6, "start_frame": 0, "frames": 1, "value": [0.6, 0.4, 0.5, 1]}, {"param_index": 44, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 45, "type": 5, "start_frame": 0, "frames": 1, "value": 60}, {"param_index": 48, "type": 6, "start_frame": 0, "frames": 1, "value": [0.7, 0.3, 0.5, 1]}, {"param_index": 49, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 50, "type": 5, "start_frame": 0, "frames": 1, "value": 70}, {"param_index": 53, "type": 6, "start_frame": 0, "frames": 1, "value": [0.8, 0.2, 0.5, 1]}, {"param_index": 54, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 55, "type": 5, "start_frame": 0, "frames": 1, "value": 80}, {"param_index": 58, "type": 6, "start_frame": 0, "frames": 1, "value": [0.9, 0.1, 0.5, 1]}, {"param_index": 59, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 60, "type": 5, "start_frame": 0, "frames": 1, "value": 90}, {"param_index": 63, "type": 6, "start_frame": 0, "frames": 1, "value": [1, 0, 0.5, 1]}, {"param_index": 64, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 65, "type": 5, "start_frame": 0, "frames": 1, "value": 100}]})"},
};

void BM_GeneratedEffect(benchmark::State& state) {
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

BENCHMARK(BM_GeneratedEffect)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
