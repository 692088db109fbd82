// Loading one composition of 10,000 or 100,000 layers (red 4 x 4 solids in
// a 16 x 16 composition): each layer is added to the list in constant time,
// so the load grows with the count, and 100,000 layers load in about ten
// times what 10,000 take.
//
//   scripts/test-env build/bench/composition/orvane_composition_bench --benchmark_filter=LayerLoad

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "composition/tree/RenderContext.h"
#include "foundation/Log.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "template/Config.h"

using namespace Orvane;

namespace {

std::string manyLayers(int count) {
    std::string layers;
    layers.reserve(static_cast<size_t>(count) * 90);
    for (int i = 0; i < count; ++i) {
        layers += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":"l)" + std::to_string(i) +
                  R"(","source":"red","range":[0,2],"transform":{"p":[8,8]}})";
    }
    return R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[16,16],"duration":2,"layers":[)" +
           layers + R"(]}],"assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[4,4]}]})";
}

void LayerLoad(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Core::setLoggerLevel(4);
    Test::ScopedTempDir dir("orvane-layer-load-bench");
    Test::writeFileText(dir.file("config.json"), manyLayers(count));
    Test::ScopedGLContext gl;
    if (!gl.isValid()) {
        state.SkipWithError("no GL context");
        return;
    }
    Core::Config config(dir.path());
    for (auto _ : state) {
        auto player = std::make_unique<Core::RenderContext>(&config, gl.context(), false, 0u, -1);
        if (!player->isTemplateLoaded()) {
            state.SkipWithError("the template did not load");
            return;
        }
        state.PauseTiming();
        player.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel(std::to_string(count) + " layers");
}

} // namespace

BENCHMARK(LayerLoad)->ArgName("layers")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
