// The video effect stage of a 1280 x 720 track whose template has one layer
// (the placeholder, showing the track picture), measured in full-frame
// copies of the same run: the frame with the effect less the same frame
// without it, over one finished 1280 x 720 copy (what a host would run on the
// frame anyway). Goal: <= 3 copies.

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>

#include "CopyBaseline.h"
#include "EditBenchFixture.h"
#include "edit/model/QZJWEditManager.h"
#include "edit/tracks/QZMediaTrackImpl.h"
#include "gpu/Driver.h"

namespace {

using namespace Orvane;
using namespace QZEdit;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct VideoEffectFixture : Bench::PictureFixture {
    VideoEffectFixture() : PictureFixture(kWidth, kHeight) {
        folder = dir.file("effect");
        ::mkdir(folder.c_str(), 0755);
        Test::writeFileText(folder + "/config.json",
                            R"({"type":1,"mod_type":3,"main":"main","fps":30,"size":[1280,720],)"
                            R"("comps":[{"name":"main","size":[1280,720],"duration":30,"layers":[)"
                            R"({"type":1,"uuid":"ph","source":"ph","range":[0,0,30]}]}],)"
                            R"("assets":[{"key":"ph","type":4,"name":"#FF00FF00","size":[1280,720]}],)"
                            R"("videoeff":{"asset":"ph"}})");
    }
    std::string folder;
};

VideoEffectFixture& videoEffectFixture() {
    static VideoEffectFixture* f = new VideoEffectFixture();
    return *f;
}

// A 4-second edit of the picture, with or without the video effect on it.
std::unique_ptr<QZJWEditManager> makeEdit(bool effect) {
    std::unique_ptr<QZJWEditManager> edit(new QZJWEditManager(QZJWOptions(kWidth, kHeight, 30), false, 0, -1));
    edit->setDuration(4.0);
    QZJWTrack* track =
        edit->createMediaTrack(QZJWResource(QZJWResourceTypeMedia, videoEffectFixture().png), 4.0, nullptr);
    auto* media = dynamic_cast<QZMediaTrackImpl*>(track);
    if (media == nullptr) {
        return nullptr;
    }
    edit->addGroupAtIndex(-1);
    edit->groupAtIndex(0)->addTrack(media, media->trackDisplayTime());
    if (effect &&
        media->addVideoEffect(QZJWResource(QZJWResourceTypeVideoEffect, videoEffectFixture().folder), 4.0, -1,
                              nullptr) == nullptr) {
        return nullptr;
    }
    return edit;
}

double drawSeconds(QZJWEditManager& edit, double at) {
    const auto start = std::chrono::steady_clock::now();
    edit.setCurrentTime(at);
    edit.draw();
    Core::Driver::GL()->glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both frames drawn in turn, so that the machine's load weighs on both alike.
void BM_VideoEffectStage(benchmark::State& state) {
    videoEffectFixture();
    std::unique_ptr<QZJWEditManager> plain = makeEdit(false);
    std::unique_ptr<QZJWEditManager> effect = makeEdit(true);
    if (plain == nullptr || effect == nullptr) {
        state.SkipWithError("the edits could not be built");
        return;
    }
    drawSeconds(*plain, 0.0);
    drawSeconds(*effect, 0.0);
    double plainTotal = 0.0;
    double effectTotal = 0.0;
    int frame = 0;
    for (auto _ : state) {
        const double at = (frame++ % 120) / 30.0;
        plainTotal += drawSeconds(*plain, at);
        effectTotal += drawSeconds(*effect, at);
    }
    const double copy = Bench::measureCopySeconds(kWidth, kHeight);
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plainTotal / n * 1e3;
    state.counters["effect_ms"] = effectTotal / n * 1e3;
    state.counters["copy_ms"] = copy * 1e3;
    state.counters["stage_copies"] = (effectTotal - plainTotal) / n / copy;
}

BENCHMARK(BM_VideoEffectStage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(3);

} // namespace
