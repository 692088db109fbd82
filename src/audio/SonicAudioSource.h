#pragma once

#include <vector>

#include <sonic.h>

#include "audio/AudioSource.h"
#include "audio/CriticalSection.h"

namespace Orvane {
namespace Audio {

// Changes tempo (speed) and pitch through a sonic stream; samples pass as
// 16-bit values even at speed 1 and pitch 1.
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
};

} // namespace Audio
} // namespace Orvane
