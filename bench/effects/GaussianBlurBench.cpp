// Gaussian blur of a 1280 x 720 frame on Mesa's software rasteriser at three
// amounts, against the full-frame copy pass on the same frame. Each draw is
// finished with glFinish; the "x_copy" counter is the blur's time per frame
// divided by the copy's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/GaussianBlurEffect.h"
#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/RenderPassParent.h"
#include "support/gl/GLTestContext.h"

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

// The pass parent of the blur: the frame-buffer stack and the frame size.
class FrameParent : public Core::RenderPassParent {
public:
    explicit FrameParent(Core::GLFrameBufferManager* manager) : mManager(manager) {}
    Core::GLFrameBufferManager* frameBufferManager() override { return mManager; }
    int convertByResolutionRatio(int value) const override { return value; }
    int width(bool) const override { return kWidth; }
    int height(bool) const override { return kHeight; }

private:
    Core::GLFrameBufferManager* mManager;
};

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

void BM_GaussianBlur(benchmark::State& state) {
    const float sigma = static_cast<float>(state.range(0));
    Test::ScopedGLContext context;
    if (!context.isValid()) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    {
        const double copy = copySeconds();
        Core::GLFrameBufferManager frameBuffers;
        FrameParent parent(&frameBuffers);
        // A frame with detail everywhere: a diagonal ramp.
        std::vector<Test::Rgba8> pixels(static_cast<size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                pixels[static_cast<size_t>(y) * kWidth + x] =
                    Test::Rgba8(x % 256, y % 256, (x + y) % 256, 255);
            }
        }
        Test::TestTexture source(kWidth, kHeight, pixels);
        Core::GaussianBlurEffect blur(static_cast<Core::RenderLayer*>(nullptr));
        blur.setParent(&parent);
        blur.setBlurScale(sigma);
        state.SetLabel("radius " + std::to_string(blur.sampleRadius()));
        const Core::TimeUnit time;

        // The first draw builds the shaders and the targets.
        blur.draw(source.glTexture(), time);
        Core::Driver::GL()->glFinish();

        double total = 0.0;
        for (auto _ : state) {
            const auto start = Clock::now();
            blur.draw(source.glTexture(), time);
            Core::Driver::GL()->glFinish();
            total += std::chrono::duration<double>(Clock::now() - start).count();
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
        state.counters["copy_ms"] = copy * 1000.0;
        state.counters["x_copy"] = state.iterations() > 0 ? total / state.iterations() / copy : 0.0;
        blur.unprepare();
    }
}

BENCHMARK(BM_GaussianBlur)->Arg(5)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
