/*
 * Times effect draws in units of a full-frame copy, finishing each timed draw with glFinish so
 * that the rendering itself is counted. The copy is either measured once and reused for the whole
 * process, or drawn alternately with the effect so that a change in load touches both. A single
 * layer effect can also be benchmarked from its JSON, through a small composition built around it.
 * That path makes its own GL context; the other timing functions need one to be current already.
 */
#include "EffectBench.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include <rapidjson/document.h>

#include "CopyBaseline.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLRenderDestination.h"
#include "template/Config.h"

namespace Orvane {
namespace Bench {

namespace {

// Set before any context is made, so that figures hold whatever GPU the
// machine has.
[[maybe_unused]] const bool kSoftwareRasteriser = [] {
    // The last argument 0 keeps a value already in the environment, so a driver chosen by whoever
    // starts the run wins over these defaults.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    return true;
}();

using Clock = std::chrono::steady_clock;

} // namespace

std::vector<Test::Rgba8> rampPixels(int width, int height) {
    std::vector<Test::Rgba8> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each channel wraps at 256: x = 300, y = 200 gives (44, 200, 244), opaque.
            pixels[static_cast<size_t>(y) * width + x] = Test::Rgba8(x % 256, y % 256, (x + y) % 256, 255);
        }
    }
    return pixels;
}

double secondsPerDraw(const std::function<void()>& draw, int runs) {
    // Left out of the timing, so `draw` runs once more than `runs`. `runs` is the divisor below
    // and must be at least 1.
    draw();
    Core::Driver::GL()->glFinish();
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i) {
        draw();
        Core::Driver::GL()->glFinish();
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / runs;
}

double copySeconds() {
    // Measured at the first call only; later benchmarks in the process divide by the same figure.
    static const double seconds = measureCopySeconds(kFrameWidth, kFrameHeight);
    return seconds;
}

void timeAgainstCopy(benchmark::State& state, int width, int height, const std::function<void()>& draw) {
    // Fetched before the loop, because the first call measures the copy and would otherwise land
    // in the timings.
    const double copy = copySeconds();
    draw();
    Core::Driver::GL()->glFinish();
    double total = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        draw();
        Core::Driver::GL()->glFinish();
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(width) * height);
    state.counters["copy_ms"] = copy * 1000.0;
    // The copy is of the standard frame whatever `width` and `height` are. With a 2 ms copy, 100
    // draws taking 1.2 s in total give 12 ms each, so 6.
    state.counters["x_copy"] = state.iterations() > 0 ? total / state.iterations() / copy : 0.0;
}

void timeInTurnWithCopy(benchmark::State& state, Core::GLTexture picture, const std::function<void()>& draw,
                        double goal) {
    Core::FullScreenRenderPass copy(nullptr, false, 0, -1);
    copy.setJustCopy(true);
    const auto drawCopy = [&] { copy.draw(picture, Core::TimeUnit()); };
    const auto finished = [](const std::function<void()>& body) {
        const auto start = Clock::now();
        body();
        Core::Driver::GL()->glFinish();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // The first draws build the programs and the targets.
    finished(drawCopy);
    finished(draw);
    double copyTotal = 0.0;
    double total = 0.0;
    // The library's own time per iteration covers the copy and the draw together; the cost of the
    // draw alone is in x_copy.
    for (auto _ : state) {
        copyTotal += finished(drawCopy);
        total += finished(draw);
    }
    copy.unprepare();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFrameWidth) * kFrameHeight);
    const double runs = static_cast<double>(state.iterations());
    state.counters["copy_ms"] = runs > 0 ? copyTotal / runs * 1000.0 : 0.0;
    // Both totals cover the same number of runs, so the count cancels out: 700 ms over 200 ms is
    // 3.5.
    state.counters["x_copy"] = copyTotal > 0.0 ? total / copyTotal : 0.0;
    state.counters["goal"] = goal;
}

void benchLayerEffect(benchmark::State& state, const char* label, int width, int height, const char* effectJson) {
    // Declared first and so destroyed last, after the texture, the layer and the manager.
    Test::ScopedGLContext context;
    if (!context.isValid()) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    Core::Config config(kFrameWidth, kFrameHeight, 30.0, 300, "main", Core::kTemplateTypeNormal);
    Core::RenderManager manager(&config, false, 0u, -1);
    Core::RenderLayer layer(&manager, Core::kLayerTypeAV, false);
    layer.layerSizeExtendData().setSourceSize(Core::Vec2i(width, height));
    rapidjson::Document json;
    json.Parse((std::string(R"({"effects": [)") + effectJson + "]}").c_str());
    layer.loadFromJson(json, &config);
    // With no effect loaded the loop would time a bare layer, so anything but exactly one stops
    // the benchmark.
    if (layer.numEffects() != 1) {
        state.SkipWithError("effect not loaded");
        return;
    }
    Test::TestTexture source(width, height, rampPixels(width, height));
    const Core::TimeUnit time;
    // The first draw sizes the layer.
    layer.draw(source.glTexture(), time);
    Core::Driver::GL()->glFinish();
    // Read after the first draw, since the label and the pixel count use the layer's resulting
    // size rather than the source's.
    const Core::Vec2i size = layer.layerSizeExtendData().mSize;
    state.SetLabel(std::string(label) + ", " + std::to_string(size.x) + "x" + std::to_string(size.y));
    timeAgainstCopy(state, size.x, size.y, [&] { layer.draw(source.glTexture(), time); });
    layer.unprepare();
}

} // namespace Bench
} // namespace Orvane
