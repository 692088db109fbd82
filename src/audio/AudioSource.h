#pragma once

#include <cstdint>

#include "audio/AudioBuffer.h"

namespace Orvane {
namespace Audio {

// The region of a buffer that one pull fills.
struct AudioSourceChannelInfo {
    AudioSourceChannelInfo() noexcept = default;
    AudioSourceChannelInfo(AudioBuffer<float>* bufferToUse, int startSampleOffset, int numSamplesToUse) noexcept
        : buffer(bufferToUse), startSample(startSampleOffset), numSamples(numSamplesToUse) {}
    explicit AudioSourceChannelInfo(AudioBuffer<float>& bufferToUse) noexcept
        : buffer(&bufferToUse), startSample(0), numSamples(bufferToUse.getNumSamples()) {}

    void clearActiveBufferRegion() const {
        if (buffer != nullptr) {
            buffer->clear(startSample, numSamples);
        }
    }

    AudioBuffer<float>* buffer = nullptr;
    int startSample = 0;
    int numSamples = 0;
};

// A stage of the audio graph: asked for a block, it asks the stage before it
// and fills the region with float samples (silence where it has nothing).
class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual void prepareToPlay(int samplesPerBlockExpected, double sampleRate) = 0;
    virtual void releaseResources() = 0;
    virtual void getNextAudioBlock(const AudioSourceChannelInfo& bufferToFill) = 0;

protected:
    AudioSource() = default;
};

// A source with a read position; positions and lengths are in samples at the
// source's own rate.
class PositionableAudioSource : public AudioSource {
public:
    virtual void setNextReadPosition(int64_t newPosition) = 0;
    virtual int64_t getNextReadPosition() const = 0;
    virtual int64_t getTotalLength() const = 0;
    virtual bool isLooping() const = 0;
    virtual void setLooping(bool) {}

protected:
    PositionableAudioSource() = default;
};

} // namespace Audio
} // namespace Orvane
