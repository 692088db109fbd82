#pragma once

#include <atomic>

#include "audio/AudioReader.h"
#include "audio/AudioSource.h"

namespace Orvane {
namespace Audio {

// First stage of a track chain: makes a reader positionable, with looping
// over the reader's whole length (a track's clip window).
class AudioReaderSource : public PositionableAudioSource {
public:
    AudioReaderSource(AudioReader* reader, bool ownsReader);
    ~AudioReaderSource() override;
    AudioReaderSource(const AudioReaderSource&) = delete;
    AudioReaderSource& operator=(const AudioReaderSource&) = delete;

    void prepareToPlay(int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock(const AudioSourceChannelInfo& info) override;

    void setNextReadPosition(int64_t newPosition) override { nextPlayPos = newPosition; }
    int64_t getNextReadPosition() const override;
    int64_t getTotalLength() const override;
    bool isLooping() const override { return looping; }
    void setLooping(bool shouldLoop) override { looping = shouldLoop; }

    AudioReader* getAudioReader() const noexcept { return reader; }

private:
    AudioReader* reader;
    int64_t nextPlayPos = 0;
    // Set by the mixer's owner while the read-ahead thread reads.
    std::atomic<bool> looping{false};
    bool ownsReader;
};

} // namespace Audio
} // namespace Orvane
