// The pattern stylize effects (banknote engraving, halftone, toy bricks),
// each drawing a 1280 x 720 output on Mesa's software rasteriser, against the
// full-frame copy pass on the same frame. Each draw is finished with
// glFinish; the "x_copy" counter is the effect's time per frame divided by
// the copy's. Goals: engraving 6.5, halftone 5, toy bricks 2.5 times the
// copy.

#include "EffectBench.h"

namespace {

using namespace Orvane;

struct PatternCase {
    const char* label;
    const char* effect;
};

const PatternCase kPatternCases[] = {
    {"banknote engraving, threshold 100, wave 20 x 4",
     R"({"name": "JW_Money_Filter", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 20}, {"param_index": 2, "type": 5, "start_frame": 0, "frames": 1, "value": 4}, {"param_index": 3, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 5, "type": 5, "start_frame": 0, "frames": 1, "value": 1}]})"},
    {"halftone, spacing 12, 30 degrees, range 100",
     R"({"name": "JW_Half_Tone", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 12}, {"param_index": 2, "type": 5, "start_frame": 0, "frames": 1, "value": 30}, {"param_index": 4, "type": 6, "start_frame": 0, "frames": 1, "value": [0, 0, 0, 1]}, {"param_index": 7, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 8, "type": 5, "start_frame": 0, "frames": 1, "value": 100}]})"},
    {"toy bricks, brick 16",
     R"({"name": "JW_Lego", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 16}]})"},
    {"toy bricks, brick 64",
     R"({"name": "JW_Lego", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 64}]})"},
};

void BM_StylizePattern(benchmark::State& state) {
    const PatternCase& c = kPatternCases[state.range(0)];
    Bench::benchLayerEffect(state, c.label, Bench::kFrameWidth, Bench::kFrameHeight, c.effect);
}

BENCHMARK(BM_StylizePattern)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
