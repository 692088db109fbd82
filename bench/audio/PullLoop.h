#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "audio/AudioSource.h"

namespace Orvane {
namespace Bench {

// Pulls whole buffers from source for as long as the benchmark runs and
// reports samples per second and multiples of real time at rate.
inline void pullWhileRunning(benchmark::State& state, Audio::AudioSource& source,
                             Audio::AudioBuffer<float>& buffer, double rate) {
    int64_t samples = 0;
    for (auto _ : state) {
        source.getNextAudioBlock(Audio::AudioSourceChannelInfo(buffer));
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
        samples += buffer.getNumSamples();
    }
    state.SetItemsProcessed(samples);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
}

} // namespace Bench
} // namespace Orvane
