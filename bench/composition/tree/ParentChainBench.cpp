// One frame of 300 or 10,000 drawn layers (4 x 4 red solids in a 16 x 16
// composition) whose parents form a chain, against the same layers without
// parents: the chain should cost about as much. "Frame" draws frames 0 and
// 1 in turn (every world matrix is made again for the new frame); "Load"
// also loads the template, whose links are then resolved by the first frame.
//
//   scripts/test-env build/bench/composition/orvane_composition_bench --benchmark_filter=ParentChain

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "composition/tree/RenderContext.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "template/Config.h"

using namespace Orvane;

namespace {

// Each layer 1 px right of its parent (chained) or at (8, 8).
std::string layersTemplate(int count, bool chained) {
    std::string layers;
    for (int i = 0; i < count; ++i) {
        layers += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":"l)" + std::to_string(i) +
                  R"(","source":"red","range":[0,2],"transform":{"p":)" + (chained ? "[1,0]" : "[8,8]") + "}";
        if (chained && i > 0) {
            layers += R"(,"parent":"l)" + std::to_string(i - 1) + R"(")";
        }
        layers += "}";
    }
    return R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[16,16],"duration":2,"layers":[)" +
           layers + R"(]}],"assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[4,4]}]})";
}

void ParentChain(benchmark::State& state) {
    const bool chained = state.range(0) != 0;
    const bool load = state.range(1) != 0;
    const int count = static_cast<int>(state.range(2));
    Core::setLoggerLevel(4);
    Test::ScopedTempDir dir("orvane-chain-bench");
    Test::writeFileText(dir.file("config.json"), layersTemplate(count, chained));
    Test::ScopedGLContext gl;
    if (!gl.isValid()) {
        state.SkipWithError("no GL context");
        return;
    }
    Core::Config config(dir.path());
    std::unique_ptr<Core::RenderContext> player;
    auto open = [&] {
        player.reset();
        player = std::make_unique<Core::RenderContext>(&config, gl.context(), false, 0u, -1);
    };
    open();
    if (!player->isTemplateLoaded()) {
        state.SkipWithError("the template did not load");
        return;
    }
    long long frame = 0;
    auto draw = [&] {
        player->setCurrentCompTime(Core::TimeUnit(frame, 25.0));
        frame = 1 - frame;
        player->draw(Core::GLTexture());
        Core::Driver::GL()->glFinish();
    };
    draw(); // shaders
    for (auto _ : state) {
        if (load) {
            open();
        }
        draw();
    }
    player.reset();
    state.SetLabel(std::to_string(count) + (chained ? " chained" : " unparented") + (load ? ", load+frame" : ", frame"));
}

} // namespace

BENCHMARK(ParentChain)
    ->ArgNames({"chained", "load", "layers"})
    ->Args({0, 0, 300})
    ->Args({1, 0, 300})
    ->Args({0, 0, 10000})
    ->Args({1, 0, 10000})
    ->Args({0, 1, 10000})
    ->Args({1, 1, 10000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
