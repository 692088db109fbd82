#include "audio/BufferingAudioSource.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "audio/FloatVectorOperations.h"
#include "audio/ScopedLock.h"

namespace Orvane {
namespace Audio {

using ScopedLock = GenericScopedLock<CriticalSection>;

namespace {
// A prepare never hangs on a thread that does not deliver.
constexpr int kMaxPrefillWaitMs = 2000;
constexpr int kChunk = 2048;
constexpr int kTolerance = 512;
// How often a full ring is looked at without a wake-up (a looping change).
constexpr int kIdleCheckMs = 100;
} // namespace

BufferingAudioSource::BufferingAudioSource(PositionableAudioSource* s, TimeSliceThread& thread, bool deleteWhenDone,
                                           int samplesToBuffer, int channels, bool prefill)
    : source(s), backgroundThread(thread), deleteSource(deleteWhenDone),
      numberOfSamplesToBuffer(std::max(1024, samplesToBuffer)), numberOfChannels(channels), prefillBuffer(prefill) {}

BufferingAudioSource::~BufferingAudioSource() {
    releaseResources();
    if (deleteSource) {
        delete source;
    }
}

void BufferingAudioSource::prepareToPlay(int block, double rate) {
    const int needed = std::max(2 * block, numberOfSamplesToBuffer);
    if (rate == sampleRate && needed == buffer.getNumSamples() && isPrepared) {
        return;
    }
    backgroundThread.removeTimeSliceClient(this);
    isPrepared = true;
    sampleRate = rate;
    source->prepareToPlay(block, rate);
    buffer.setSize(numberOfChannels, needed);
    buffer.clear();
    bufferValidStart = 0;
    bufferValidEnd = 0;
    backgroundThread.addTimeSliceClient(this);
    if (!prefillBuffer) {
        return;
    }
    // Each chunk the reader stores signals the event, so this wakes as soon
    // as a quarter second (or half the ring) is there.
    const int64_t wanted = std::min<int64_t>(static_cast<int>(rate) / 4, buffer.getNumSamples() / 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMaxPrefillWaitMs);
    while (bufferValidEnd.load() - bufferValidStart.load() < wanted) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        bufferReadyEvent.wait(static_cast<int>(left.count()));
    }
}

void BufferingAudioSource::releaseResources() {
    isPrepared = false;
    backgroundThread.removeTimeSliceClient(this);
    {
        ScopedLock sl(bufferRangeLock);
        buffer.setSize(numberOfChannels, 0);
        bufferValidStart = 0;
        bufferValidEnd = 0;
    }
    source->releaseResources();
}

void BufferingAudioSource::validRegion(int64_t pos, int n, int64_t& vs, int64_t& ve) const {
    const int64_t start = bufferValidStart.load();
    const int64_t end = bufferValidEnd.load();
    vs = std::min(std::max(pos, start), end) - pos;
    ve = std::min(std::max(pos + n, start), end) - pos;
}

void BufferingAudioSource::getNextAudioBlock(const AudioSourceChannelInfo& info) {
    waitForNextAudioBlockReady(info, 100);
    copyNextAudioBlock(info);
    // An idle reader falls due once a quarter of the ring has been played,
    // and runs at the thread's next wake-up; it wakes the thread itself once
    // half has been played. Tracks playing side by side thus share one
    // wake-up (two switches of the core and the calls into the kernel, more
    // than a block's copy) instead of waking the thread one after another.
    if (readerIdle.load()) {
        const int ringSize = buffer.getNumSamples();
        const int64_t held = bufferValidEnd.load() - nextPlayPos.load();
        if (held <= ringSize / 2) {
            if (readerIdle.exchange(false)) {
                backgroundThread.moveToFrontOfQueue(this);
            }
        } else if (held <= ringSize - ringSize / 4 && !readerDue.exchange(true)) {
            backgroundThread.makeDueWithoutWaking(this);
        }
    }
}

void BufferingAudioSource::copyNextAudioBlock(const AudioSourceChannelInfo& info) {
    ScopedLock sl(bufferRangeLock);
    const int n = info.numSamples;
    const int64_t pos = nextPlayPos.load();
    int64_t vs, ve;
    validRegion(pos, n, vs, ve);
    const int ringSize = buffer.getNumSamples();
    if (vs == ve || ringSize <= 0) {
        // Nothing buffered: silence, and the track falls behind rather than skipping.
        info.clearActiveBufferRegion();
        return;
    }
    if (vs > 0) {
        info.buffer->clear(info.startSample, static_cast<int>(vs));
    }
    if (ve < n) {
        info.buffer->clear(info.startSample + static_cast<int>(ve), static_cast<int>(n - ve));
    }
    const int channels = std::min(numberOfChannels, info.buffer->getNumChannels());
    const int startIndex = static_cast<int>((pos + vs) % ringSize);
    const int count = static_cast<int>(ve - vs);
    const int firstPart = std::min(count, ringSize - startIndex);
    // Raw copies: the ring's "is clear" flag belongs to the background thread.
    for (int ch = 0; ch < channels; ++ch) {
        float* dest = info.buffer->getWritePointer(ch, info.startSample + static_cast<int>(vs));
        FloatVectorOperations::copy(dest, buffer.getReadPointer(ch, startIndex), firstPart);
        if (count > firstPart) {
            FloatVectorOperations::copy(dest + firstPart, buffer.getReadPointer(ch), count - firstPart);
        }
    }
    nextPlayPos += n;
}

bool BufferingAudioSource::waitForNextAudioBlockReady(const AudioSourceChannelInfo& info, uint32_t timeoutMs) {
    if (source == nullptr || source->getTotalLength() <= 0) {
        return false;
    }
    const int n = info.numSamples;
    if (nextPlayPos.load() + n < 0 || (!source->isLooping() && nextPlayPos.load() > source->getTotalLength())) {
        return true;
    }
    const auto began = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
    };
    do {
        {
            ScopedLock sl(bufferRangeLock);
            int64_t vs, ve;
            validRegion(nextPlayPos.load(), n, vs, ve);
            if (vs <= 0 && vs < ve && ve >= n) {
                return true;
            }
        }
        if (readerIdle.exchange(false)) {
            backgroundThread.moveToFrontOfQueue(this);
        }
        const uint32_t spent = elapsed();
        if (spent < timeoutMs && !bufferReadyEvent.wait(static_cast<int>(timeoutMs - spent))) {
            return false;
        }
    } while (elapsed() <= timeoutMs);
    return false;
}

