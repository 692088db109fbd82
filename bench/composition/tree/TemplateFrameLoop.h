// The timed loop of the template benchmarks that draw whole frames: frames 0
// and 1 of a template drawn in turn, one a iteration, after a warm-up frame
// (shaders), each finished with glFinish, so every composition's time moves.
#pragma once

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

// The template of config.json text `json`, in a temporary folder `folder`;
// false (the state skipped with the reason) when it could not be drawn.
inline bool drawTemplateFrames(benchmark::State& state, const std::string& json, const char* folder) {
    Core::setLoggerLevel(4);
    Test::ScopedTempDir dir(folder);
    Test::writeFileText(dir.file("config.json"), json);
    Test::ScopedGLContext gl;
    if (!gl.isValid()) {
        state.SkipWithError("no GL context");
        return false;
    }
    Core::Config config(dir.path());
    Core::RenderContext player(&config, gl.context(), false, 0u, -1);
    if (!player.isTemplateLoaded()) {
        state.SkipWithError("the template did not load");
        return false;
    }
    long long frame = 0;
    auto draw = [&] {
        player.setCurrentCompTime(Core::TimeUnit(frame, 25.0));
        frame = 1 - frame;
        player.draw(Core::GLTexture());
        Core::Driver::GL()->glFinish();
    };
    draw();
    for (auto _ : state) {
        draw();
    }
    return true;
}

} // namespace Bench
} // namespace Orvane
