// A frame of N distinct precompositions of 1024 x 1024 (each filled by a
// small solid of its own colour scaled up), shown scaled down as a grid in a
// 1024 x 1024 frame. Each holds its picture, two colour textures and a depth
// buffer (12 MiB), an item of the job's keeper: 64 of them (768 MiB) fit its
// budget, so 64 cost about four times 16 unless the budget is passed and
// pictures are made again. "frozen" 1 shows every composition at its first
// frame whatever the frame drawn, so an unchanged picture is taken again in
// the next frame while it is held; 0 moves every composition's time, so each
// is drawn every frame.
//
//   scripts/test-env build/bench/composition/orvane_composition_bench --benchmark_filter=PrecompGrid

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "AlternateFrames.h"

using namespace Orvane;

namespace {

constexpr int kSide = 1024;

std::string gridTemplate(int count, bool frozen) {
    int columns = 1;
    while (columns * columns < count) {
        ++columns;
    }
    const double tile = static_cast<double>(kSide) / columns;
    const std::string scale = std::to_string(100.0 / columns);
    std::string comps;
    std::string assets;
    std::string tiles;
    for (int i = 0; i < count; ++i) {
        char color[16];
        std::snprintf(color, sizeof(color), "#FF%02X%02X%02X", (i * 37) % 256, (i * 91) % 256, (i * 13) % 256);
        const std::string name = "c" + std::to_string(i);
        assets += std::string(i == 0 ? "" : ",") + R"({"key":"s)" + std::to_string(i) + R"(","type":4,"name":")" +
                  color + R"(","size":[16,16]},{"key":")" + name + R"(","type":3,"name":")" + name + R"("})";
        comps += R"(,{"name":")" + name + R"(","size":[1024,1024],"duration":64,"layers":[{"type":1,"uuid":"l",)" +
                 R"("source":"s)" + std::to_string(i) +
                 R"(","range":[0,64],"transform":{"a":[0,0],"p":[0,0],"s":[6400,6400]}}]})";
        tiles += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":"t)" + std::to_string(i) + R"(","source":")" +
                 name + R"(","range":[0,64],)" + (frozen ? R"("remap":0,)" : "") +
                 R"("transform":{"a":[0,0],"p":[)" + std::to_string((i % columns) * tile) + "," +
                 std::to_string((i / columns) * tile) + R"(],"s":[)" + scale + "," + scale + "]}}";
    }
    return std::string(R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[1024,1024],"duration":64,)") +
           R"("bg":"#FF000000","layers":[)" + tiles + "]}" + comps + R"(],"assets":[)" + assets + "]}";
}

void PrecompGrid(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool frozen = state.range(1) != 0;
    Bench::drawAlternateFrames(state, gridTemplate(count, frozen));
    state.SetLabel(std::to_string(count) + " compositions" + (frozen ? ", frozen" : ""));
}

} // namespace

BENCHMARK(PrecompGrid)
    ->ArgNames({"count", "frozen"})
    ->Args({16, 0})
    ->Args({64, 0})
    ->Args({16, 1})
    ->Args({64, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
