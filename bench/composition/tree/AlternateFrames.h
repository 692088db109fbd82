#pragma once

// Drawing a generated template's frames 0 and 1 in turn, one per benchmark
// iteration, so that every composition's time moves and it is drawn again.

#include <benchmark/benchmark.h>

#include <string>

#include "composition/tree/RenderContext.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "template/Config.h"

namespace Orvane {
namespace Bench {

// Loads `json` as a template's config.json and draws it for every iteration
// of `state` (a first draw, compiling the shaders, left out); skipped with the
// reason when there is no GL context or the template does not load.
inline void drawAlternateFrames(benchmark::State& state, const std::string& json) {
    Core::setLoggerLevel(4);
    Test::ScopedTempDir dir("orvane-frames-bench");
    Test::writeFileText(dir.file("config.json"), json);
    Test::ScopedGLContext gl;
    if (!gl.isValid()) {
        state.SkipWithError("no GL context");
        return;
    }
    Core::Config config(dir.path());
    Core::RenderContext player(&config, gl.context(), false, 0u, -1);
    if (!player.isTemplateLoaded()) {
        state.SkipWithError("the template did not load");
        return;
    }
    long long frame = 0;
    auto draw = [&] {
        player.setCurrentCompTime(Core::TimeUnit(frame, 25.0));
        frame = 1 - frame;
        player.draw(Core::GLTexture());
        Core::Driver::GL()->glFinish();
    };
    draw(); // shaders
    for (auto _ : state) {
        draw();
    }
}

} // namespace Bench
} // namespace Orvane
