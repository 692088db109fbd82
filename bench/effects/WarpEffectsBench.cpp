// The effects that warp or enlarge a layer, each drawing a 1280 x 720 output
// on Mesa's software rasteriser, against the full-frame copy pass on the same
// frame. Each layer's content is sized so that the effect's output is
// 1280 x 720. Each draw is finished with glFinish; the "x_copy" counter is
// the effect's time per frame divided by the copy's.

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
#include "effects/BezierWarpEffect.h"
#include "effects/CornerPinEffect.h"
#include "effects/DirectionalBlurEffect.h"
#include "effects/MotionTileEffect.h"
#include "effects/Reflect.h"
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
    int width;
    int height;
    const char* effect;
};

// Content sizes that give a 1280 x 720 output.
const Case kCases[] = {
    {"directional blur, length 40", 1200, 640, R"({"name": "ADBE Motion Blur", "data": [300, 40]})"},
    {"corner pin", 1280, 720, R"({"name": "ADBE Corner Pin", "data": [0, 0, 1280, 60, 0, 720, 1280, 660]})"},
    {"Bezier warp", 1280, 720,
     R"({"name": "ADBE BEZMESH", "data": {"corner": [0,0, 400,60, 880,60, 1280,0, 1200,240, 1200,480, 1280,720,
                                                     880,660, 400,660, 0,720, 80,480, 80,240]}})"},
    {"motion tile, 200 %", 640, 360, R"({"name": "ADBE Tile", "data": [320, 180, 50, 50, 200, 200, 1, 90, 1]})"},
    {"reflection, blur type 1, amount 50", 920, 180,
     R"({"name": "VIDEOCOPILOT VCReflect", "data": [0, 180, 0, 100, 0.5, 0, 1, 1, 1, 1, 100, 1, 50, 0, 0.5, 1]})"},
};

void BM_WarpEffect(benchmark::State& state) {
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
        layer.layerSizeExtendData().setSourceSize(Core::Vec2i(c.width, c.height));
        rapidjson::Document json;
        json.Parse((std::string(R"({"effects": [)") + c.effect + "]}").c_str());
        layer.loadFromJson(json, &config);
        if (layer.numEffects() != 1) {
            state.SkipWithError("effect not loaded");
            return;
        }
        std::vector<Test::Rgba8> pixels(static_cast<size_t>(c.width) * c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                pixels[static_cast<size_t>(y) * c.width + x] = Test::Rgba8(x % 256, y % 256, (x + y) % 256, 255);
            }
        }
        Test::TestTexture source(c.width, c.height, pixels);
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

BENCHMARK(BM_WarpEffect)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
