#pragma once

// What GPU benchmarks measure themselves against: the full-frame copy pass
// that any host would run on the frame anyway.

#include <chrono>

#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLFrameBufferManager.h"
#include "support/gl/GLTestContext.h"

namespace Orvane {
namespace Bench {

// Seconds per finished copy (glFinish) of a width x height frame: the average
// of 50 after a warm-up draw. Needs a current context.
inline double measureCopySeconds(int width, int height) {
    using Clock = std::chrono::steady_clock;
    Core::GLFrameBufferManager frameBuffers;
    Core::GLRenderDestination* target = frameBuffers.pushDestination(width, height);
    Test::TestTexture source(width, height, Test::Rgba8(200, 120, 40, 180));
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
}

} // namespace Bench
} // namespace Orvane
