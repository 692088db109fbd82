// Mixing throughput: AudioTrackManager pulling 1024-sample blocks from 1, 8
// and 32 looping tracks of 16-bit stereo WAV, in multiples of real time
// ("x_realtime").
//
//   BM_MixTracks: preview, with the read-ahead thread decoding 48 kHz files
//   (resampling, the sonic stage, the sums); wall clock (goal >= 100 for 8).
//   BM_MixTracksOffline: as an export pulls, read-ahead off, so every decode
//   runs inside the pull, on 44.1 kHz files (goal >= 200 for 8, one core);
//   BM_MixTracksOfflineFrames cuts the pulls as an export at 25 fps does.
//   At speed 1.25 each mix is set beside eight bare sonic streams fed the
//   same 16-bit samples, the work a user's own tempo change would cost; the
//   run ends with the ratios mix / bare streams (goal >= 0.7).
//
// Run on one core: taskset -c 2 orvane_audio_bench --benchmark_filter=Mix

#include <benchmark/benchmark.h>

#include <sonic.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PullLoop.h"
#include "audio/AudioFFmpegReader.h"
#include "audio/AudioTrackManager.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane;

namespace {

constexpr int kMixBlock = 1024;
constexpr int kMixRate = 44100;
constexpr int64_t kMixSeconds = 60;

struct MixFixture {
    Test::ScopedTempDir dir{"orvane-mix-bench"};
    std::string wav48 = dir.file("48k.wav");
    std::string wav44 = dir.file("44k.wav");
    bool ready = Test::writeIndexWav(wav48, kMixSeconds * 48000, 2, 48000) &&
                 Test::writeIndexWav(wav44, kMixSeconds* kMixRate, 2, kMixRate);
};

const MixFixture& mixFixture() {
    static const MixFixture instance;
    return instance;
}

enum class Pull { Preview, Export };

void runMix(benchmark::State& state, float speed, Pull pull, int block = kMixBlock) {
    const MixFixture& f = mixFixture();
    if (!f.ready) {
        state.SkipWithError("no fixture");
        return;
    }
    const int tracks = static_cast<int>(state.range(0));
    const std::string& path = pull == Pull::Export ? f.wav44 : f.wav48;
    Audio::AudioTrackManager mixer;
    if (pull == Pull::Export) {
        // As the export does: switched off before the tracks come, each
        // track read through its own decoder inside the pull.
        mixer.setReadAhead(false);
    }
    for (int t = 0; t < tracks; ++t) {
        Audio::AudioTrackInfo info;
        info.path = path;
        info.speed = speed;
        info.loop = true;
        if (mixer.addTrack(info, new Audio::AudioFFmpegReader(path.c_str())).empty()) {
            state.SkipWithError("addTrack failed");
            return;
        }
    }
    mixer.setTotalLength(1e6f);
    mixer.prepareToPlay(block, kMixRate);
    mixer.start();
    Audio::AudioBuffer<float> buffer(2, block);
    Bench::pullWhileRunning(state, mixer, buffer, kMixRate);
}

void BM_MixTracks(benchmark::State& state) {
    runMix(state, 1.0f, Pull::Preview);
}

void BM_MixTracksAtSpeed125(benchmark::State& state) {
    runMix(state, 1.25f, Pull::Preview);
}

void BM_MixTracksOffline(benchmark::State& state) {
    runMix(state, 1.0f, Pull::Export);
}

void BM_MixTracksOfflineAtSpeed125(benchmark::State& state) {
    runMix(state, 1.25f, Pull::Export);
}

// The export's own cut: one 25 fps video frame of sound per pull.
void BM_MixTracksOfflineFrames(benchmark::State& state) {
    runMix(state, 1.0f, Pull::Export, kMixRate / 25);
}

// Sonic streams at speed 1.25 fed 16-bit stereo, as a tempo change outside
// the engine would run: each stream reads the 44.1 kHz file's own samples in
// 1024-frame writes, from the start and looping at its end as the tracks do,
// so both sides change the tempo of the same sound.
void BM_BareSonicStreamsAtSpeed125(benchmark::State& state) {
    const int streams = static_cast<int>(state.range(0));
    std::vector<sonicStream> sonic;
    for (int s = 0; s < streams; ++s) {
        sonic.push_back(sonicCreateStream(kMixRate, 2));
        sonicSetSpeed(sonic.back(), 1.25f);
    }
    constexpr int64_t kFrames = kMixSeconds * kMixRate;
    std::vector<short> in(2 * static_cast<size_t>(kFrames));
    for (int64_t i = 0; i < kFrames; ++i) {
        in[2 * static_cast<size_t>(i)] = Test::indexSample(i, 0);
        in[2 * static_cast<size_t>(i) + 1] = Test::indexSample(i, 1);
    }
    std::vector<int64_t> positions(sonic.size(), 0);
    std::vector<short> out(2 * kMixBlock);
    int64_t samples = 0;
    for (auto _ : state) {
        for (size_t s = 0; s < sonic.size(); ++s) {
            int64_t& pos = positions[s];
            while (sonicSamplesAvailable(sonic[s]) < kMixBlock) {
                const int n = static_cast<int>(std::min<int64_t>(kMixBlock, kFrames - pos));
                sonicWriteShortToStream(sonic[s], in.data() + 2 * pos, n);
                pos = (pos + n) % kFrames;
            }
            sonicReadShortFromStream(sonic[s], out.data(), kMixBlock);
        }
        benchmark::DoNotOptimize(out[0]);
        samples += kMixBlock;
    }
    for (sonicStream stream : sonic) {
        sonicDestroyStream(stream);
    }
    state.SetItemsProcessed(samples);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(samples) / kMixRate, benchmark::Counter::kIsRate);
}

// CPU time is the whole process's, the read-ahead thread's decoding included.
BENCHMARK(BM_MixTracks)->Arg(1)->Arg(8)->Arg(32)->UseRealTime()->MeasureProcessCPUTime()->MinTime(1.0);
BENCHMARK(BM_MixTracksOffline)->Arg(1)->Arg(8)->Arg(32)->UseRealTime()->MeasureProcessCPUTime()->MinTime(1.0);
BENCHMARK(BM_MixTracksOfflineFrames)->Arg(8)->UseRealTime()->MeasureProcessCPUTime()->MinTime(1.0);
BENCHMARK(BM_MixTracksAtSpeed125)->Arg(8)->UseRealTime()->MeasureProcessCPUTime()->MinTime(1.0);
BENCHMARK(BM_MixTracksOfflineAtSpeed125)->Arg(8)->UseRealTime()->MeasureProcessCPUTime()->MinTime(1.0);
BENCHMARK(BM_BareSonicStreamsAtSpeed125)->Arg(8)->UseRealTime()->MeasureProcessCPUTime()->MinTime(1.0);

} // namespace
