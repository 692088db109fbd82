// Gaussian blur of a 1280 x 720 frame on Mesa's software rasteriser at four
// amounts, against the full-frame copy pass on the same frame. Each draw is
// finished with glFinish; the "x_copy" counter is the blur's time per frame
// divided by the copy's.

#include <string>

#include "EffectBench.h"
#include "effects/GaussianBlurEffect.h"
#include "foundation/TimeUnit.h"

namespace {

using namespace Orvane;
using Bench::kFrameHeight;
using Bench::kFrameWidth;

void BM_GaussianBlur(benchmark::State& state) {
    const float sigma = static_cast<float>(state.range(0));
    Test::ScopedGLContext context;
    if (!context.isValid()) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    Core::GLFrameBufferManager frameBuffers;
    Bench::FrameParent parent(&frameBuffers);
    Test::TestTexture source(kFrameWidth, kFrameHeight, Bench::rampPixels(kFrameWidth, kFrameHeight));
    Core::GaussianBlurEffect blur(static_cast<Core::RenderLayer*>(nullptr));
    blur.setParent(&parent);
    blur.setBlurScale(sigma);
    state.SetLabel("radius " + std::to_string(blur.sampleRadius()));
    const Core::TimeUnit time;
    Bench::timeAgainstCopy(state, kFrameWidth, kFrameHeight, [&] { blur.draw(source.glTexture(), time); });
    blur.unprepare();
}

BENCHMARK(BM_GaussianBlur)->Arg(2)->Arg(5)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
