// The effects that warp or enlarge a layer, each drawing a 1280 x 720 output
// on Mesa's software rasteriser, against the full-frame copy pass on the same
// frame. Each layer's content is sized so that the effect's output is
// 1280 x 720. Each draw is finished with glFinish; the "x_copy" counter is
// the effect's time per frame divided by the copy's.

#include "EffectBench.h"

namespace {

using namespace Orvane;
using Bench::benchLayerEffect;

struct WarpCase {
    const char* label;
    int width;
    int height;
    const char* effect;
};

// Content sizes that give a 1280 x 720 output.
const WarpCase kWarpCases[] = {
    {"directional blur, length 40", 1200, 640, R"({"name": "ADBE Motion Blur", "data": [300, 40]})"},
    {"corner pin", 1280, 720, R"({"name": "ADBE Corner Pin", "data": [0, 0, 1280, 60, 0, 720, 1280, 660]})"},
    {"Bezier warp", 1280, 720,
     R"({"name": "ADBE BEZMESH", "data": {"corner": [0,0, 400,60, 880,60, 1280,0, 1200,240, 1200,480, 1280,720,
                                                     880,660, 400,660, 0,720, 80,480, 80,240]}})"},
    {"motion tile, 200 %", 640, 360, R"({"name": "ADBE Tile", "data": [320, 180, 50, 50, 200, 200, 1, 90, 1]})"},
    {"reflection, blur type 1, amount 50", 920, 180,
     R"({"name": "VIDEOCOPILOT VCReflect", "data": [0, 180, 0, 100, 0.5, 0, 1, 1, 1, 1, 100, 1, 50, 0, 0.5, 1]})"},
};

void BM_WarpEffect(benchmark::State& state) {
    const WarpCase& c = kWarpCases[state.range(0)];
    benchLayerEffect(state, c.label, c.width, c.height, c.effect);
}

BENCHMARK(BM_WarpEffect)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
