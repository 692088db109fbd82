// Mixing throughput: AudioTrackManager pulling 1024-sample blocks from 1, 8
// and 32 tracks of 48 kHz stereo WAV (read-ahead, resampling, the sonic stage
// and the sums), in multiples of real time ("x_realtime"; goal >= 200 for 8
// tracks at speed 1). At speed 1.25 the same mix is set beside eight bare
// sonic streams fed the same samples, the work a user's own tempo change
// would cost (goal: the mix >= 0.7 x the bare streams' rate).
//
// Run on one core: taskset -c 2 orvane_audio_bench --benchmark_filter=Mix

#include <benchmark/benchmark.h>

#include <sonic.h>

#include <string>
#include <vector>

#include "audio/AudioTrackManager.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane;

namespace {

constexpr int kBlock = 1024;
constexpr int64_t kSeconds = 60;

struct MixFixture {
    Test::ScopedTempDir dir{"orvane-mix-bench"};
    std::string wav = dir.file("48k.wav");
    bool ready = Test::writeIndexWav(wav, kSeconds * 48000, 2, 48000);
};

const MixFixture& mixFixture() {
    static const MixFixture instance;
    return instance;
}

void runMix(benchmark::State& state, float speed) {
    const MixFixture& f = mixFixture();
    if (!f.ready) {
        state.SkipWithError("no fixture");
        return;
    }
    const int tracks = static_cast<int>(state.range(0));
    Audio::AudioTrackManager mixer;
    for (int t = 0; t < tracks; ++t) {
        Audio::AudioTrackInfo info;
        info.path = f.wav;
        info.speed = speed;
        info.loop = true;
        if (mixer.addTrack(info, nullptr).empty()) {
            state.SkipWithError("addTrack failed");
            return;
        }
    }
    mixer.setTotalLength(1e6f);
    mixer.prepareToPlay(kBlock, 44100);
    mixer.start();
    Audio::AudioBuffer<float> buffer(2, kBlock);
    int64_t samples = 0;
    for (auto _ : state) {
        mixer.getNextAudioBlock(Audio::AudioSourceChannelInfo(buffer));
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
        samples += kBlock;
    }
    state.SetItemsProcessed(samples);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(samples) / 44100.0,
                                                      benchmark::Counter::kIsRate);
}

void BM_MixTracks(benchmark::State& state) {
    runMix(state, 1.0f);
}

void BM_MixTracksAtSpeed125(benchmark::State& state) {
    runMix(state, 1.25f);
}

// Eight sonic streams at speed 1.25 fed 16-bit stereo, as a tempo change
// outside the engine would run.
void BM_BareSonicStreamsAtSpeed125(benchmark::State& state) {
    const int streams = static_cast<int>(state.range(0));
    std::vector<sonicStream> sonic;
    for (int s = 0; s < streams; ++s) {
        sonic.push_back(sonicCreateStream(44100, 2));
        sonicSetSpeed(sonic.back(), 1.25f);
    }
    std::vector<short> in(2 * kBlock);
    for (int i = 0; i < kBlock; ++i) {
        in[2 * i] = Test::indexSample(i, 0);
        in[2 * i + 1] = Test::indexSample(i, 1);
    }
    std::vector<short> out(2 * kBlock);
    int64_t samples = 0;
    for (auto _ : state) {
        for (sonicStream stream : sonic) {
            while (sonicSamplesAvailable(stream) < kBlock) {
                sonicWriteShortToStream(stream, in.data(), kBlock);
            }
            sonicReadShortFromStream(stream, out.data(), kBlock);
        }
        benchmark::DoNotOptimize(out[0]);
        samples += kBlock;
    }
    for (sonicStream stream : sonic) {
        sonicDestroyStream(stream);
    }
    state.SetItemsProcessed(samples);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(samples) / 44100.0,
                                                      benchmark::Counter::kIsRate);
}

BENCHMARK(BM_MixTracks)->Arg(1)->Arg(8)->Arg(32)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_MixTracksAtSpeed125)->Arg(8)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareSonicStreamsAtSpeed125)->Arg(8)->UseRealTime()->MinTime(1.0);

} // namespace
