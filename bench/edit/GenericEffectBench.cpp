// The generic effect stage of a 1280 x 720 track beside the same render
// effects drawn on their own, in the same run: a Gaussian blur of radius 5
// and a chroma key at its defaults. Each frame ends with glFinish. Goal:
// stage time / own time <= 1.1 for each.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "EditBenchFixture.h"
#include "RatioReporter.h"
#include "edit/effects/QZGenericEffectManager.h"
#include "edit/model/JwEditRender.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/model/QZJWEditManager.h"
#include "edit/tracks/QZMediaTrackImpl.h"
#include "effects/ChromaKeyEffect.h"
#include "effects/GaussianBlurEffect.h"
#include "foundation/Log.h"
#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "support/gl/GLTestContext.h"

namespace {

using namespace Orvane;
using namespace QZEdit;

// The edit, the pictures and the effect drawn alone all take this size. The ratio compares like
// with like only while both sides work on the same 921,600 pixels.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Built on the first call and never deleted, so its destructor does not run while the process
// exits. main calls it before the benchmarks, which keeps the building out of their timings.
Bench::PictureFixture& fixture() {
    static auto* f = new Bench::PictureFixture(kWidth, kHeight);
    return *f;
}

// A green-and-grey picture, so that the key has something to clear.
Test::TestTexture& picture() {
    // The texture is built at the first call, which both runners make in the draw before their
    // timed loop.
    static auto* texture = new Test::TestTexture(kWidth, kHeight, [] {
        std::vector<Test::Rgba8> pixels;
        pixels.reserve(static_cast<size_t>(kWidth * kHeight));
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The left 640 columns are one flat green and the rest varies: x = 700, y = 300
                // gives (188, 44, 128).
                pixels.push_back(x < kWidth / 2 ? Test::Rgba8(20, 230, 30, 255)
                                                : Test::Rgba8(x % 256, y % 256, 128, 255));
            }
        }
        return pixels;
    }());
    return *texture;
}

// An edit of the track's size with one full-frame track carrying one generic
// effect of `type`; its stage is drawn on the picture.
void runStage(benchmark::State& state, QZJWGenericEffectType type, float radius) {
    fixture();
    auto edit = std::make_unique<QZJWEditManager>(QZJWOptions(kWidth, kHeight, 30), false, 0, -1);
    edit->setDuration(10.0);
    auto* track = dynamic_cast<QZMediaTrackImpl*>(
        edit->createMediaTrack(QZJWResource(QZJWResourceTypeMedia, fixture().png), 10.0, nullptr));
    edit->addGroupAtIndex(-1);
    edit->groupAtIndex(0)->addTrack(track, 0.0);
    QZJWGenericEffect* effect = track->addGenericEffect(type, 10.0, -1, nullptr);
    if (effect == nullptr) {
        state.SkipWithError("no generic effect");
        // The return is needed as well as the skip, since the effect is dereferenced next.
        return;
    }
    effect->setAttributeFloat("radius", radius);
    // Draws one whole frame of the edit at the same 0.5 s that the stage is given below, well
    // inside the 10-second effect.
    edit->setCurrentTime(0.5);
    edit->draw();
    QZGenericEffectManager* stage = track->genericEffectManager();
    const Core::TimeUnit at(0.5, 30);
    // One draw outside the timing takes the first-use costs, and the glFinish after it keeps its
    // queued work out of the first timed iteration.
    stage->setSourceTexture(picture().glTexture());
    stage->draw(at);
    Core::Driver::GL()->glFinish();
    for (auto _ : state) {
        stage->setSourceTexture(picture().glTexture());
        stage->draw(at);
        // glFinish returns only once the commands issued so far are complete; without it the loop
        // would time little more than their submission.
        Core::Driver::GL()->glFinish();
    }
    // An output with the picture's own id means the source came straight through, and the rate of
    // such frames would say nothing about the effect. Checking after the loop adds nothing to the
    // timed frames.
    if (stage->getOutputTexture().id == picture().id()) {
        state.SkipWithError("the stage drew nothing");
    }
    // One item is one frame, so the items per second are the frame rate that main compares.
    state.SetItemsProcessed(state.iterations());
}

// The render effect alone, for the render manager, into its own output.
void runAlone(benchmark::State& state, Core::RenderEffect* (*make)(Core::RenderManager*)) {
    fixture();
    auto edit = std::make_unique<QZJWEditManager>(QZJWOptions(kWidth, kHeight, 30), false, 0, -1);
    // Declared after the edit, so it is destroyed first, while the render manager it was made with
    // still exists.
    std::unique_ptr<Core::RenderEffect> effect(make(edit->internal()->render()));
    effect->setWidth(kWidth);
    effect->setHeight(kHeight);
    const Core::TimeUnit at(0.5, 30);
    effect->draw(picture().glTexture(), at);
    Core::Driver::GL()->glFinish();
    for (auto _ : state) {
        effect->draw(picture().glTexture(), at);
        Core::Driver::GL()->glFinish();
    }
    effect->unprepare();
    state.SetItemsProcessed(state.iterations());
}

void BM_GenericBlurStage(benchmark::State& state) {
    runStage(state, QZJWGenericEffectTypeGaussianBlur, 5.0f);
}
void BM_BlurAlone(benchmark::State& state) {
    runAlone(state, [](Core::RenderManager* m) -> Core::RenderEffect* {
        auto* blur = new Core::GaussianBlurEffect(m, true);
        // Must equal the radius that BM_GenericBlurStage passes, or the two sides no longer draw
        // the same blur.
        blur->setBlurScale(5.0f);
        return blur;
    });
}
void BM_GenericChromaKeyStage(benchmark::State& state) {
    runStage(state, QZJWGenericEffectTypeChromaKey, 0.0f);
}
void BM_ChromaKeyAlone(benchmark::State& state) {
    runAlone(state, [](Core::RenderManager* m) -> Core::RenderEffect* {
        return new Core::ChromaKeyEffect(m, true);
    });
}

// With UseRealTime the rates are per second of wall-clock time; the main thread's processor time
// would miss work done on other threads or on a GPU.
BENCHMARK(BM_BlurAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_GenericBlurStage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_ChromaKeyAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_GenericChromaKeyStage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(3);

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
    // Each row holds the printed name, the run drawn alone and the stage run. The library appends
    // the options to a benchmark's name after a slash, as in
    // BM_BlurAlone/min_time:0.500/repeats:3/real_time.
    const char* pairs[2][3] = {{"Gaussian blur, radius 5", "BM_BlurAlone/", "BM_GenericBlurStage/"},
                               {"chroma key", "BM_ChromaKeyAlone/", "BM_GenericChromaKeyStage/"}};
    for (const auto& pair : pairs) {
        const double alone = reporter.median(pair[1]);
        const double stage = reporter.median(pair[2]);
        if (alone > 0.0 && stage > 0.0) {
            // The medians are rates, so the ratio of times is the inverse ratio of rates: 100
            // frames/s alone and 80 in the stage are 10 ms and 12.5 ms, which prints 1.25.
            std::printf("%dx%d generic %s stage / drawn alone: %.2f (goal <= 1.1)\n", kWidth, kHeight,
                        pair[0], alone / stage);
        }
    }
    benchmark::Shutdown();
    return 0;
}