void BufferingAudioSource::setNextReadPosition(int64_t newPosition) {
    {
        ScopedLock sl(bufferRangeLock);
        nextPlayPos = newPosition;
    }
    backgroundThread.moveToFrontOfQueue(this);
}

int64_t BufferingAudioSource::getNextReadPosition() const {
    const int64_t pos = nextPlayPos.load();
    const int64_t length = source->getTotalLength();
    return (source->isLooping() && pos > 0 && length > 0) ? pos % length : pos;
}

int BufferingAudioSource::useTimeSlice() {
    // Fills the ring in one call, chunk by chunk (each wakes a waiting
    // pull); the pull wakes the reader again when it has played part of it.
    readerIdle = false;
    readerDue = false;
    const int most = buffer.getNumSamples() / kChunk + 1;
    for (int chunk = 0; chunk < most; ++chunk) {
        if (!readNextBufferChunk()) {
            readerIdle = true;
            return kIdleCheckMs;
        }
    }
    return 0;
}

bool BufferingAudioSource::readNextBufferChunk() {
    int64_t newStart, newEnd, sectionStart, sectionEnd;
    {
        ScopedLock sl(bufferRangeLock);
        const int ringSize = buffer.getNumSamples();
        if (ringSize <= 0) {
            return false;
        }
        if (wasSourceLooping != isLooping()) {
            wasSourceLooping = isLooping();
            bufferValidStart = 0;
            bufferValidEnd = 0;
        }
        newStart = std::max<int64_t>(0, nextPlayPos.load());
        newEnd = newStart + ringSize - 4;
        if (newStart < bufferValidStart.load() || newStart >= bufferValidEnd.load()) {
            newEnd = std::min(newEnd, newStart + kChunk);
            sectionStart = newStart;
            sectionEnd = newEnd;
            bufferValidStart = 0;
            bufferValidEnd = 0;
        } else if (std::abs(newStart - bufferValidStart.load()) > kTolerance ||
                   std::abs(newEnd - bufferValidEnd.load()) > kTolerance) {
            newEnd = std::min(newEnd, bufferValidEnd.load() + kChunk);
            sectionStart = bufferValidEnd.load();
            sectionEnd = newEnd;
            bufferValidStart = newStart;
            bufferValidEnd = std::min(bufferValidEnd.load(), newEnd);
        } else {
            return false;
        }
        const int s = static_cast<int>(sectionStart % ringSize);
        const int e = static_cast<int>(sectionEnd % ringSize);
        const int length = static_cast<int>(sectionEnd - sectionStart);
        // The ring is only written outside the valid range, so the pull may
        // copy while this thread reads; the lock is released for the decode.
        GenericScopedUnlock<CriticalSection> unlocked(bufferRangeLock);
        if (length > 0) {
            if (s < e) {
                readBufferSection(sectionStart, length, s);
            } else {
                const int first = ringSize - s;
                readBufferSection(sectionStart, first, s);
                if (length > first) {
                    readBufferSection(sectionStart + first, length - first, 0);
                }
            }
        }
    }
    {
        ScopedLock sl(bufferRangeLock);
        bufferValidStart = newStart;
        bufferValidEnd = newEnd;
    }
    bufferReadyEvent.signal();
    return true;
}

void BufferingAudioSource::readBufferSection(int64_t start, int length, int bufferOffset) {
    if (source->getNextReadPosition() != start) {
        source->setNextReadPosition(start);
    }
    AudioSourceChannelInfo info(&buffer, bufferOffset, length);
    source->getNextAudioBlock(info);
}

} // namespace Audio
} // namespace Orvane
