#pragma once

#include <string>
#include <vector>

#include "audio/AudioSource.h"
#include "audio/CriticalSection.h"

namespace Orvane {
namespace Audio {

// Sums its inputs (the track transports) into one block; the sum is neither
// limited nor normalised. Owns every input it holds.
class MixerAudioSource : public AudioSource {
public:
    MixerAudioSource() = default;
    ~MixerAudioSource() override;
    MixerAudioSource(const MixerAudioSource&) = delete;
    MixerAudioSource& operator=(const MixerAudioSource&) = delete;

    void addInputSource(AudioSource* input, bool deleteWhenRemoved);
    void removeInputSource(AudioSource* input);
    void removeAllInputs();
    bool containsTrack(const std::string& name) const;

    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(const AudioSourceChannelInfo& info) override;

private:
    std::vector<AudioSource*> inputs;
    std::vector<std::string> trackNames;
    CriticalSection lock;
    AudioBuffer<float> tempBuffer;
    double currentSampleRate = 0;
    int bufferSizeExpected = 0;
};

} // namespace Audio
} // namespace Orvane
