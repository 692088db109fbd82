#pragma once

#include <vector>

#include <sonic.h>

#include "audio/AudioSource.h"
#include "audio/CriticalSection.h"
#include "audio/ResamplingAudioSource.h"

namespace Orvane {
namespace Audio {

// Changes tempo (speed) and pitch. A sonic stream changes the tempo by
// speed / pitch; at a pitch other than 1 the stream's output is then played
// back pitch times faster through a resampler, which restores the tempo and
// moves the pitch. Sonic's own pitch step is not used: Debian's libsonic
// 0.2.0 resamples two-channel streams wrongly (a 440 Hz stereo tone stays at
// 440 Hz at pitch 2), while its tempo change works for any channel count and
// keeps both channels on the same pitch periods. Samples pass as 16-bit values
// even at speed 1 and pitch 1.
class SonicAudioSource : public AudioSource {
public:
    SonicAudioSource(AudioSource* input, bool deleteInputWhenDeleted, int numChannels);
    ~SonicAudioSource() override;
    SonicAudioSource(const SonicAudioSource&) = delete;
    SonicAudioSource& operator=(const SonicAudioSource&) = delete;

    void setSpeed(float newSpeed);
    void setPitch(float newPitch);
    float getSpeed() const noexcept { return speed; }
    float getPitch() const noexcept { return pitch; }
    void flushBuffers();

    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(const AudioSourceChannelInfo& info) override;

private:
    // The tempo-changed stream as the pitch resampler's input.
    class TempoStage : public AudioSource {
    public:
        explicit TempoStage(SonicAudioSource& owner) : owner(owner) {}
        void prepareToPlay(int, double) override {}
        void releaseResources() override {}
        void getNextAudioBlock(const AudioSourceChannelInfo& info) override { owner.readTempoChanged(info); }

    private:
        SonicAudioSource& owner;
    };

    // Fills the region from the stream, feeding it input blocks as needed.
    void readTempoChanged(const AudioSourceChannelInfo& info);
    void applyFactors();

    AudioSource* input;
    bool deleteInputWhenDeleted;
    int numChannels;
    float speed = 1.0f;
    float pitch = 1.0f;
    AudioBuffer<float> tempBuffer;
    CriticalSection callbackLock;
    bool isPrepared = false;
    sonicStream stream = nullptr;
    std::vector<short> scratch;
    TempoStage tempoStage{*this};
    ResamplingAudioSource pitchResampler;
};

} // namespace Audio
} // namespace Orvane
