// A frame of a tower of 40 precompositions, each shown by the one above
// through two layers (80 layers, 2^39 paths to the deepest), against a
// chain of 40 precompositions each holding the next and a solid (80 layers,
// each composition shown once). Every composition is asked whether it
// changed, and drawn, once a frame in both: the tower should cost about
// what the chain costs. Frames 0 and 1 are drawn in turn, so every
// composition's time moves and it is drawn again. "shifted" 2 is the tower
// whose second layers show the next composition a frame later: level k is
// shown at k + 1 times, 820 pictures a frame.
//
//   scripts/test-env build/bench/composition/orvane_composition_bench --benchmark_filter=SharedTower

#include <benchmark/benchmark.h>

#include <string>

#include "AlternateFrames.h"

using namespace Orvane;

namespace {

constexpr int kLevels = 40;

// Each composition's two layers: the next composition twice (shared; the
// second a frame later when shifted) or the next composition and a solid
// (chain); the last one shows two solids.
std::string towerTemplate(bool shared, bool shifted) {
    std::string comps;
    std::string assets = R"({"key":"red","type":4,"name":"#FFFF0000","size":[4,4]})";
    for (int i = 0; i < kLevels; ++i) {
        const bool last = i + 1 == kLevels;
        const std::string next = last ? "red" : "c" + std::to_string(i + 1);
        const std::string second = shared ? next : "red";
        comps += std::string(i == 0 ? "" : ",") + R"({"name":"c)" + std::to_string(i) +
                 R"(","size":[16,16],"duration":64,"layers":[{"type":1,"uuid":"a","source":")" + next +
                 R"(","range":[0,64]},{"type":1,"uuid":"b","source":")" + second + R"(","range":[)" +
                 (shifted ? "-1,0,64" : "0,64") + "]}]}";
        if (!last) {
            assets += R"(,{"key":")" + next + R"(","type":3,"name":")" + next + R"("})";
        }
    }
    return R"({"type":1,"fps":25,"main":"c0","comps":[)" + comps + R"(],"assets":[)" + assets + "]}";
}

void SharedTower(benchmark::State& state) {
    const bool shared = state.range(0) != 0;
    const bool shifted = state.range(0) == 2;
    Bench::drawAlternateFrames(state, towerTemplate(shared, shifted));
    state.SetLabel(shifted  ? "40 levels shown twice each, at two times"
                   : shared ? "40 levels shown twice each"
                            : "40 levels shown once, 40 solids");
}

} // namespace

BENCHMARK(SharedTower)->ArgName("shared")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
