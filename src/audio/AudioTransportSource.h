#pragma once

#include <atomic>

#include "audio/AudioSource.h"
#include "audio/CriticalSection.h"
#include "audio/TimeSliceThread.h"

namespace Orvane {
namespace Audio {

class BufferingAudioSource;
class ResamplingAudioSource;
class SonicAudioSource;

// Last stage of a track: builds read-ahead, resampler and speed stage around
// a positionable source, starts and stops it and ramps its gain per block.
// Positions are output-rate samples and track seconds.
class AudioTransportSource : public PositionableAudioSource {
public:
    AudioTransportSource() = default;
    ~AudioTransportSource() override;
    AudioTransportSource(const AudioTransportSource&) = delete;
    AudioTransportSource& operator=(const AudioTransportSource&) = delete;

    void setSource(PositionableAudioSource* newSource, int readAheadSize = 0, TimeSliceThread* readAheadThread = nullptr,
                   double sourceSampleRateToCorrectFor = 0.0, int maxNumChannels = 2);

    void start();
    void stop();
    bool isPlaying() const noexcept { return playing.load(); }
    bool hasStreamFinished() const noexcept { return inputStreamEOF; }

    void setGain(float newGain) noexcept { gain = newGain; }
    float getGain() const noexcept { return gain; }
    // The gain the next block's ramp starts from (a track that starts or
    // jumps mid-fade must not ramp from a stale gain).
    void setRampStartGain(float startGain);
    // Held to 1/16 to 16 (PlaybackFactors.h); values that are not positive
    // finite numbers are ignored.
    void setSpeed(float newSpeed);
    void setPitch(float newPitch);
    float getSpeed() const noexcept { return speed; }
    float getPitch() const noexcept { return pitch; }

    void setPosition(double seconds);
    double getCurrentPosition() const;
    double getLengthInSeconds() const;

    void setNextReadPosition(int64_t newPosition) override;
    int64_t getNextReadPosition() const override;
    int64_t getTotalLength() const override;
    bool isLooping() const override;

    // The stage positions go to (read-ahead, or the source itself).
    PositionableAudioSource* getPositionableSource() const noexcept { return positionableSource; }

    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(const AudioSourceChannelInfo& info) override;

private:
    double sourceToOutputFactor() const;

    PositionableAudioSource* source = nullptr;
    ResamplingAudioSource* resamplerSource = nullptr;
    BufferingAudioSource* bufferingSource = nullptr;
    PositionableAudioSource* positionableSource = nullptr;
    AudioSource* masterSource = nullptr;
    SonicAudioSource* sonicSource = nullptr;
    CriticalSection callbackLock;
    std::atomic<float> gain{1.0f};
    float lastGain = 1.0f;
    std::atomic<bool> playing{false};
    std::atomic<bool> stopped{true};
    double sampleRate = 44100.0;
    double sourceSampleRate = 0.0;
    int blockSize = 128;
    int readAheadSize = 0;
    bool isPrepared = false;
    std::atomic<bool> inputStreamEOF{false};
    float speed = 1.0f;
    float pitch = 1.0f;
};

} // namespace Audio
} // namespace Orvane
