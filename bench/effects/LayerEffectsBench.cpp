// The effects that draw other layers or 3D shapes, each drawing a 1280 x 720
// output on Mesa's software rasteriser, against the full-frame copy pass on
// the same frame. The layers they name are absent, so they sample the
// transparent texture: the cost of the reads, passes, sorting and uploads
// stays. Each draw is finished with glFinish; the "x_copy" counter is the
// effect's time per frame divided by the copy's.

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
    int width;
    int height;
    const char* effect;
};

const Case kCases[] = {
    {"transition kit, 6 reads", 1280, 720, R"({"name":"JW_Transition_Kit","data":[{"start_frame":0,"frames":1,"type":9,"param_index":1,"value":"next"},{"start_frame":0,"frames":1,"type":5,"param_index":3,"value":50},{"start_frame":0,"frames":1,"type":3,"param_index":5,"value":[640,360]},{"start_frame":0,"frames":1,"type":5,"param_index":6,"value":20},{"start_frame":0,"frames":1,"type":5,"param_index":23,"value":30},{"start_frame":0,"frames":1,"type":5,"param_index":24,"value":10},{"start_frame":0,"frames":1,"type":5,"param_index":31,"value":30}]})"},
    {"displacement by layer", 1280, 720, R"({"name":"JW_Displacement_Map","data":[{"start_frame":0,"frames":1,"type":5,"param_index":2,"value":2},{"start_frame":0,"frames":1,"type":9,"param_index":16,"value":"map"},{"start_frame":0,"frames":1,"type":5,"param_index":25,"value":10},{"start_frame":0,"frames":1,"type":5,"param_index":29,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":30,"value":100}]})"},
    {"displacement by pattern, 25 cells each", 1280, 720, R"({"name":"JW_Displacement_Map","data":[{"start_frame":0,"frames":1,"type":5,"param_index":2,"value":1},{"start_frame":0,"frames":1,"type":5,"param_index":4,"value":16},{"start_frame":0,"frames":1,"type":5,"param_index":5,"value":9},{"start_frame":0,"frames":1,"type":5,"param_index":9,"value":50},{"start_frame":0,"frames":1,"type":5,"param_index":25,"value":10},{"start_frame":0,"frames":1,"type":5,"param_index":29,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":30,"value":100}]})"},
    {"simple box", 1280, 720, R"({"name":"JW_Simple_Box","data":[{"start_frame":0,"frames":1,"type":5,"param_index":3,"value":1},{"start_frame":0,"frames":1,"type":5,"param_index":8,"value":1},{"start_frame":0,"frames":1,"type":5,"param_index":13,"value":1},{"start_frame":0,"frames":1,"type":5,"param_index":18,"value":1},{"start_frame":0,"frames":1,"type":5,"param_index":23,"value":1},{"start_frame":0,"frames":1,"type":5,"param_index":28,"value":1},{"start_frame":0,"frames":1,"type":9,"param_index":4,"value":"face"},{"start_frame":0,"frames":1,"type":9,"param_index":9,"value":"face"},{"start_frame":0,"frames":1,"type":9,"param_index":14,"value":"face"},{"start_frame":0,"frames":1,"type":9,"param_index":19,"value":"face"},{"start_frame":0,"frames":1,"type":9,"param_index":24,"value":"face"},{"start_frame":0,"frames":1,"type":9,"param_index":29,"value":"face"},{"start_frame":0,"frames":1,"type":5,"param_index":5,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":10,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":15,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":20,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":25,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":30,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":45,"value":20},{"start_frame":0,"frames":1,"type":5,"param_index":46,"value":30}]})"},
    {"simple cylinder, 64 x 16 segments", 1280, 720, R"({"name":"JW_Simple_Cylinder","data":[{"start_frame":0,"frames":1,"type":9,"param_index":1,"value":"pic"},{"start_frame":0,"frames":1,"type":5,"param_index":2,"value":300},{"start_frame":0,"frames":1,"type":5,"param_index":3,"value":300},{"start_frame":0,"frames":1,"type":5,"param_index":4,"value":64},{"start_frame":0,"frames":1,"type":5,"param_index":5,"value":16},{"start_frame":0,"frames":1,"type":5,"param_index":6,"value":0},{"start_frame":0,"frames":1,"type":5,"param_index":7,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":11,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":12,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":20,"value":20},{"start_frame":0,"frames":1,"type":5,"param_index":25,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":26,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":27,"value":100}]})"},
};

void BM_LayerEffect(benchmark::State& state) {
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

BENCHMARK(BM_LayerEffect)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
