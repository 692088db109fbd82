// Drawing and loading projects of media tracks, each beside what a user
// would otherwise pay in the same run:
// - a 1280 x 720 frame of 10 image clips in 3 groups (3 on show at once),
//   finished with glFinish, beside full-frame copies of the same size:
//   goal frame time <= (3 x visible tracks + 2) copies;
// - loading a document of 200 tracks in 20 groups, each with 4 keyframe
//   stores of 10 keys, beside rapidjson parsing the same bytes: goal <= 3,
//   for texture tracks and for PNG tracks;
// - loading the same kind of document of 1,000 PNG tracks in 100 groups:
//   goal under a second (run it on one core: taskset -c N).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "EditBenchFixture.h"
#include "RatioReporter.h"
#include "edit/model/QZJWEditManager.h"
#include "edit/tracks/QZMediaTrackImpl.h"
#include "foundation/Log.h"
#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLFrameBufferManager.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"

namespace {

using namespace Orvane;
using namespace QZEdit;

// Measures drawing and loading of media track projects and sets each against a simpler job timed
// in the same run. For drawing, makeProject() builds clips through the edit's own calls, and a
// plain full-frame copy gives the unit of cost. For loading, loadDocument() builds a project and
// turns it into JSON, which runLoad() parses and loads while runParse() only parses it. Every
// benchmark reports items per second, and main() turns the medians into ratios, or into
// milliseconds for the large document, which has no counterpart.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kClips = 10;
// Also the number of groups, since each group shows one clip at a time.
constexpr int kVisible = 3;
constexpr int kLoadTracks = 200;
constexpr int kLargeLoadTracks = 1000;

Bench::PictureFixture& fixture() {
    static auto* f = new Bench::PictureFixture(640, 360);
    return *f;
}

// Ten 2-second clips over 3 groups, each group's clips one after another,
// so that one clip of each group shows at any time.
std::unique_ptr<QZJWEditManager> makeProject() {
    auto edit = std::make_unique<QZJWEditManager>(QZJWOptions(kWidth, kHeight, 30), false, 0, -1);
    edit->setDuration(8.0);
    const QZJWResource picture(QZJWResourceTypeMedia, fixture().png);
    for (int g = 0; g < kVisible; ++g) {
        edit->addGroupAtIndex(-1);
    }
    for (int i = 0; i < kClips; ++i) {
        auto* track = dynamic_cast<QZMediaTrackImpl*>(edit->createMediaTrack(picture, 2.0, nullptr));
        track->fitToComposite(true, 0);
        track->setTrackRotation(static_cast<float>(i));
        // Below 1, so the clips have to be blended with what lies under them.
        track->setTrackOpacity(0.9f);
        QZJWTrackGroup* group = edit->groupAtIndex(i % kVisible);
        // The remainder picks the group and the whole quotient the slot: clip 7 goes to group 1 at
        // 4 seconds. Group 0 gets four clips and lasts 8 seconds; the other two get three and end
        // at 6.
        group->addTrack(track, 2.0 * static_cast<double>(i / kVisible));
    }
    return edit;
}

void BM_ProjectFrame(benchmark::State& state) {
    fixture();
    auto edit = makeProject();
    int64_t frame = 0;
    edit->setCurrentFrame(frame);
    edit->draw();
    Core::Driver::GL()->glFinish();
    for (auto _ : state) {
        // Wraps at 6 seconds, not at the project's 8: after frame 179 only group 0 still has a
        // clip, and those cheaper frames would pull the average below that of three visible
        // tracks.
        frame = (frame + 1) % 180;
        edit->setCurrentFrame(frame);
        edit->draw();
        Core::Driver::GL()->glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FullFrameCopy(benchmark::State& state) {
    fixture();
    Core::GLFrameBufferManager frameBuffers;
    Core::GLRenderDestination* target = frameBuffers.pushDestination(kWidth, kHeight);
    {
        // The source and the pass live in a block of their own, so both are gone before the target
        // is popped and deleted.
        Test::TestTexture source(kWidth, kHeight, Test::Rgba8(200, 120, 40, 180));
        Core::FullScreenRenderPass pass(nullptr, false, 0, -1);
        pass.setJustCopy(true);
        const Core::TimeUnit time;
        // An untimed first copy, matching the untimed first frame in BM_ProjectFrame().
        pass.draw(source.glTexture(), time);
        Core::Driver::GL()->glFinish();
        for (auto _ : state) {
            pass.draw(source.glTexture(), time);
            Core::Driver::GL()->glFinish();
        }
        pass.unprepare();
    }
    frameBuffers.popDestination(false);
    delete target;
    state.SetItemsProcessed(state.iterations());
}

// `tracks` tracks in groups of 10, 4 keyframe stores of 10 keys each.
std::string loadDocument(bool png, int tracks) {
    fixture();
    auto edit = std::make_unique<QZJWEditManager>(QZJWOptions(kWidth, kHeight, 30), false, 0, -1);
    edit->setDuration(60.0);
    const QZJWResource resource =
        png ? QZJWResource(QZJWResourceTypeMedia, fixture().png) : QZJWResource(0u, 320, 180, false);
    // Expects a multiple of 10 and at least 10 tracks: 200 give 20 groups, while fewer than 10
    // would give none and make the remainder below divide by zero.
    const int groups = tracks / 10;
    for (int g = 0; g < groups; ++g) {
        edit->addGroupAtIndex(-1);
    }
    for (int i = 0; i < tracks; ++i) {
        auto* track = dynamic_cast<QZMediaTrackImpl*>(edit->createMediaTrack(resource, 1.0, nullptr));
        for (int k = 0; k < 10; ++k) {
            // Keys run from 0 to 900 ms, inside the one-second track. At k = 5 they hold opacity
            // 0.5, position (50, 25), scale 1.5 and rotation 45.
            const int64_t ms = k * 100;
            const float v = static_cast<float>(k) * 0.1f;
            track->addKeyframeData(QZJWKeyframeTypeOpacity, ms, QZJWVariant(v),
                                   QZJWProgressInterpolatorTypeLinear);
            track->addKeyframeData(QZJWKeyframeTypePosition, ms, QZJWVariant(QZJWVec2{v * 100, v * 50}),
                                   QZJWProgressInterpolatorTypeLinear);
            track->addKeyframeData(QZJWKeyframeTypeScale, ms, QZJWVariant(QZJWVec2{1 + v, 1 + v}),
                                   QZJWProgressInterpolatorTypeLinear);
            track->addKeyframeData(QZJWKeyframeTypeRotation, ms, QZJWVariant(v * 90),
                                   QZJWProgressInterpolatorTypeLinear);
        }
        // Integer division gives whole seconds: with 20 groups, track 47 goes to group 7 at second
        // 2. Each group ends up with ten one-second tracks, one after another.
        edit->groupAtIndex(i % groups)->addTrack(track, static_cast<double>(i / groups));
    }
    return edit->internal()->toJsonString();
}

void runLoad(benchmark::State& state, bool png, int tracks = kLoadTracks) {
    const std::string text = loadDocument(png, tracks);
    // Loaded once here, outside the timing, so each timed load replaces a project that is already
    // there.
    QZEditManagerInternal edit(QZJWOptions(kWidth, kHeight, 30), text, false, 0, -1);
    for (auto _ : state) {
        rapidjson::Document document;
        // Parsing is part of the timed load, so a load / parse ratio of 3 leaves two parses' worth
        // of time for building the tracks.
        document.Parse(text.c_str(), text.size());
        edit.loadFromJson(document);
    }
    // Checked after all the loads, so it also catches tracks that pile up from one load to the
    // next.
    if (edit.tracks().size() != static_cast<size_t>(tracks)) {
        state.SkipWithError("the document did not load every track");
    }
    state.SetItemsProcessed(state.iterations());
}

void runParse(benchmark::State& state, bool png) {
    const std::string text = loadDocument(png, kLoadTracks);
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        // Uses the parsed result so that the compiler cannot drop the work.
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LoadTextureProject(benchmark::State& state) {
    runLoad(state, false);
}
void BM_ParseTextureProject(benchmark::State& state) {
    runParse(state, false);
}
void BM_LoadPngProject(benchmark::State& state) {
    runLoad(state, true);
}
void BM_ParsePngProject(benchmark::State& state) {
    runParse(state, true);
}
void BM_LoadLargePngProject(benchmark::State& state) {
    runLoad(state, true, kLargeLoadTracks);
}

// Three repetitions give main() a median to read, which one disturbed run does not shift much.
BENCHMARK(BM_FullFrameCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_ProjectFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_ParseTextureProject)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_LoadTextureProject)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_ParsePngProject)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_LoadPngProject)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_LoadLargePngProject)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Warnings and errors only, as a host runs: a load writes one debug line
    // per track, which would bury the results and time the terminal.
    Core::setLoggerLevel(4);
    fixture();
    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double copy = reporter.median("BM_FullFrameCopy/");
    const double frame = reporter.median("BM_ProjectFrame/");
    if (copy > 0.0 && frame > 0.0) {
        // Copies a second over frames a second is the frame's cost in copies: 1000 and 125 print
        // 8.00, against a goal of 3 * 3 + 2 = 11.
        std::printf("%dx%d frame of %d visible tracks: %.2f full-frame copies (goal <= %d)\n", kWidth,
                    kHeight, kVisible, copy / frame, 3 * kVisible + 2);
    }
    // Each row holds the label, then the parse benchmark, then the load benchmark; the loop below
    // reads them by position.
    const char* kinds[2][3] = {{"texture", "BM_ParseTextureProject/", "BM_LoadTextureProject/"},
                               {"PNG", "BM_ParsePngProject/", "BM_LoadPngProject/"}};
    for (const auto& kind : kinds) {
        const double parse = reporter.median(kind[1]);
        const double load = reporter.median(kind[2]);
        if (parse > 0.0 && load > 0.0) {
            std::printf("%d %s tracks: load / parse %.2f (goal <= 3)\n", kLoadTracks, kind[0], parse / load);
        }
    }
    const double large = reporter.median("BM_LoadLargePngProject/");
    if (large > 0.0) {
        // The rate is documents a second, so 2.5 prints as 400 ms.
        std::printf("%d PNG tracks: load %.0f ms (goal < 1000 on one core)\n", kLargeLoadTracks,
                    1000.0 / large);
    }
    benchmark::Shutdown();
    return 0;
}
