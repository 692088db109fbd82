// Fill rate of the full-frame copy pass on Mesa's software rasteriser: one
// FullScreenRenderPass draw of a whole frame into a destination of the same
// size, finished with glFinish. The pixel rate is the unit that composition
// benchmarks are measured against.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLFrameBufferManager.h"
#include "support/gl/GLTestContext.h"

namespace {

using namespace Orvane;

// The figures are only comparable on llvmpipe: force it unless the caller
// chose otherwise, before the first EGL call.
[[maybe_unused]] const bool kSoftwareRasteriser = [] {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    return true;
}();

void runCopy(benchmark::State& state, bool justCopy) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    Test::ScopedGLContext context;
    if (!context.isValid()) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    {
        const GLubyte* renderer = Core::Driver::GL()->glGetString(GL_RENDERER);
        state.SetLabel(renderer != nullptr ? reinterpret_cast<const char*>(renderer) : "unknown renderer");
        Core::GLFrameBufferManager frameBuffers;
        Core::GLRenderDestination* target = frameBuffers.pushDestination(width, height);
        Test::TestTexture source(width, height, Test::Rgba8(200, 120, 40, 180));
        Core::FullScreenRenderPass pass(nullptr, false, 0, -1);
        pass.setJustCopy(justCopy);
        pass.setBackgroundColor(Core::Color(0.1f, 0.2f, 0.3f, 1.0f));
        const Core::TimeUnit time;

        // The first draw builds the shader and the quad.
        pass.draw(source.glTexture(), time);
        Core::Driver::GL()->glFinish();

        for (auto _ : state) {
            pass.draw(source.glTexture(), time);
            Core::Driver::GL()->glFinish();
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(width) * height);
        state.counters["fps"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);

        pass.unprepare();
        frameBuffers.popDestination(false);
        delete target;
    }
}

void BM_FullScreenCopy(benchmark::State& state) {
    runCopy(state, true);
}

void BM_FullScreenOverBackground(benchmark::State& state) {
    runCopy(state, false);
}

BENCHMARK(BM_FullScreenCopy)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FullScreenOverBackground)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
