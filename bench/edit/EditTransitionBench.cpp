// A 1280 x 720 frame inside a transition (a two-layer template holding both
// clips) beside the same project's frame before it, where one clip shows
// plainly, and beside a full-frame copy of the same size (measured in the
// same run), all finished with glFinish: goal (transition frame - plain
// frame) <= 8 copies.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "CopyBaseline.h"
#include "EditBenchFixture.h"
#include "RatioReporter.h"
#include "edit/effects/TransitionTemplate.h"
#include "edit/model/QZJWEditManager.h"
#include "edit/tracks/QZMediaTrackImpl.h"
#include "foundation/Log.h"
#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"

namespace {

using namespace Orvane;
using namespace QZEdit;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;

Bench::PictureFixture& fixture() {
    static auto* f = new Bench::PictureFixture(640, 360);
    return *f;
}

// Two 2-second clips, the second from 1 s on, joined by a 1-second
// transition: frames 30 to 59 are inside it, frames 0 to 29 show the first
// clip alone.
std::unique_ptr<QZJWEditManager> makeProject() {
    auto edit = std::make_unique<QZJWEditManager>(QZJWOptions(kWidth, kHeight, kFps), false, 0, -1);
    edit->setDuration(3.0);
    edit->addGroupAtIndex(-1);
    const QZJWResource picture(QZJWResourceTypeMedia, fixture().png);
    const QZJWResource transition =
        QZEdit::Test::transitionResource(fixture().dir, "fade", QZEdit::Test::transitionConfig(kWidth, kHeight));
    for (int i = 0; i < 2; ++i) {
        auto* track = dynamic_cast<QZMediaTrackImpl*>(edit->createMediaTrack(picture, 2.0, nullptr));
        track->fitToComposite(true, 0);
        if (i == 0 && !track->setTransition(transition, 1.0, nullptr)) {
            return nullptr;
        }
        edit->groupAtIndex(0)->addTrack(track, 0.0);
    }
    edit->groupAtIndex(0)->arrangeTracks(true);
    return edit;
}

void runFrames(benchmark::State& state, int64_t first) {
    fixture();
    auto edit = makeProject();
    if (edit == nullptr) {
        state.SkipWithError("the transition template was refused");
        return;
    }
    int64_t frame = 0;
    edit->setCurrentFrame(first);
    edit->draw();
    Core::Driver::GL()->glFinish();
    for (auto _ : state) {
        frame = (frame + 1) % 30;
        edit->setCurrentFrame(first + frame);
        edit->draw();
        Core::Driver::GL()->glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainFrame(benchmark::State& state) {
    runFrames(state, 0);
}

void BM_TransitionFrame(benchmark::State& state) {
    runFrames(state, 30);
}

BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_TransitionFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);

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
    // Rates are frames per second.
    const double plain = reporter.median("BM_PlainFrame/");
    const double transition = reporter.median("BM_TransitionFrame/");
    const double copy = Bench::measureCopySeconds(kWidth, kHeight);
    if (copy > 0.0 && plain > 0.0 && transition > 0.0) {
        std::printf("%dx%d full-frame copy: %.2f ms\n", kWidth, kHeight, copy * 1000.0);
        std::printf("%dx%d transition frame minus plain frame: %.2f full-frame copies (goal <= 8)\n", kWidth,
                    kHeight, (1.0 / transition - 1.0 / plain) / copy);
    }
    benchmark::Shutdown();
    return 0;
}
