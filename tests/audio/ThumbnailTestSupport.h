#pragma once

// Independent references for waveform thumbnails: a WAV parser of the test's
// own, the level pairs computed by brute force from the parsed samples, and
// waiting for the background builder.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioThumbnail.h"
#include "audio/AudioThumbnailCache.h"
#include "support/media/ScopedTempDir.h"

namespace Orvane {
namespace Test {

using LevelPair = std::array<int8_t, 2>;

// Polls until the condition holds or 10 s pass; the condition's last value.
inline bool waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Interleaved 16-bit samples of a canonical PCM WAV: the "data" chunk found
// by walking the chunks; empty when the file is not one.
struct ParsedWav {
    int channels = 0;
    int sampleRate = 0;
    std::vector<int16_t> samples;
};

inline ParsedWav parseWav(const std::string& path) {
    const std::string bytes = readFileBytes(path);
    ParsedWav wav;
    auto le = [&bytes](size_t at, int count) {
        uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i) {
            value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
        }
        return value;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        return wav;
    }
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = le(at + 4, 4);
        if (bytes.compare(at, 4, "fmt ") == 0) {
            wav.channels = static_cast<int>(le(at + 10, 2));
            wav.sampleRate = static_cast<int>(le(at + 12, 4));
        } else if (bytes.compare(at, 4, "data") == 0) {
            const size_t count = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            wav.samples.resize(count);
            std::memcpy(wav.samples.data(), bytes.data() + at + 8, count * 2);
            break;
        }
        at += 8 + size;
    }
    return wav;
}

// value × 127 rounded half to even, then widened so that min < max.
inline LevelPair quantisedPair(float lowest, float highest) {
    int low = static_cast<int>(std::nearbyint(lowest * 127.0f));
    int high = static_cast<int>(std::nearbyint(highest * 127.0f));
    if (low == high) {
        high == 127 ? --low : ++high;
    }
    return {static_cast<int8_t>(low), static_cast<int8_t>(high)};
}

// The expected entries of one channel: one pair per full run of N samples,
// then (0, 0) for a trailing partial run and the spare entry.
inline std::vector<LevelPair> bruteForceEntries(const ParsedWav& wav, int channel, int samplesPerEntry) {
    const size_t frames = wav.samples.size() / static_cast<size_t>(wav.channels);
    std::vector<LevelPair> entries(1 + frames / static_cast<size_t>(samplesPerEntry), LevelPair{0, 0});
    for (size_t entry = 0; (entry + 1) * static_cast<size_t>(samplesPerEntry) <= frames; ++entry) {
        float lowest = 2.0f;
        float highest = -2.0f;
        for (int k = 0; k < samplesPerEntry; ++k) {
            const size_t frame = entry * static_cast<size_t>(samplesPerEntry) + static_cast<size_t>(k);
            const float value =
                static_cast<float>(wav.samples[frame * static_cast<size_t>(wav.channels) + channel]) / 32768.0f;
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        entries[entry] = quantisedPair(lowest, highest);
    }
    return entries;
}

// The entries of one channel as the thumbnail holds them.
inline std::vector<LevelPair> thumbnailEntries(const Audio::AudioThumbnail& thumbnail, int channel) {
    std::vector<LevelPair> entries;
    const auto& channels = thumbnail.getThumbData();
    if (channel < static_cast<int>(channels.size())) {
        const Audio::ThumbData& data = *channels[static_cast<size_t>(channel)];
        for (int i = 0; i < data.getSize(); ++i) {
            entries.push_back({data.getData(i).minValue, data.getData(i).maxValue});
        }
    }
    return entries;
}

// True once the cache holds a map of the hash (loaded into a scratch
// thumbnail, so the real ones are not touched).
inline bool cacheHolds(Audio::AudioThumbnailCache& cache, int64_t hash) {
    Audio::AudioThumbnail probe(1, cache);
    return cache.loadThumb(probe, hash);
}

// Counts the change calls of a thumbnail.
class CountingListener : public Audio::ChangeListener {
public:
    void changeListenerCallback(Audio::AudioThumbnail*) override { ++calls; }
    std::atomic<int> calls{0};
};

} // namespace Test
} // namespace Orvane
