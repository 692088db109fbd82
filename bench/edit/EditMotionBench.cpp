// A 1280 x 720 frame of 10 image tracks, each carried by a track animation
// and with its opacity on a keyframe spring, beside the same frame of the
// same tracks without them (what a user would otherwise draw): goal <= 1.1.

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "EditBenchFixture.h"
#include "RatioReporter.h"
#include "edit/model/QZEditManagerInternal.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "support/media/TestImage.h"

namespace {

using namespace Orvane;
using namespace QZEdit;

// Draws one project with and without motion through the same loop and prints how much longer the
// motion makes a frame take. A fixture writes the animation template to disk once; project() names
// it, with the picture, in a JSON document that runFrames() loads into an edit and draws frame by
// frame. The two benchmarks differ by a single flag, and main() divides their median rates. The
// fixture holds the GL context, so it must exist before any edit does.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kTracks = 10;
constexpr int kFps = 30;

struct Fixture : Bench::PictureFixture {
    // The same 320 x 180 is declared for each track's media in project(); change both together.
    Fixture() : PictureFixture(320, 180) {}
    std::string slide;
};

// A 320 x 180 picture and a one-second track animation that carries a track
// 60 of its 48 template pixels right while it turns once.
Fixture& fixture() {
    static Fixture* f = [] {
        auto* made = new Fixture();
        made->slide = made->dir.file("slide");
        ::mkdir(made->slide.c_str(), 0755);
        std::string value = "[";
        // Eleven keys give the ten-frame second both its ends: f = 5 has position 54 and rotation
        // 180, f = 10 has 84 and 360, a full turn.
        for (int f = 0; f <= 10; ++f) {
            value += (f > 0 ? "," : "") + std::string("{\"a\":[24,24],\"p\":[") + std::to_string(24 + 6 * f) +
                     ",24],\"r\":" + std::to_string(36 * f) + "}";
        }
        Test::writeFileText(made->slide + "/config.json",
                            R"({"type":1,"mod_type":5,"main":"main","fps":10,"size":[48,48],)"
                            R"("comps":[{"name":"main","size":[48,48],"duration":10,"layers":[]}],)"
                            R"("transform":{"index":0,"value":)" +
                                value + "]}}");
        return made;
    }();
    return *f;
}

// Ten 4-second tracks in ten groups, all on show, spread over the frame.
std::string project(bool animated) {
    // Both fragments end in a comma because they go in front of "mat"; the plain project puts an
    // empty string there and the JSON stays valid.
    const std::string spring = R"(
        "keyframe":[{"map":[{"time":0,"type":1,"value":"{\"type\":2,\"value\":0.2}"},
                            {"time":1000,"type":1,"value":"{\"type\":2,\"value\":1.0}"}],
                     "spring":{"d":"Spring Solver","v":{"s":200.0,"d":4.0,"m":1.0}}},null,null,null],)";
    const std::string anim =
        R"("ta_eff":{"t_anims":[{"base":{"type":7,"start":0.0,"dur":4.0,"fo_type":0,"ext_type":1,"speed":1.0},)"
        R"("t_anim":{"pack":{"type":13,"w":48,"h":48,"path":")" +
        fixture().slide + R"(","ext":{}}}}]},)";
    std::string tracks;
    std::string groups;
    for (int i = 0; i < kTracks; ++i) {
        const std::string id = "track_" + std::to_string(i);
        // Two rows of five: track 7 has i % 5 = 2 and i / 5 = 1, which places it at (640, 520).
        const int x = 160 + 240 * (i % 5);
        const int y = 200 + 320 * (i / 5);
        tracks += (i > 0 ? "," : "") + std::string(R"({"type":0,"base":{"id":")") + id +
                  R"(","t_sta":0.0,"t_off":0.0,"t_dur":4.0,)" + (animated ? spring + anim : std::string()) +
                  R"("mat":[)" + std::to_string(x) + "," + std::to_string(y) +
                  R"(,1,1,0,0.9]},"media":{"pack":{"type":4,"w":320,"h":180,"path":")" + fixture().png +
                  R"("}}})";
        groups += (i > 0 ? "," : "") + std::string(R"({"id":"g)") + std::to_string(i) + R"(","tracks":[")" + id +
                  R"("]})";
    }
    // These literals must agree with kWidth, kHeight and kFps: 120 frames are the 4 seconds at 30
    // a second at which runFrames() wraps.
    return R"({"options":{"width":1280,"height":720,"fps":30},"composite":[],"base":{"dur_f":120,"tracks":[)" +
           tracks + R"(],"groups":[)" + groups + "]}}";
}

void runFrames(benchmark::State& state, bool animated) {
    fixture();
    QZEditManagerInternal edit(QZJWOptions(0, 0, 0), project(animated), false, 0u, -1);
    if (edit.tracks().size() != static_cast<size_t>(kTracks)) {
        state.SkipWithError("the project did not load every track");
        return;
    }
    int64_t frame = 0;
    edit.setCurrentFrame(frame);
    // One frame is drawn before timing starts, so that work done only once stays out of the
    // result.
    edit.draw();
    Core::Driver::GL()->glFinish();
    for (auto _ : state) {
        frame = (frame + 1) % (4 * kFps);
        edit.setCurrentFrame(frame);
        edit.draw();
        // GL calls may return before the drawing is done; waiting here puts the whole frame inside
        // its own iteration.
        Core::Driver::GL()->glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainFrame(benchmark::State& state) {
    runFrames(state, false);
}
void BM_MotionFrame(benchmark::State& state) {
    runFrames(state, true);
}

// Real time is used because llvmpipe rasterises on worker threads, which the main thread's CPU
// time would miss.
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_MotionFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Core::setLoggerLevel(4);
    fixture();
    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.median("BM_PlainFrame/");
    const double motion = reporter.median("BM_MotionFrame/");
    if (plain > 0.0 && motion > 0.0) {
        // The medians are frames per second, so plain over motion is motion time over plain time:
        // 200 and 160 a second print 1.250.
        std::printf("%dx%d frame of %d tracks with track animations and spring opacity: %.3f of the frame "
                    "without them (goal <= 1.1)\n",
                    kWidth, kHeight, kTracks, plain / motion);
    }
    benchmark::Shutdown();
    return 0;
}
