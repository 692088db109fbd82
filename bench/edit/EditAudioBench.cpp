// The edit's sound pulled through the edit audio manager beside the mixer's
// own blocks on the same eight grouped tracks, in one run: the manager adds
// the timeline mapping, the change check and the per-channel copies.
// The run ends with the ratio mixer / manager (goal <= 1.10).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "RatioReporter.h"
#include "audio/AudioBuffer.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/QZJWEditManager.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

namespace {

using namespace Orvane;

// 44100 / 30 = 1470, so a block lasts one frame of the 30 fps edit at the 44100 samples a second
// used to size the WAV.
constexpr int kBlock = 1470;
constexpr int kTracks = 8;
constexpr double kSeconds = 60.0;

// The edit owns the manager; the raw pointer is only borrowed and must not be deleted here.
struct Fixture {
    Test::ScopedGLContext gl;
    Test::ScopedTempDir dir;
    std::unique_ptr<QZEdit::QZJWEditManager> edit;
    QZEdit::QZAudioManagerImpl* manager = nullptr;
};

Fixture& fixture() {
    // Built once, on the first call, so both benchmarks pull from the same tracks and the same
    // mixer.
    static Fixture* f = [] {
        auto* made = new Fixture();
        const std::string wav = made->dir.file("index.wav");
        Test::writeIndexWav(wav, static_cast<int64_t>(44100 * kSeconds));
        QZEdit::QZJWOptions options(64, 64, 30);
        options.setEnableAudio(true);
        made->edit = std::make_unique<QZEdit::QZJWEditManager>(options, false, 0, -1);
        // 60 s * 30 fps = 1800 frames, as long as the WAV.
        made->edit->setDurationInFrame(static_cast<int64_t>(kSeconds * 30));
        made->manager = made->edit->audioManager();
        QZEdit::QZJWResource audio(QZEdit::QZJWResourceTypeAudio, wav);
        QZEdit::QZJWTrackGroup* group = made->edit->addGroupAtIndex(0);
        for (int i = 0; i < kTracks; ++i) {
            QZEdit::QZJWAudioTrack* track = made->edit->createAudioTrack(audio, 0.0, nullptr);
            if (track != nullptr) {
                group->addTrack(track->trackId(), 0.0);
                // All tracks play the same file, so their volumes add up: 8 * 0.1 = 0.8.
                track->setVolume(0.1f);
            }
        }
        made->manager->start(kBlock);
        made->manager->updateTrackData();
        return made;
    }();
    return *f;
}

// The 60 s hold 1800 blocks and a timed run may pull more, so once past 55 s the position goes
// back to 0 and the blocks keep carrying sound.
void rewindNearEnd(QZEdit::QZAudioManagerImpl* manager) {
    if (manager->currentTime() > kSeconds - 5.0) {
        manager->seek(0.0);
    }
}

void BM_EditAudioManagerBlock(benchmark::State& state) {
    QZEdit::QZAudioManagerImpl* manager = fixture().manager;
    manager->seek(0.0);
    for (auto _ : state) {
        // The caller owns the returned channel buffers; freeing them is timed as part of the
        // manager's cost.
        for (float* channel : manager->getNextBlock(kBlock)) {
            std::free(channel);
        }
        // The clock is paused so that a seek never counts as block time.
        state.PauseTiming();
        rewindNearEnd(manager);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_MixerBlock(benchmark::State& state) {
    QZEdit::QZAudioManagerImpl* manager = fixture().manager;
    // One stereo buffer is reused for every block, so this loop allocates none of its own.
    Audio::AudioBuffer<float> buffer(2, kBlock);
    manager->seek(0.0);
    for (auto _ : state) {
        manager->mixer().getNextAudioBlock(Audio::AudioSourceChannelInfo(&buffer, 0, kBlock));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        state.PauseTiming();
        rewindNearEnd(manager);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

BENCHMARK(BM_MixerBlock)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_EditAudioManagerBlock)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Made before the run, so that writing the WAV and adding the tracks fall outside the
    // benchmarks.
    fixture();
    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The library appends run options to the name after a slash, hence the one ending the prefix.
    const double mixer = reporter.median("BM_MixerBlock/");
    const double manager = reporter.median("BM_EditAudioManagerBlock/");
    // These are rates, so mixer / manager is the manager's extra time: 110 against 100 gives 1.10,
    // or 10 % more time a block.
    if (mixer > 0.0 && manager > 0.0) {
        std::printf("%d tracks, blocks of %d: mixer %.3g samples/s, edit audio manager %.3g samples/s, "
                    "ratio %.3f (goal <= 1.10)\n",
                    kTracks, kBlock, mixer, manager, mixer / manager);
    }
    fixture().manager->stop();
    benchmark::Shutdown();
    return 0;
}
