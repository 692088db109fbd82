// Bilateral blur of a 1280 x 720 frame on Mesa's software rasteriser with an
// animated size, against the full-frame copy pass on the same frame. Each
// iteration draws the next frame; the first argument is how the size moves:
// 0 keeps it, 1 moves it by tenths of a pixel within one whole-pixel window
// (the program is kept), 2 steps between two windows every frame (the
// program is built again each time). Each draw is finished with glFinish.

#include "EffectBench.h"
#include "effects/BilateralBlurEffect.h"
#include "foundation/TimeUnit.h"

namespace {

using namespace Orvane;
using Bench::kFrameHeight;
using Bench::kFrameWidth;

void BM_BilateralBlurAnimatedSize(benchmark::State& state) {
    const int motion = static_cast<int>(state.range(0));
    Test::ScopedGLContext context;
    if (!context.isValid()) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    Core::GLFrameBufferManager frameBuffers;
    Bench::FrameParent parent(&frameBuffers);
    Test::TestTexture source(kFrameWidth, kFrameHeight, Bench::rampPixels(kFrameWidth, kFrameHeight));
    Core::BilateralBlurEffect blur(static_cast<Core::RenderLayer*>(nullptr));
    blur.setParent(&parent);
    state.SetLabel(motion == 0 ? "constant" : motion == 1 ? "within one window" : "two windows");
    const Core::TimeUnit time;
    long long frame = 0;
    Bench::timeAgainstCopy(state, kFrameWidth, kFrameHeight, [&] {
        const float step = static_cast<float>(frame % 10);
        blur.setBlurScale(motion == 0 ? 5.0f : motion == 1 ? 5.0f + 0.1f * step : 5.0f + 2.0f * (frame % 2));
        ++frame;
        blur.draw(source.glTexture(), time);
    });
    blur.unprepare();
}

BENCHMARK(BM_BilateralBlurAnimatedSize)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
