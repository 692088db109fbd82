/*
 * Wraps a positionable source in a pull chain of optional read-ahead, optional resampling and a
 * speed and pitch stage, and plays it block by block with gain ramps. Callers work in track
 * seconds or output-rate samples, which are scaled by the speed and by the ratio of the two sample
 * rates on the way to the source and back. setSource builds a new chain aside and swaps it in
 * under callbackLock, which getNextAudioBlock holds while it pulls. A swap leaves the transport
 * not playing, so start has to follow setSource. The source stays the caller's; the stages around
 * it are deleted here.
 */
#include "audio/AudioTransportSource.h"

#include <algorithm>
#include <cmath>

#include "audio/BufferingAudioSource.h"
#include "audio/PlaybackFactors.h"
#include "audio/ResamplingAudioSource.h"
#include "audio/ScopedLock.h"
#include "audio/SonicAudioSource.h"

namespace Orvane {
namespace Audio {

using ScopedLock = GenericScopedLock<CriticalSection>;

namespace {
constexpr int kFadeLength = 256;

// Fades every channel from 1 to 0 over the first samples and clears the rest.
void fadeOutRegion(const AudioSourceChannelInfo& info) {
    // A block of 1024 samples fades over 256 and has the other 768 cleared; a block of 100 fades
    // over its whole length and has nothing to clear.
    const int fade = std::min(kFadeLength, info.numSamples);
    for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch) {
        info.buffer->applyGainRamp(ch, info.startSample, fade, 1.0f, 0.0f);
    }
    if (info.numSamples > kFadeLength) {
        info.buffer->clear(info.startSample + kFadeLength, info.numSamples - kFadeLength);
    }
}
} // namespace

AudioTransportSource::~AudioTransportSource() {
    setSource(nullptr);
    releaseResources();
}

void AudioTransportSource::setSource(PositionableAudioSource* newSource, int readAhead, TimeSliceThread* thread,
                                     double sourceRate, int maxNumChannels) {
    // Setting the same source again first takes the old chain down. Otherwise deleting the old
    // read-ahead stage below would release the source after the new chain had prepared it.
    if (source == newSource) {
        if (source == nullptr) {
            return;
        }
        setSource(nullptr, 0, nullptr, 0, 2);
    }
    readAheadSize = readAhead;
    sourceSampleRate = sourceRate;

    ResamplingAudioSource* newResampler = nullptr;
    BufferingAudioSource* newBuffering = nullptr;
    PositionableAudioSource* newPositionable = nullptr;
    SonicAudioSource* newSonic = nullptr;
    AudioSource* newMaster = nullptr;

    ResamplingAudioSource* oldResampler = resamplerSource;
    BufferingAudioSource* oldBuffering = bufferingSource;
    SonicAudioSource* oldSonic = sonicSource;
    AudioSource* oldMaster = masterSource;

    if (newSource != nullptr) {
        newPositionable = newSource;
        if (readAhead > 0 && thread != nullptr) {
            newBuffering = new BufferingAudioSource(newSource, *thread, false, readAhead, maxNumChannels, true);
            newPositionable = newBuffering;
        }
        newPositionable->setNextReadPosition(0);
        AudioSource* previous = newPositionable;
        // A source rate of 0 means no rate correction: the speed stage then pulls straight from
        // the read-ahead stage or the source.
        if (sourceRate > 0) {
            newResampler = new ResamplingAudioSource(newPositionable, false, maxNumChannels);
            previous = newResampler;
        }
        newSonic = new SonicAudioSource(previous, false, maxNumChannels);
        newSonic->setSpeed(speed);
        newSonic->setPitch(pitch);
        newMaster = newSonic;
        // Prepared before the lock is taken: the read-ahead stage is built with prefill on, and
        // its prepare can wait up to two seconds for data, which must not hold up a block being
        // pulled from the old chain.
        if (isPrepared) {
            if (newResampler != nullptr && sourceSampleRate > 0 && sampleRate > 0) {
                newResampler->setResamplingRatio(sourceSampleRate / sampleRate);
            }
            newMaster->prepareToPlay(blockSize, sampleRate);
        }
    }
    {
        // The pointers change together, so a block sees either the whole old chain or the whole
        // new one.
        ScopedLock sl(callbackLock);
        source = newSource;
        resamplerSource = newResampler;
        bufferingSource = newBuffering;
        positionableSource = newPositionable;
        sonicSource = newSonic;
        masterSource = newMaster;
        inputStreamEOF = false;
        playing = false;
    }
    // After the swap no new block can reach the old stages, so they can be released and deleted.
    // They go from the outermost inwards, as each pulls from the next.
    if (oldMaster != nullptr) {
        oldMaster->releaseResources();
    }
    delete oldSonic;
    delete oldResampler;
    delete oldBuffering;
}

void AudioTransportSource::start() {
    if (!playing.load() && masterSource != nullptr) {
        ScopedLock sl(callbackLock);
        playing = true;
        stopped = false;
        inputStreamEOF = false;
    }
}

void AudioTransportSource::stop() {
    stopped = true;
    if (playing.load()) {
        playing = false;
    }
}

// Without this call a ramp starts from the gain at the end of the previous block, which is also
// recorded for silent blocks.
void AudioTransportSource::setRampStartGain(float startGain) {
    ScopedLock sl(callbackLock);
    lastGain = startGain;
}

// Ignored while there is no source. The last accepted speed outlives a change of source, as
// setSource hands it to the new speed stage.
void AudioTransportSource::setSpeed(float newSpeed) {
    ScopedLock sl(callbackLock);
    // Held as the speed stage holds it, so that positions convert at the
    // speed that plays.
    if (sonicSource != nullptr && std::isfinite(newSpeed) && newSpeed > 0.0f) {
        speed = static_cast<float>(clampedPlaybackFactor(newSpeed));
        sonicSource->setSpeed(speed);
    }
}

void AudioTransportSource::setPitch(float newPitch) {
    ScopedLock sl(callbackLock);
    if (sonicSource != nullptr && std::isfinite(newPitch) && newPitch > 0.0f) {
        pitch = static_cast<float>(clampedPlaybackFactor(newPitch));
        sonicSource->setPitch(pitch);
    }
}

// Track seconds pass faster through the source at higher speed: 2 s at speed 1.5 and 44100 Hz is
// sample 132300, which setNextReadPosition turns into 66150 for a 22050 Hz source.
void AudioTransportSource::setPosition(double seconds) {
    if (sampleRate > 0) {
        setNextReadPosition(static_cast<int64_t>(seconds * speed * sampleRate));
    }
}

double AudioTransportSource::getCurrentPosition() const {
    return sampleRate > 0 ? static_cast<double>(getNextReadPosition()) / sampleRate / speed : 0.0;
}

// The length as heard: 441000 output-rate samples at 44100 Hz last 10 s at speed 1 and 5 s at
// speed 2.
double AudioTransportSource::getLengthInSeconds() const {
    return sampleRate > 0 ? static_cast<double>(getTotalLength()) / sampleRate / speed : 0.0;
}

// Output samples per source sample, such as 2 for a 22050 Hz source played at 44100 Hz; 1 when no
// source rate was given.
double AudioTransportSource::sourceToOutputFactor() const {
    return (sampleRate > 0 && sourceSampleRate > 0) ? sampleRate / sourceSampleRate : 1.0;
}

void AudioTransportSource::setNextReadPosition(int64_t newPosition) {
    if (positionableSource == nullptr) {
        return;
    }
    if (sampleRate > 0 && sourceSampleRate > 0) {
        newPosition = static_cast<int64_t>(static_cast<double>(newPosition) * sourceSampleRate / sampleRate);
    }
    positionableSource->setNextReadPosition(newPosition);
    // The later stages may still hold samples from before the jump, which would sound ahead of the
    // new position if they were not flushed.
    if (resamplerSource != nullptr) {
        resamplerSource->flushBuffers();
    }
    if (sonicSource != nullptr) {
        sonicSource->flushBuffers();
    }
    inputStreamEOF = false;
}

int64_t AudioTransportSource::getNextReadPosition() const {
    if (positionableSource == nullptr) {
        return 0;
    }
    return static_cast<int64_t>(static_cast<double>(positionableSource->getNextReadPosition()) * sourceToOutputFactor());
}

int64_t AudioTransportSource::getTotalLength() const {
    ScopedLock sl(callbackLock);
    if (positionableSource == nullptr) {
        return 0;
    }
    return static_cast<int64_t>(static_cast<double>(positionableSource->getTotalLength()) * sourceToOutputFactor());
}

bool AudioTransportSource::isLooping() const {
    ScopedLock sl(callbackLock);
    return positionableSource != nullptr && positionableSource->isLooping();
}

// The rate and block size are kept even without a source, so that a later setSource can prepare
// its chain itself.
void AudioTransportSource::prepareToPlay(int samplesPerBlockExpected, double newSampleRate) {
    ScopedLock sl(callbackLock);
    sampleRate = newSampleRate;
    blockSize = samplesPerBlockExpected;
    if (masterSource != nullptr) {
        if (resamplerSource != nullptr && sourceSampleRate > 0) {
            // Source samples used per output sample, the inverse of sourceToOutputFactor: 22050 Hz
            // into 44100 Hz gives 0.5.
            resamplerSource->setResamplingRatio(sourceSampleRate / sampleRate);
        }
        masterSource->prepareToPlay(samplesPerBlockExpected, newSampleRate);
    }
    inputStreamEOF = false;
    isPrepared = true;
}

void AudioTransportSource::releaseResources() {
    ScopedLock sl(callbackLock);
    if (masterSource != nullptr) {
        masterSource->releaseResources();
    }
    isPrepared = false;
}

void AudioTransportSource::getNextAudioBlock(const AudioSourceChannelInfo& info) {
    ScopedLock sl(callbackLock);
    if (masterSource == nullptr || stopped.load()) {
        info.clearActiveBufferRegion();
        stopped = true;
    } else {
        masterSource->getNextAudioBlock(info);
        if (!playing.load()) {
            // A chain was swapped while running: fade the last block out.
            fadeOutRegion(info);
        }
        // The end is noticed only past the length plus one: with 1000 samples, position 1001 plays
        // on and 1002 ends the stream. The check follows the fade, so reaching the end does not
        // itself fade this block.
        if (positionableSource->getNextReadPosition() > positionableSource->getTotalLength() + 1 &&
            !positionableSource->isLooping()) {
            playing = false;
            inputStreamEOF = true;
        }
        // Takes effect from the next pull, so the block in hand is still heard before silence
        // starts.
        stopped = !playing.load();
        // Read once, so that all channels ramp to the same gain even if setGain runs meanwhile.
        const float target = gain.load();
        for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch) {
            info.buffer->applyGainRamp(ch, info.startSample, info.numSamples, lastGain, target);
        }
    }
    lastGain = gain.load();
}

} // namespace Audio
} // namespace Orvane
