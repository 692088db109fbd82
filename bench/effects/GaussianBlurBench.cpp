// Gaussian blur of a 1280 x 720 frame on Mesa's software rasteriser at four
// amounts, against the full-frame copy pass on the same frame. Each draw is
// finished with glFinish; the "x_copy" counter is the blur's time per frame
// divided by the copy's.
//
// The second argument is the part of the width that is shown, in percent
// (setShownMiddle): 32 is the blurred back of a dynamic template's tall
// slot behind a wide clip, of which only the middle columns show.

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
    const float shownPart = static_cast<float>(state.range(1)) / 100.0f;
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
    blur.setShownMiddle(shownPart, 1.0f);
    state.SetLabel("radius " + std::to_string(blur.sampleRadius()));
    const Core::TimeUnit time;
    Bench::timeAgainstCopy(state, kFrameWidth, kFrameHeight, [&] { blur.draw(source.glTexture(), time); });
    blur.unprepare();
}

BENCHMARK(BM_GaussianBlur)
    ->Args({2, 100})
    ->Args({5, 100})
    ->Args({20, 100})
    ->Args({60, 100})
    ->Args({20, 32})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
