#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/AudioPlayerSource.h"
#include "audio/AudioTrackManager.h"
#include "platform/AudioOutputBackend.h"

namespace Orvane {
namespace Test {

// The mixer as the playback unit's source, the way the edit audio manager
// presents it.
class TrackManagerPlayerSource : public Audio::AudioPlayerSource {
public:
    explicit TrackManagerPlayerSource(Audio::AudioTrackManager& manager) : mManager(manager) {}

    int outputSampleRate() override { return static_cast<int>(mManager.getSampleRate()); }
    int outputChannelCount() override { return mManager.getChannelCount(); }
    void start(int blockSize) override {
        mManager.prepareToPlay(blockSize, mManager.getSampleRate());
        mManager.start();
    }
    void stop() override { mManager.stop(); }
    std::vector<float*> getNextBlock(size_t samples) override {
        const int channels = outputChannelCount();
        Audio::AudioBuffer<float> buffer(channels, static_cast<int>(samples));
        buffer.clear();
        mManager.getNextAudioBlock(Audio::AudioSourceChannelInfo(buffer));
        std::vector<float*> result;
        for (int c = 0; c < channels; ++c) {
            auto* data = static_cast<float*>(std::malloc(samples * sizeof(float) + 1));
            std::memcpy(data, buffer.getReadPointer(c), samples * sizeof(float));
            result.push_back(data);
        }
        return result;
    }

private:
    Audio::AudioTrackManager& mManager;
};

// An output device without hardware: each set-up step answers the status the
// test chose, and the test runs the render callback itself.
class ScriptedOutputBackend : public Platform::AudioOutputBackend {
public:
    struct Statuses {
        int enable = 0;
        int format = 0;
        int initialize = 0;
    };
    ScriptedOutputBackend() = default;
    explicit ScriptedOutputBackend(Statuses statuses) : mStatuses(statuses) {}

    int enableOutput() override { return mStatuses.enable; }
    int setFormat(int sampleRate, int channels) override {
        formatRate = sampleRate;
        formatChannels = channels;
        return mStatuses.format;
    }
    int setRenderCallback(RenderCallback callback, void* context) override {
        mCallback = callback;
        mContext = context;
        return 0;
    }
    int initialize() override { return mStatuses.initialize; }
    int start() override {
        ++starts;
        running = true;
        return 0;
    }
    int stop() override {
        ++stops;
        running = false;
        return 0;
    }
    int uninitialize() override { return 0; }

    // One device request of n frames; the samples the player wrote (all
    // 0x7777 where it wrote nothing).
    std::vector<int16_t> render(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * static_cast<size_t>(formatChannels), 0x7777);
        lastStatus = mCallback(mContext, out.data(), frames);
        return out;
    }

    int formatRate = 0;
    int formatChannels = 0;
    int starts = 0;
    int stops = 0;
    bool running = false;
    int lastStatus = -12345;

private:
    Statuses mStatuses;
    RenderCallback mCallback = nullptr;
    void* mContext = nullptr;
};

} // namespace Test
} // namespace Orvane
