// What the effect benchmarks share: the 1280 x 720 frame on Mesa's software
// rasteriser, the full-frame copy pass every effect is measured against, and
// the timed loop that reports an effect's time as a multiple of that copy
// ("x_copy"). Every draw is finished with glFinish.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLTexture.h"
#include "gpu/RenderPassParent.h"
#include "support/gl/GLTestContext.h"

namespace Orvane {
namespace Bench {

constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;

// The pass parent of an effect drawn without a layer: the frame-buffer stack
// and the frame size.
class FrameParent : public Core::RenderPassParent {
public:
    explicit FrameParent(Core::GLFrameBufferManager* manager) : mManager(manager) {}
    Core::GLFrameBufferManager* frameBufferManager() override { return mManager; }
    int convertByResolutionRatio(int value) const override { return value; }
    int width(bool) const override { return kFrameWidth; }
    int height(bool) const override { return kFrameHeight; }

private:
    Core::GLFrameBufferManager* mManager;
};

// A picture with detail everywhere: (x mod 256, y mod 256, (x + y) mod 256).
std::vector<Test::Rgba8> rampPixels(int width, int height);

// Seconds per finished draw: the average of `runs` after a warm-up draw.
double secondsPerDraw(const std::function<void()>& draw, int runs);

// Seconds per finished full-frame copy, measured once per process (needs a
// current context).
double copySeconds();

// The timed loop: one warm-up draw (programs and targets are built then),
// then `draw` once per iteration. Reports the items (pixels), the copy's time
// and the ratio to it.
void timeAgainstCopy(benchmark::State& state, int width, int height, const std::function<void()>& draw);

// The timed loop drawing the full-frame copy of `picture` and `draw` in turn
// in every iteration, so that both see the same load (a target must be
// bound). Reports the items, the copy's time, the ratio and the goal.
void timeInTurnWithCopy(benchmark::State& state, Core::GLTexture picture, const std::function<void()>& draw,
                        double goal);

// A layer of a 1280 x 720 template holding the one effect `effectJson`,
// drawn over a width x height ramp; the label gets the layer's size.
void benchLayerEffect(benchmark::State& state, const char* label, int width, int height, const char* effectJson);

} // namespace Bench
} // namespace Orvane
