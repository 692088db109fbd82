// The effects that generate their shaders from their settings, each drawing
// a 1280 x 720 output on Mesa's software rasteriser, against the full-frame
// copy pass on the same frame. Each draw is finished with glFinish; the
// "x_copy" counter is the effect's time per frame divided by the copy's.

#include "EffectBench.h"

namespace {

using namespace Orvane;
using Bench::benchLayerEffect;

// One row of the table below: the text that tells a run apart in the report, and the settings that
// make its effect. Both members are plain pointers that own nothing, so each row has to point at
// text that outlives the run; the string literals used here last for the whole program.
struct Case {
    // Written by hand beside the JSON, and nothing here compares the two. When a setting changes,
    // the label has to be edited with it, or the report describes a different load from the one
    // drawn.
    const char* label;
    // One JSON object with the effect's registered name and its "data". It is held in a raw
    // string, so its quotes need no escaping, but the text must not contain a closing parenthesis
    // directly followed by a quote, which would end the literal early.
    const char* effect;
};

// The position of a row is its benchmark argument, so new rows belong at the end: inserting one
// earlier shifts the numbers of those after it. "data" takes three forms here: a bare number, a
// flat array, or objects keyed by "param_index". The fill row repeats a group of three settings
// every five indices: group k uses 13 + 5k, 14 + 5k and 15 + 5k, the last holding 10k. For k = 3
// that is 28, 29 and 30, with 30 as the last value; k = 10 ends at 65 with 100, which gives the 11
// stops of the label.
const Case kCases[] = {
    {"bilateral blur, size 7",
     R"({"name": "JW_Bilateral_Blur", "data": 7})"},
    {"radial blur, type 1, amount 20, quality 50",
     R"({"name": "CC Radial Blur", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 2, "type": 5, "start_frame": 0, "frames": 1, "value": 20}, {"param_index": 3, "type": 5, "start_frame": 0, "frames": 1, "value": 50}, {"param_index": 4, "type": 3, "start_frame": 0, "frames": 1, "value": [640, 360]}]})"},
    {"radial blur, type 6, 10 degrees, quality 50",
     R"({"name": "CC Radial Blur", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 6}, {"param_index": 2, "type": 5, "start_frame": 0, "frames": 1, "value": 10}, {"param_index": 3, "type": 5, "start_frame": 0, "frames": 1, "value": 50}, {"param_index": 4, "type": 3, "start_frame": 0, "frames": 1, "value": [640, 360]}]})"},
    {"mosaic, random sizes, dissolve, feathered wipe",
     R"({"name": "JW_Super_Mosaic", "data": [1, 10, 1, 50, 3, 4, 30, 7, 1, 50, 4, 30, 1]})"},
    {"glitch, type 1",
     R"({"name": "JW_Super_Glitch", "data": [1, 1]})"},
    {"glitch, wave",
     R"({"name": "JW_Super_Glitch", "data": [2, 1]})"},
    {"shape echo, 5 instances",
     R"({"name": "JW_Shape_Echo", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 2, "type": 5, "start_frame": 0, "frames": 1, "value": 300}, {"param_index": 4, "type": 3, "start_frame": 0, "frames": 1, "value": [640, 360]}, {"param_index": 18, "type": 5, "start_frame": 0, "frames": 1, "value": 5}]})"},
    {"shape echo, 20 instances",
     R"({"name": "JW_Shape_Echo", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 2, "type": 5, "start_frame": 0, "frames": 1, "value": 300}, {"param_index": 4, "type": 3, "start_frame": 0, "frames": 1, "value": [640, 360]}, {"param_index": 18, "type": 5, "start_frame": 0, "frames": 1, "value": 20}, {"param_index": 23, "type": 5, "start_frame": 0, "frames": 1, "value": 4}, {"param_index": 24, "type": 5, "start_frame": 0, "frames": 1, "value": 4}]})"},
    {"pattern, 16 x 9 circles",
     R"({"name": "JW_Super_Pattern", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 16}, {"param_index": 2, "type": 5, "start_frame": 0, "frames": 1, "value": 9}, {"param_index": 3, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 4, "type": 6, "start_frame": 0, "frames": 1, "value": [1, 0, 0, 1]}, {"param_index": 6, "type": 5, "start_frame": 0, "frames": 1, "value": 3}, {"param_index": 8, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 10, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 12, "type": 5, "start_frame": 0, "frames": 1, "value": 50}, {"param_index": 13, "type": 5, "start_frame": 0, "frames": 1, "value": 40}, {"param_index": 33, "type": 5, "start_frame": 0, "frames": 1, "value": 100}]})"},
    {"fill, linear, 11 stops",
     R"({"name": "JW_Fill", "data": [{"param_index": 1, "type": 5, "start_frame": 0, "frames": 1, "value": 2}, {"param_index": 3, "type": 3, "start_frame": 0, "frames": 1, "value": [0, 0]}, {"param_index": 4, "type": 3, "start_frame": 0, "frames": 1, "value": [1280, 720]}, {"param_index": 10, "type": 5, "start_frame": 0, "frames": 1, "value": 1}, {"param_index": 11, "type": 5, "start_frame": 0, "frames": 1, "value": 10}, {"param_index": 13, "type": 6, "start_frame": 0, "frames": 1, "value": [0, 1, 0.5, 1]}, {"param_index": 14, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 15, "type": 5, "start_frame": 0, "frames": 1, "value": 0}, {"param_index": 18, "type": 6, "start_frame": 0, "frames": 1, "value": [0.1, 0.9, 0.5, 1]}, {"param_index": 19, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 20, "type": 5, "start_frame": 0, "frames": 1, "value": 10}, {"param_index": 23, "type": 6, "start_frame": 0, "frames": 1, "value": [0.2, 0.8, 0.5, 1]}, {"param_index": 24, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 25, "type": 5, "start_frame": 0, "frames": 1, "value": 20}, {"param_index": 28, "type": 6, "start_frame": 0, "frames": 1, "value": [0.3, 0.7, 0.5, 1]}, {"param_index": 29, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 30, "type": 5, "start_frame": 0, "frames": 1, "value": 30}, {"param_index": 33, "type": 6, "start_frame": 0, "frames": 1, "value": [0.4, 0.6, 0.5, 1]}, {"param_index": 34, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 35, "type": 5, "start_frame": 0, "frames": 1, "value": 40}, {"param_index": 38, "type": 6, "start_frame": 0, "frames": 1, "value": [0.5, 0.5, 0.5, 1]}, {"param_index": 39, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 40, "type": 5, "start_frame": 0, "frames": 1, "value": 50}, {"param_index": 43, "type": 6, "start_frame": 0, "frames": 1, "value": [0.6, 0.4, 0.5, 1]}, {"param_index": 44, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 45, "type": 5, "start_frame": 0, "frames": 1, "value": 60}, {"param_index": 48, "type": 6, "start_frame": 0, "frames": 1, "value": [0.7, 0.3, 0.5, 1]}, {"param_index": 49, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 50, "type": 5, "start_frame": 0, "frames": 1, "value": 70}, {"param_index": 53, "type": 6, "start_frame": 0, "frames": 1, "value": [0.8, 0.2, 0.5, 1]}, {"param_index": 54, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 55, "type": 5, "start_frame": 0, "frames": 1, "value": 80}, {"param_index": 58, "type": 6, "start_frame": 0, "frames": 1, "value": [0.9, 0.1, 0.5, 1]}, {"param_index": 59, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 60, "type": 5, "start_frame": 0, "frames": 1, "value": 90}, {"param_index": 63, "type": 6, "start_frame": 0, "frames": 1, "value": [1, 0, 0.5, 1]}, {"param_index": 64, "type": 5, "start_frame": 0, "frames": 1, "value": 100}, {"param_index": 65, "type": 5, "start_frame": 0, "frames": 1, "value": 100}]})"},
};

// One function serves every row: the library calls it with a different argument for each, and the
// helper does the set-up, the timing and the labelling. There is no loop over the state here, so
// the timed loop has to run inside the helper.
void BM_GeneratedEffect(benchmark::State& state) {
    // The argument is used as an index without a range check, so the registered range has to stay
    // inside the table. Binding a reference is enough, since the table is constant and outlives
    // each run.
    const Case& c = kCases[state.range(0)];
    // The layer gets the full frame size, which keeps its pixel count equal to that of the copy it
    // is divided by: 1280 * 720 = 921600. The points written in the table, such as [640, 360] for
    // the middle and [1280, 720] for the far corner, are fixed numbers and would not follow a
    // change of these constants.
    benchLayerEffect(state, c.label, Bench::kFrameWidth, Bench::kFrameHeight, c.effect);
}

// DenseRange includes both ends, so 0 to 9 gives ten runs, one per row; a row added to the table
// is not run until the upper end is raised too. UseRealTime makes wall time decide the number of
// iterations. By default the library goes by the CPU time of the benchmark's own thread, which
// would leave out work a software rasteriser does on other threads.
BENCHMARK(BM_GeneratedEffect)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
