// Audio decoding throughput: AudioFFmpegReader reading a 120 s 44.1 kHz
// stereo file in 4096-sample reads (and seeking in it), beside the ffmpeg tool decoding the same
// file to nothing (-threads 1 -f null), in samples per second. AAC in MP4
// decodes to planar float already; the WAV case adds the sample conversion.
// The run ends with the ratios reader / tool (goal >= 0.8 for AAC), printed
// by AudioBenchMain.cpp.
//
// On a busy machine, interleave the runs:
//   orvane_audio_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <string>

#include "audio/AudioBuffer.h"
#include "audio/AudioFFmpegReader.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane;

namespace {

constexpr int64_t kSeconds = 120;
constexpr int64_t kSamples = kSeconds * 44100;
constexpr int kBlock = 4096;

struct Fixture {
    Test::ScopedTempDir dir{"orvane-audio-bench"};
    std::string wav = dir.file("long.wav");
    std::string aac = dir.file("long.m4a");
    bool ready = false;

    Fixture() {
        ready = Test::writeIndexWav(wav, kSamples, 2) &&
                Test::runFfmpeg({"-i", wav, "-c:a", "aac", "-b:a", "128k", aac});
    }
    const std::string& file(int64_t kind) const { return kind == 0 ? aac : wav; }
};

const Fixture& fixture() {
    static const Fixture instance;
    return instance;
}

void BM_FFmpegToolDecode(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("no fixture");
        return;
    }
    for (auto _ : state) {
        if (!Test::runFfmpeg({"-threads", "1", "-i", f.file(state.range(0)), "-map", "0:a", "-f", "null", "-"})) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_AudioFFmpegReaderDecode(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("no fixture");
        return;
    }
    Audio::AudioBuffer<float> buffer(2, kBlock);
    int64_t samples = 0;
    for (auto _ : state) {
        Audio::AudioFFmpegReader reader(f.file(state.range(0)).c_str());
        if (!reader.valid()) {
            state.SkipWithError("the reader failed");
            return;
        }
        for (int64_t start = 0; start < reader.lengthInSamples; start += kBlock) {
            reader.read(&buffer, 0, kBlock, start, true, true);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
        samples += reader.lengthInSamples;
    }
    state.SetItemsProcessed(samples);
}

// Reads of one mix block at 100 places spread over the file, each a seek:
// a compressed file is decoded from before each place (its decoder's
// preroll) and the samples up to it dropped, so that a read starts at its
// exact sample. Items are seeks.
void BM_AudioFFmpegReaderSeek(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("no fixture");
        return;
    }
    constexpr int kSeeks = 100;
    Audio::AudioBuffer<float> buffer(2, 1024);
    Audio::AudioFFmpegReader reader(f.file(state.range(0)).c_str());
    if (!reader.valid()) {
        state.SkipWithError("the reader failed");
        return;
    }
    for (auto _ : state) {
        for (int k = 0; k < kSeeks; ++k) {
            // Forwards and back by turns, never where the last read ended.
            const int64_t start = (static_cast<int64_t>(k) * 7919 * 4099) % (kSamples - 1024);
            reader.read(&buffer, 0, 1024, start, true, true);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
    }
    state.SetItemsProcessed(state.iterations() * kSeeks);
}

BENCHMARK(BM_FFmpegToolDecode)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AudioFFmpegReaderDecode)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FFmpegToolDecode)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AudioFFmpegReaderDecode)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AudioFFmpegReaderSeek)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_AudioFFmpegReaderSeek)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
