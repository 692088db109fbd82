#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/AudioReader.h"
#include "audio/CriticalSection.h"
#include "audio/Range.h"
#include "audio/TimeSliceThread.h"

namespace Orvane {
namespace Audio {

class AudioThumbnail;

// Builds a thumbnail's level map from a reader on its cache's "thumb cache"
// thread, at most 256 entries a slice, then hands the finished map to the
// cache and keeps the reader 3 s after its last use in case more is asked.
class LevelDataSource : public TimeSliceClient {
public:
    // Owns the reader (which may be null).
    LevelDataSource(AudioThumbnail& owner, AudioReader* reader, int64_t hash);
    // Takes the source off the thread, waiting for a running slice.
    ~LevelDataSource() override;
    LevelDataSource(const LevelDataSource&) = delete;
    LevelDataSource& operator=(const LevelDataSource&) = delete;

    // Resumes after samplesFinished samples; registers with the thread
    // unless there is nothing to read.
    void initialise(int64_t samplesFinished);
    int useTimeSlice() override;
    // One slice; true when the source is finished.
    bool readNextBlock();
    void releaseResources();
    bool isFullyLoaded() const noexcept { return numSamplesFinished >= lengthInSamples; }
    void getLevels(int64_t startSample, int numSamples, std::vector<Range<float>>& levels);

    int64_t sampleToThumbSample(int64_t sample) const noexcept;

    int64_t lengthInSamples = 0;
    int64_t numSamplesFinished = 0;
    double sampleRate = 0;
    int numChannels = 0;
    const int64_t hashCode;

private:
    void stampReaderUse() noexcept;

    AudioThumbnail& mOwner;
    std::unique_ptr<AudioReader> mReader;
    CriticalSection mReaderLock;
    std::atomic<uint64_t> mLastReaderUseTime{0};
};

} // namespace Audio
} // namespace Orvane
