#include "audio/SonicAudioSource.h"

#include <algorithm>

#include "audio/ScopedLock.h"
#include "audio/SonicChannels.h"

namespace Orvane {
namespace Audio {

using ScopedLock = GenericScopedLock<CriticalSection>;

namespace {
constexpr int kInputBlock = 1024;
} // namespace

SonicAudioSource::SonicAudioSource(AudioSource* in, bool deleteInput, int channels)
    : input(in), deleteInputWhenDeleted(deleteInput), numChannels(std::min(2, std::max(1, channels))),
      pitchResampler(&tempoStage, false, numChannels) {}

SonicAudioSource::~SonicAudioSource() {
    if (stream != nullptr) {
        sonicDestroyStream(stream);
    }
    if (deleteInputWhenDeleted) {
        delete input;
    }
}

void SonicAudioSource::applyFactors() {
    // At pitch 1 the quotient is the speed itself, so speed-only output is
    // the stream's alone.
    sonicSetSpeed(stream, speed / pitch);
    pitchResampler.setResamplingRatio(pitch);
}

void SonicAudioSource::setSpeed(float newSpeed) {
    ScopedLock sl(callbackLock);
    if (!isPrepared) {
        speed = newSpeed;
    } else if (newSpeed != speed) {
        speed = newSpeed;
        applyFactors();
    }
}

void SonicAudioSource::setPitch(float newPitch) {
    ScopedLock sl(callbackLock);
    if (!isPrepared) {
        pitch = newPitch;
    } else if (newPitch != pitch) {
        if (pitch == 1.0f) {
            // The resampler sat idle: samples it kept from an earlier pitch
            // change are stale now.
            pitchResampler.flushBuffers();
        }
        pitch = newPitch;
        applyFactors();
    }
}

void SonicAudioSource::flushBuffers() {
    ScopedLock sl(callbackLock);
    if (stream == nullptr) {
        return;
    }
    sonicFlushStream(stream);
    float* discard[2] = {tempBuffer.getWritePointer(0), tempBuffer.getWritePointer(numChannels - 1)};
    while (sonicSamplesAvailable(stream) > 0) {
        if (sonicReadChannelsFromStream(stream, discard[0], discard[1], tempBuffer.getNumSamples(), scratch) <= 0) {
            break;
        }
    }
    pitchResampler.flushBuffers();
}

void SonicAudioSource::prepareToPlay(int block, double rate) {
    input->prepareToPlay(block, rate);
    ScopedLock sl(callbackLock);
    tempBuffer.setSize(numChannels, kInputBlock);
    scratch.assign(static_cast<size_t>(kInputBlock) * 2, 0);
    if (stream == nullptr) {
        stream = sonicCreateStream(static_cast<int>(rate), numChannels);
    } else if (sonicGetSampleRate(stream) != static_cast<int>(rate)) {
        sonicSetSampleRate(stream, static_cast<int>(rate));
    }
    applyFactors();
    pitchResampler.prepareToPlay(block, rate);
    isPrepared = true;
}

void SonicAudioSource::releaseResources() {
    input->releaseResources();
    ScopedLock sl(callbackLock);
    pitchResampler.releaseResources();
    if (stream != nullptr) {
        sonicDestroyStream(stream);
        stream = nullptr;
    }
    isPrepared = false;
}

void SonicAudioSource::getNextAudioBlock(const AudioSourceChannelInfo& info) {
    ScopedLock sl(callbackLock);
    if (stream == nullptr || info.numSamples <= 0) {
        info.clearActiveBufferRegion();
        return;
    }
    if (pitch == 1.0f) {
        readTempoChanged(info);
    } else {
        pitchResampler.getNextAudioBlock(info);
    }
}

void SonicAudioSource::readTempoChanged(const AudioSourceChannelInfo& info) {
    const int n = info.numSamples;
    const int channels = std::min(numChannels, info.buffer->getNumChannels());
    AudioSourceChannelInfo pull(&tempBuffer, 0, kInputBlock);
    while (sonicSamplesAvailable(stream) < n) {
        input->getNextAudioBlock(pull);
        const float* left = tempBuffer.getReadPointer(0);
        const float* right = tempBuffer.getReadPointer(numChannels - 1);
        if (numChannels == 1) {
            sonicWriteFloatToStream(stream, const_cast<float*>(left), kInputBlock);
        } else {
            sonicWriteChannelsToStream(stream, left, right, kInputBlock, scratch);
        }
    }
    float* left = info.buffer->getWritePointer(0, info.startSample);
    float* right = channels > 1 ? info.buffer->getWritePointer(1, info.startSample) : nullptr;
    int read = 0;
    if (numChannels == 1) {
        read = sonicReadFloatFromStream(stream, left, n);
    } else {
        read = sonicReadChannelsFromStream(stream, left, right, n, scratch);
    }
    if (read < n) {
        info.buffer->clear(info.startSample + std::max(0, read), n - std::max(0, read));
    }
}

} // namespace Audio
} // namespace Orvane
