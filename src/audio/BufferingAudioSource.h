#pragma once

#include <atomic>
#include <cstdint>

#include "audio/AudioSource.h"
#include "audio/CriticalSection.h"
#include "audio/TimeSliceThread.h"
#include "audio/WaitableEvent.h"

namespace Orvane {
namespace Audio {

// Read-ahead: the background thread decodes into a ring so that the pull only
// copies memory. Missing data gives a silent block at the same position.
class BufferingAudioSource : public PositionableAudioSource, private TimeSliceClient {
public:
    BufferingAudioSource(PositionableAudioSource* source, TimeSliceThread& thread, bool deleteSourceWhenDeleted,
                         int numberOfSamplesToBuffer, int numberOfChannels, bool prefillBufferOnPrepare = true);
    ~BufferingAudioSource() override;
    BufferingAudioSource(const BufferingAudioSource&) = delete;
    BufferingAudioSource& operator=(const BufferingAudioSource&) = delete;

    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(const AudioSourceChannelInfo& info) override;

    bool waitForNextAudioBlockReady(const AudioSourceChannelInfo& info, uint32_t timeoutMs);

    void setNextReadPosition(int64_t newPosition) override;
    int64_t getNextReadPosition() const override;
    int64_t getTotalLength() const override { return source->getTotalLength(); }
    bool isLooping() const override { return source->isLooping(); }

    // The buffered source range [start, end).
    int64_t validStart() const noexcept { return bufferValidStart.load(); }
    int64_t validEnd() const noexcept { return bufferValidEnd.load(); }

private:
    int useTimeSlice() override;
    // Copies what the ring holds of the next block; silence for the rest.
    void copyNextAudioBlock(const AudioSourceChannelInfo& info);
    bool readNextBufferChunk();
    void readBufferSection(int64_t start, int length, int bufferOffset);
    // The part of [pos, pos + n) held in the ring, relative to pos.
    void validRegion(int64_t pos, int n, int64_t& validStartOut, int64_t& validEndOut) const;

    PositionableAudioSource* source;
    TimeSliceThread& backgroundThread;
    bool deleteSource;
    int numberOfSamplesToBuffer;
    int numberOfChannels;
    AudioBuffer<float> buffer;
    CriticalSection bufferRangeLock;
    WaitableEvent bufferReadyEvent;
    std::atomic<int64_t> bufferValidStart{0};
    std::atomic<int64_t> bufferValidEnd{0};
    std::atomic<int64_t> nextPlayPos{0};
    // The reader found the ring full and waits for a wake-up.
    std::atomic<bool> readerIdle{false};
    // The idle reader was made due without waking the thread.
    std::atomic<bool> readerDue{false};
    double sampleRate = 0;
    bool wasSourceLooping = false;
    bool isPrepared = false;
    bool prefillBuffer;
};

} // namespace Audio
} // namespace Orvane
