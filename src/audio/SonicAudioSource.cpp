#include "audio/SonicAudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/PlaybackFactors.h"
#include "audio/ScopedLock.h"
#include "audio/SonicChannels.h"

namespace Orvane {
namespace Audio {

using ScopedLock = GenericScopedLock<CriticalSection>;

namespace {
constexpr int kInputBlock = 1024;
// Samples a stream keeps before its first output: two of its longest pitch
// periods (65 Hz) at the highest rate a stream is made for, with room to spare.
constexpr int64_t kStreamLatency = 16384;

// What one pull needs for a moment: the input block (per channel count)
// and sonic's 16-bit samples. Shared by every speed stage pulled on a
// thread, since a pull never runs into another speed stage, so that each
// track's chain holds no block of its own for them.
struct SonicPullScratch {
    AudioBuffer<float> input[2];
    std::vector<short> shorts;
};

SonicPullScratch& sonicPullScratch(int channels) {
    thread_local SonicPullScratch scratch;
    AudioBuffer<float>& block = scratch.input[channels - 1];
    if (block.getNumSamples() != kInputBlock) {
        block.setSize(channels, kInputBlock);
    }
    return scratch;
}

// A new factor within the range, or the current one for a value that is
// not a positive finite number.
float heldFactor(float value, float current) {
    if (!std::isfinite(value) || value <= 0.0f) {
        return current;
    }
    return static_cast<float>(clampedPlaybackFactor(value));
}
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

float SonicAudioSource::playedPitch() const {
    // Sonic changes tempo by whole pitch periods: far beyond 16 it skips
    // every period whole (silence) and far below 1/16 it stops stretching.
    // The speed is kept, since the timeline depends on it.
    return std::min(std::max(pitch, speed / kMaxTempo), speed * kMaxTempo);
}

void SonicAudioSource::applyFactors() {
    // At pitch 1 the quotient is the speed itself, so speed-only output is
    // the stream's alone.
    const float played = playedPitch();
    if (stream != nullptr) {
        sonicSetSpeed(stream, speed / played);
    }
    pitchResampler.setResamplingRatio(played);
}

void SonicAudioSource::remakeStream(int rate) {
    if (stream != nullptr) {
        sonicDestroyStream(stream);
    }
    // Null when sonic cannot allocate its buffers: the stage is then silent.
    stream = sonicCreateStream(rate, numChannels);
    applyFactors();
}

void SonicAudioSource::setSpeed(float newSpeed) {
    ScopedLock sl(callbackLock);
    changeFactors(heldFactor(newSpeed, speed), pitch);
}

void SonicAudioSource::setPitch(float newPitch) {
    ScopedLock sl(callbackLock);
    changeFactors(speed, heldFactor(newPitch, pitch));
}

void SonicAudioSource::changeFactors(float newSpeed, float newPitch) {
    if (!isPrepared) {
        speed = newSpeed;
        pitch = newPitch;
        return;
    }
    if (newSpeed == speed && newPitch == pitch) {
        return;
    }
    const bool idle = playedPitch() == 1.0f;
    speed = newSpeed;
    pitch = newPitch;
    applyFactors();
    if (idle && playedPitch() != 1.0f) {
        // The resampler sat idle: samples it kept from an earlier pitch
        // change are stale now, and it has no ring until a pitch is played.
        preparePitchResampler();
    }
}

void SonicAudioSource::preparePitchResampler() {
    if (pitchPrepared) {
        pitchResampler.flushBuffers();
        return;
    }
    pitchResampler.prepareToPlay(preparedBlock, preparedRate);
    pitchPrepared = true;
}

void SonicAudioSource::flushBuffers() {
    ScopedLock sl(callbackLock);
    if (stream == nullptr) {
        return;
    }
    if (sonicFlushStream(stream) == 0) {
        // It could not grow its buffers to flush: a new stream is as empty.
        remakeStream(sonicGetSampleRate(stream));
    } else {
        SonicPullScratch& scratch = sonicPullScratch(numChannels);
        AudioBuffer<float>& block = scratch.input[numChannels - 1];
        float* discard[2] = {block.getWritePointer(0), block.getWritePointer(numChannels - 1)};
        while (sonicSamplesAvailable(stream) > 0) {
            if (sonicReadChannelsFromStream(stream, discard[0], discard[1], block.getNumSamples(), scratch.shorts) <=
                0) {
                break;
            }
        }
    }
    if (pitchPrepared) {
        pitchResampler.flushBuffers();
    }
}

void SonicAudioSource::prepareToPlay(int block, double rate) {
    input->prepareToPlay(block, rate);
    ScopedLock sl(callbackLock);
    // A new rate needs new buffers, which sonicSetSampleRate would leave
    // missing when it cannot allocate them; a new stream tells.
    if (stream == nullptr || sonicGetSampleRate(stream) != static_cast<int>(rate)) {
        remakeStream(static_cast<int>(rate));
    } else {
        applyFactors();
    }
    preparedBlock = block;
    preparedRate = rate;
    // Its ring (a block) only for a track that plays a pitch.
    pitchPrepared = false;
    if (playedPitch() != 1.0f) {
        preparePitchResampler();
    } else {
        pitchResampler.releaseResources();
    }
    isPrepared = true;
}

void SonicAudioSource::releaseResources() {
    input->releaseResources();
    ScopedLock sl(callbackLock);
    pitchResampler.releaseResources();
    pitchPrepared = false;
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
    if (playedPitch() == 1.0f) {
        readTempoChanged(info);
    } else {
        pitchResampler.getNextAudioBlock(info);
    }
}

void SonicAudioSource::readTempoChanged(const AudioSourceChannelInfo& info) {
    const int n = info.numSamples;
    const int channels = std::min(numChannels, info.buffer->getNumChannels());
    SonicPullScratch& scratch = sonicPullScratch(numChannels);
    AudioBuffer<float>& block = scratch.input[numChannels - 1];
    AudioSourceChannelInfo pull(&block, 0, kInputBlock);
    // The stream takes about speed / pitch input samples per output sample;
    // twice what that asks for, and its latency, is as far as a block reads
    // even when the stream gives less.
    const double tempo = static_cast<double>(speed) / static_cast<double>(playedPitch());
    const int64_t wanted = static_cast<int64_t>(std::ceil(tempo * n)) + kStreamLatency;
    int64_t pulls = 2 * (wanted / kInputBlock + 1);
    bool fed = true;
    while (fed && sonicSamplesAvailable(stream) < n && pulls-- > 0) {
        input->getNextAudioBlock(pull);
        const float* left = block.getReadPointer(0);
        const float* right = block.getReadPointer(numChannels - 1);
        // 0 when the stream could not grow its buffers: what it holds is
        // read out and the rest of the block stays silent.
        if (numChannels == 1) {
            fed = sonicWriteFloatToStream(stream, const_cast<float*>(left), kInputBlock) != 0;
        } else {
            fed = sonicWriteChannelsToStream(stream, left, right, kInputBlock, scratch.shorts) != 0;
        }
    }
    float* left = info.buffer->getWritePointer(0, info.startSample);
    float* right = channels > 1 ? info.buffer->getWritePointer(1, info.startSample) : nullptr;
    int read = 0;
    if (numChannels == 1) {
        read = sonicReadFloatFromStream(stream, left, n);
    } else {
        read = sonicReadChannelsFromStream(stream, left, right, n, scratch.shorts);
    }
    read = std::min(n, std::max(0, read));
    if (read < n) {
        info.buffer->clear(info.startSample + read, n - read);
    }
}

} // namespace Audio
} // namespace Orvane
