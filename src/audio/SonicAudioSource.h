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
// even at speed 1 and pitch 1. Speed and pitch are held to 1/16 to 16
// (PlaybackFactors.h); values that are not positive finite numbers are
// ignored. Where the two lie more than 16 times apart the speed is kept and
// the pitch gives way (playedPitch).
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
    // Stores held factors and hands them on once prepared.
    void changeFactors(float newSpeed, float newPitch);
    // The pitch played: the pitch within 1/16 to 16 times the speed, so
    // that the stream's tempo (speed / played pitch) stays within
    // kMaxTempo of 1.
    float playedPitch() const;
    static constexpr float kMaxTempo = 16.0f;
    // A new, empty stream at the rate, the factors handed to it.
    void remakeStream(int rate);
    // Prepares the pitch resampler at the stage's block and rate, or
    // flushes it when it was.
    void preparePitchResampler();

    AudioSource* input;
    bool deleteInputWhenDeleted;
    int numChannels;
    float speed = 1.0f;
    float pitch = 1.0f;
    CriticalSection callbackLock;
    bool isPrepared = false;
    sonicStream stream = nullptr;
    TempoStage tempoStage{*this};
    ResamplingAudioSource pitchResampler;
    // The pitch resampler is prepared (its ring made) once a pitch plays.
    bool pitchPrepared = false;
    int preparedBlock = 0;
    double preparedRate = 0;
};

} // namespace Audio
} // namespace Orvane
