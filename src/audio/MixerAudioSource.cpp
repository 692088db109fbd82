/*
 * Mixes by letting the first input render straight into the destination and adding each further
 * one through a scratch buffer. One lock guards the input list and the playback settings, which
 * rendering shares with the calls that add and remove inputs. Inputs are taken off the list before
 * they are released and deleted.
 */
#include "audio/MixerAudioSource.h"

#include <algorithm>

#include "audio/ScopedLock.h"

namespace Orvane {
namespace Audio {

using ScopedLock = GenericScopedLock<CriticalSection>;

MixerAudioSource::~MixerAudioSource() {
    removeAllInputs();
}

void MixerAudioSource::addInputSource(AudioSource* input, bool) {
    if (input == nullptr) {
        return;
    }
    double rate;
    int block;
    {
        ScopedLock sl(lock);
        rate = currentSampleRate;
        block = bufferSizeExpected;
    }
    // A rate of 0 means the mixer is not prepared; a later prepareToPlay() then prepares this
    // input with the rest. The call is made outside the lock so that slow preparation does not
    // hold up rendering.
    if (rate > 0) {
        input->prepareToPlay(block, rate);
    }
    ScopedLock sl(lock);
    inputs.push_back(input);
}

void MixerAudioSource::removeInputSource(AudioSource* input) {
    if (input == nullptr) {
        return;
    }
    bool owned = false;
    {
        // Once erased under the lock, the input is out of reach of getNextAudioBlock() and can be
        // released and deleted without holding it.
        ScopedLock sl(lock);
        auto it = std::find(inputs.begin(), inputs.end(), input);
        if (it != inputs.end()) {
            inputs.erase(it);
            owned = true;
        }
    }
    input->releaseResources();
    // An input that was not in the list is released but not deleted, since the mixer does not own
    // it.
    if (owned) {
        delete input;
    }
}

void MixerAudioSource::removeAllInputs() {
    std::vector<AudioSource*> removed;
    {
        ScopedLock sl(lock);
        // Swapping empties the list in one short step and leaves the slow teardown for after the
        // lock.
        removed.swap(inputs);
    }
    for (AudioSource* input : removed) {
        input->releaseResources();
        delete input;
    }
}

bool MixerAudioSource::containsTrack(const std::string& name) const {
    ScopedLock sl(lock);
    return std::find(trackNames.begin(), trackNames.end(), name) != trackNames.end();
}

void MixerAudioSource::prepareToPlay(int samplesPerBlockExpected, double sampleRate) {
    tempBuffer.setSize(2, samplesPerBlockExpected);
    ScopedLock sl(lock);
    currentSampleRate = sampleRate;
    bufferSizeExpected = samplesPerBlockExpected;
    for (AudioSource* input : inputs) {
        input->prepareToPlay(samplesPerBlockExpected, sampleRate);
    }
}

void MixerAudioSource::releaseResources() {
    ScopedLock sl(lock);
    for (AudioSource* input : inputs) {
        input->releaseResources();
    }
    tempBuffer.setSize(2, 0);
    currentSampleRate = 0;
    bufferSizeExpected = 0;
}

void MixerAudioSource::getNextAudioBlock(const AudioSourceChannelInfo& info) {
    ScopedLock sl(lock);
    if (inputs.empty()) {
        info.clearActiveBufferRegion();
        return;
    }
    inputs[0]->getNextAudioBlock(info);
    if (inputs.size() == 1) {
        return;
    }
    const int channels = info.buffer->getNumChannels();
    // Keeps the allocation when the size is unchanged.
    tempBuffer.setSize(std::max(1, channels), info.buffer->getNumSamples(), false, false, true);
    // Further inputs render from offset 0 of the scratch buffer, and addFrom() moves the result to
    // startSample in the destination.
    AudioSourceChannelInfo temp(&tempBuffer, 0, info.numSamples);
    for (size_t i = 1; i < inputs.size(); ++i) {
        inputs[i]->getNextAudioBlock(temp);
        for (int ch = 0; ch < channels; ++ch) {
            info.buffer->addFrom(ch, info.startSample, tempBuffer, ch, 0, info.numSamples);
        }
    }
}

} // namespace Audio
} // namespace Orvane
