// The effects that draw other layers or 3D shapes, each drawing a 1280 x 720
// output on Mesa's software rasteriser, against the full-frame copy pass on
// the same frame. The layers they name are absent, so they sample the
// transparent texture: the cost of the reads, passes, sorting and uploads
// stays.

#include "EffectBench.h"

namespace {

using namespace Orvane;
using Bench::benchLayerEffect;

// A table row that carries its own layer size beside the label and the settings, so a row could
// time an effect on a layer smaller or larger than the frame.
struct LayerCase {
    const char* label;
    // Width of the layer and of the ramp drawn into it, in pixels. The template stays 1280 x 720
    // whatever is set here, and so does the copy in the ratio: a 640 x 360 layer has 230400
    // pixels, but its time would still be divided by that of a 921600-pixel copy.
    int width;
    int height;
    // Settings as JSON. In these rows an entry of type 9 holds a layer's name as a string, while
    // type 5 holds a single number and type 3 a pair.
    const char* effect;
};

// Rows are picked by position, so their order is part of the benchmark names. The box row repeats
// three settings for six groups, five indices apart: 3, 4 and 5 hold 1, "face" and 100, then 8, 9
// and 10 the same, up to 28, 29 and 30. The entries are not listed group by group; "param_index"
// ties them together. The two displacement rows share the values at 25, 29 and 30, and differ in
// index 2 and in what feeds it.
const LayerCase kLayerCases[] = {
    {"transition kit, 6 reads", 1280, 720, R"({"name":"JW_Transition_Kit","data":[{"start_frame":0,"frames":1,"type":9,"param_index":1,"value":"next"},{"start_frame":0,"frames":1,"type":5,"param_index":3,"value":50},{"start_frame":0,"frames":1,"type":3,"param_index":5,"value":[640,360]},{"start_frame":0,"frames":1,"type":5,"param_index":6,"value":20},{"start_frame":0,"frames":1,"type":5,"param_index":23,"value":30},{"start_frame":0,"frames":1,"type":5,"param_index":24,"value":10},{"start_frame":0,"frames":1,"type":5,"param_index":31,"value":30}]})"},
    {"displacement by layer", 1280, 720, R"({"name":"JW_Displacement_Map","data":[{"start_frame":0,"frames":1,"type":5,"param_index":2,"value":2},{"start_frame":0,"frames":1,"type":9,"param_index":16,"value":"map"},{"start_frame":0,"frames":1,"type":5,"param_index":25,"value":10},{"start_frame":0,"frames":1,"type":5,"param_index":29,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":30,"value":100}]})"},
    {"displacement by pattern, 25 cells each", 1280, 720, R"({"name":"JW_Displacement_Map","data":[{"start_frame":0,"frames":1,"type":5,"param_index":2,"value":1},{"start_frame":0,"frames":1,"type":5,"param_index":4,"value":16},{"start_frame":0,"frames":1,"type":5,"param_index":5,"value":9},{"start_frame":0,"frames":1,"type":5,"param_index":9,"value":50},{"start_frame":0,"frames":1,"type":5,"param_index":25,"value":10},{"start_frame":0,"frames":1,"type":5,"param_index":29,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":30,"value":100}]})"},
    {"simple box", 1280, 720, R"({"name":"JW_Simple_Box","data":[{"start_frame":0,"frames":1,"type":5,"param_index":3,"value":1},{"start_frame":0,"frames":1,"type":5,"param_index":8,"value":1},{"start_frame":0,"frames":1,"type":5,"param_index":13,"value":1},{"start_frame":0,"frames":1,"type":5,"param_index":18,"value":1},{"start_frame":0,"frames":1,"type":5,"param_index":23,"value":1},{"start_frame":0,"frames":1,"type":5,"param_index":28,"value":1},{"start_frame":0,"frames":1,"type":9,"param_index":4,"value":"face"},{"start_frame":0,"frames":1,"type":9,"param_index":9,"value":"face"},{"start_frame":0,"frames":1,"type":9,"param_index":14,"value":"face"},{"start_frame":0,"frames":1,"type":9,"param_index":19,"value":"face"},{"start_frame":0,"frames":1,"type":9,"param_index":24,"value":"face"},{"start_frame":0,"frames":1,"type":9,"param_index":29,"value":"face"},{"start_frame":0,"frames":1,"type":5,"param_index":5,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":10,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":15,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":20,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":25,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":30,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":45,"value":20},{"start_frame":0,"frames":1,"type":5,"param_index":46,"value":30}]})"},
    {"simple cylinder, 64 x 16 segments", 1280, 720, R"({"name":"JW_Simple_Cylinder","data":[{"start_frame":0,"frames":1,"type":9,"param_index":1,"value":"pic"},{"start_frame":0,"frames":1,"type":5,"param_index":2,"value":300},{"start_frame":0,"frames":1,"type":5,"param_index":3,"value":300},{"start_frame":0,"frames":1,"type":5,"param_index":4,"value":64},{"start_frame":0,"frames":1,"type":5,"param_index":5,"value":16},{"start_frame":0,"frames":1,"type":5,"param_index":6,"value":0},{"start_frame":0,"frames":1,"type":5,"param_index":7,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":11,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":12,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":20,"value":20},{"start_frame":0,"frames":1,"type":5,"param_index":25,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":26,"value":100},{"start_frame":0,"frames":1,"type":5,"param_index":27,"value":100}]})"},
};

void BM_LayerEffect(benchmark::State& state) {
    // No range check: an argument of 5 or more would read past the end of the table.
    const LayerCase& c = kLayerCases[state.range(0)];
    // The size comes from the row and not from the frame constants, so changing those constants
    // leaves these layers at 1280 x 720 until the rows are edited.
    benchLayerEffect(state, c.label, c.width, c.height, c.effect);
}

// Both ends count, so 0 to 4 covers the five rows; the upper end has to grow with the table. Wall
// time is used for the same reason the copy is timed to glFinish: the cost wanted is that of the
// finished draw, whichever thread does the work.
BENCHMARK(BM_LayerEffect)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
