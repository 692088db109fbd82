// Documents of many tracks and composites, each loaded (and let go) whole,
// or loaded and drawn one frame:
// - 90,000 picture tracks in one group, in a group each, and in none:
//   goal a few seconds each (groups were searched from the start for
//   every track they took);
// - a chain of 8,000 sub-composites, each showing the next: goal a few
//   seconds (the sound mapping was handed down the whole chain again for
//   each level loaded);
// - 20 levels of sub-composites, each shown twice by the one above, one
//   frame drawn: goal well under a second (each level drew the whole tree
//   below it once for every track showing it).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "EditBenchFixture.h"
#include "edit/model/QZEditManagerInternal.h"
#include "foundation/Log.h"

namespace {

using namespace Orvane;
using namespace QZEdit;

Bench::PictureFixture& nestingFixture() {
    static auto* f = new Bench::PictureFixture(8, 8);
    return *f;
}

std::string nestingTrack(const std::string& id, const std::string& pack) {
    return R"({"type":0,"base":{"id":")" + id + R"(","t_sta":0.0,"t_off":0.0,"t_dur":1.0,"mat":[8,8,1,1,0,1]},)"
           R"("media":{"speed":1.0,"pack":)" + pack + "}}";
}

std::string compositePack(int index) {
    return R"({"type":2,"comp":"c)" + std::to_string(index) + R"("})";
}

enum Grouping { kOneGroup = 0, kGroupEach = 1, kNoGroup = 2 };

std::string tracksDocument(int tracks, Grouping grouping) {
    const std::string pack = R"({"type":4,"w":8,"h":8,"path":")" + nestingFixture().png + R"("})";
    std::string document = R"({"options":{"width":16,"height":16,"fps":30},"composite":[],"base":{"dur_f":30,)"
                           R"("tracks":[)";
    for (int i = 0; i < tracks; ++i) {
        document += (i == 0 ? "" : ",") + nestingTrack("t" + std::to_string(i), pack);
    }
    document += R"(],"groups":[)";
    if (grouping == kOneGroup) {
        document += R"({"id":"g","tracks":[)";
        for (int i = 0; i < tracks; ++i) {
            document += std::string(i == 0 ? "" : ",") + "\"t" + std::to_string(i) + "\"";
        }
        document += "]}";
    } else if (grouping == kGroupEach) {
        for (int i = 0; i < tracks; ++i) {
            const std::string n = std::to_string(i);
            document += std::string(i == 0 ? "" : ",") + R"({"id":"g)" + n + R"(","tracks":["t)" + n + R"("]})";
        }
    }
    return document + "]}}";
}

// Composite i shows composite i - 1 on `shows` tracks (none for c0, which
// shows the picture); the base shows the last.
std::string nestedDocument(int levels, int shows) {
    const std::string picture = R"({"type":4,"w":8,"h":8,"path":")" + nestingFixture().png + R"("})";
    std::string document = R"({"options":{"width":16,"height":16,"fps":30},"composite":[)";
    for (int i = 0; i < levels; ++i) {
        const std::string n = std::to_string(i);
        std::string tracks;
        std::string ids;
        for (int k = 0; k < (i == 0 ? 1 : shows); ++k) {
            const std::string id = "t" + n + "_" + std::to_string(k);
            tracks += (k == 0 ? "" : ",") + nestingTrack(id, i == 0 ? picture : compositePack(i - 1));
            ids += std::string(k == 0 ? "" : ",") + "\"" + id + "\"";
        }
        document += std::string(i == 0 ? "" : ",") + R"({"name":"c)" + n +
                    R"(","width":16,"height":16,"dur_f":30,"fps":30,"tracks":[)" + tracks +
                    R"(],"groups":[{"id":"g)" + n + R"(","tracks":[)" + ids + "]}]}";
    }
    return document + R"(],"base":{"dur_f":30,"tracks":[)" + nestingTrack("top", compositePack(levels - 1)) +
           R"(],"groups":[{"id":"gb","tracks":["top"]}]}})";
}

// Loads `document` and lets it go, each iteration; `count` of the edit
// must be range(0).
template <class Count> void loadEach(benchmark::State& state, const std::string& document, Count count) {
    Core::setLoggerLevel(0);
    for (auto _ : state) {
        QZEditManagerInternal edit(QZJWOptions(16, 16, 30), document, false, 0, -1);
        if (count(edit) != static_cast<size_t>(state.range(0))) {
            state.SkipWithError("the document did not load whole");
        }
    }
}

void BM_LoadTracks(benchmark::State& state) {
    loadEach(state,
             tracksDocument(static_cast<int>(state.range(0)), static_cast<Grouping>(state.range(1))),
             [](QZEditManagerInternal& edit) { return edit.tracks().size(); });
}

void BM_LoadCompositeChain(benchmark::State& state) {
    loadEach(state, nestedDocument(static_cast<int>(state.range(0)), 1),
             [](QZEditManagerInternal& edit) { return edit.composites().size(); });
}

void BM_DrawCompositeDiamond(benchmark::State& state) {
    const std::string document = nestedDocument(static_cast<int>(state.range(0)), 2);
    Core::setLoggerLevel(5);
    QZEditManagerInternal edit(QZJWOptions(16, 16, 30), document, false, 0, -1);
    // The shaders are compiled at the first frame.
    edit.draw();
    int64_t frame = 1;
    for (auto _ : state) {
        edit.setCurrentFrame(frame);
        edit.draw();
        frame = (frame + 1) % 30;
    }
}

} // namespace

// range(1): 0 one group, 1 a group each, 2 none.
BENCHMARK(BM_LoadTracks)
    ->Args({90000, kOneGroup})
    ->Args({90000, kGroupEach})
    ->Args({90000, kNoGroup})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_LoadCompositeChain)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DrawCompositeDiamond)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
