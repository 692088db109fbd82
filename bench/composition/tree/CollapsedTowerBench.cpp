// A frame of a tower of N precompositions of 64 x 64, each shown by the one
// above through two (or three) collapsed layers: flattened, the bottom's
// solids would be drawn 2^(N-1) (3^(N-1)) times. Past the bound on the layer
// draws of one composition's drawing (RenderComp::kMaxFlattenedDraws) a level
// is drawn through its picture, so the frame costs a few thousand layer draws
// whatever N. Frames 0 and 1 are drawn in turn, so every composition's time
// moves and it is drawn again.
//
//   scripts/test-env build/bench/composition/orvane_composition_bench --benchmark_filter=CollapsedTower

#include <benchmark/benchmark.h>

#include <string>

#include "AlternateFrames.h"

using namespace Orvane;

namespace {

// Compositions c0 (the main one) to c<levels-1>; each shows the next through
// `copies` collapsed layers at (j, j), the last `copies` red solids.
std::string collapsedTower(int levels, int copies) {
    std::string comps;
    std::string assets = R"({"key":"red","type":4,"name":"#FFFF0000","size":[4,4]})";
    for (int i = 0; i < levels; ++i) {
        const bool last = i + 1 == levels;
        const std::string next = last ? "red" : "c" + std::to_string(i + 1);
        std::string layers;
        for (int j = 0; j < copies; ++j) {
            layers += std::string(j == 0 ? "" : ",") + R"({"type":)" + (last ? "1" : "131073") + R"(,"uuid":"l)" +
                      std::to_string(j) + R"(","source":")" + next + R"(","range":[0,64],"transform":{"a":[0,0],"p":[)" +
                      std::to_string(j) + "," + std::to_string(j) + "]}}";
        }
        comps += std::string(i == 0 ? "" : ",") + R"({"name":"c)" + std::to_string(i) +
                 R"(","size":[64,64],"duration":64,"layers":[)" + layers + "]}";
        if (!last) {
            assets += R"(,{"key":")" + next + R"(","type":3,"name":")" + next + R"("})";
        }
    }
    return R"({"type":1,"fps":25,"main":"c0","comps":[)" + comps + R"(],"assets":[)" + assets + "]}";
}

void CollapsedTower(benchmark::State& state) {
    const int levels = static_cast<int>(state.range(0));
    const int copies = static_cast<int>(state.range(1));
    Bench::drawAlternateFrames(state, collapsedTower(levels, copies));
    state.SetLabel(std::to_string(levels) + " levels of " + std::to_string(copies) + " collapsed copies");
}

} // namespace

BENCHMARK(CollapsedTower)
    ->ArgNames({"levels", "copies"})
    ->Args({14, 2})
    ->Args({18, 2})
    ->Args({30, 2})
    ->Args({14, 3})
    ->Args({18, 3})
    ->Args({30, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
