// The rate converter alone: stereo 1024-sample pulls from a looping
// in-memory source, in multiples of real time at the output rate.
//
//   BM_Resample/0: 48 kHz to 44.1 kHz, the preview's conversion of 48 kHz
//   files (the input low-passed, then interpolated).
//   BM_Resample/1: 44.1 kHz to 48 kHz (interpolated, then low-passed).
//
// Run on one core: taskset -c 2 orvane_audio_bench --benchmark_filter=Resample

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "PullLoop.h"
#include "audio/ResamplingAudioSource.h"
#include "support/media/TestAudio.h"

using namespace Orvane;

namespace {

constexpr int kResampleBlock = 1024;

// One second of index-coded stereo at 48 kHz, looping.
class LoopingMemorySource : public Audio::AudioSource {
public:
    LoopingMemorySource() {
        for (int ch = 0; ch < 2; ++ch) {
            samples[ch].resize(kLength);
            for (int i = 0; i < kLength; ++i) {
                samples[ch][static_cast<size_t>(i)] = Test::indexSampleFloat(i, ch);
            }
        }
    }
    void prepareToPlay(int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock(const Audio::AudioSourceChannelInfo& info) override {
        for (int done = 0; done < info.numSamples;) {
            const int run = std::min(info.numSamples - done, kLength - position);
            for (int ch = 0; ch < 2; ++ch) {
                std::copy_n(samples[ch].data() + position, run,
                            info.buffer->getWritePointer(ch, info.startSample + done));
            }
            done += run;
            position = (position + run) % kLength;
        }
    }

private:
    static constexpr int kLength = 48000;
    std::vector<float> samples[2];
    int position = 0;
};

void BM_Resample(benchmark::State& state) {
    const bool down = state.range(0) == 0;
    const double outRate = down ? 44100.0 : 48000.0;
    LoopingMemorySource source;
    Audio::ResamplingAudioSource resampler(&source, false, 2);
    resampler.setResamplingRatio(down ? 48000.0 / 44100.0 : 44100.0 / 48000.0);
    resampler.prepareToPlay(kResampleBlock, outRate);
    Audio::AudioBuffer<float> buffer(2, kResampleBlock);
    Bench::pullWhileRunning(state, resampler, buffer, outRate);
}

BENCHMARK(BM_Resample)->Arg(0)->Arg(1)->MinTime(0.5);

} // namespace
