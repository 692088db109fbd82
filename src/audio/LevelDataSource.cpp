/*
 * Turns a reader's samples into min/max entries slice by slice, and answers direct level queries
 * from the same reader. initialise() copies the format from the reader and registers the source;
 * useTimeSlice() then runs readNextBlock() until numSamplesFinished reaches lengthInSamples,
 * stores the thumbnail and later lets the reader go. mReaderLock guards the reader but is not held
 * during setLevels() or storeThumb(), because the thumbnail's lock must be taken first.
 */
#include "audio/LevelDataSource.h"

#include <algorithm>
#include <climits>

#include "audio/AudioThumbnail.h"
#include "audio/AudioThumbnailCache.h"
#include "audio/ScopedLock.h"
#include "audio/Time.h"

namespace Orvane {
namespace Audio {

namespace {

using ScopedLock = GenericScopedLock<CriticalSection>;
using ScopedUnlock = GenericScopedUnlock<CriticalSection>;

// Entries per slice: the thread stays free for other clients and for
// removal.
constexpr int64_t kEntriesPerSlice = 256;
// How long a finished source keeps its reader after the last use.
constexpr uint64_t kReaderKeepMs = 3000;
// Returned when there is nothing to read for now: the reader is missing, the map has just been
// finished, or the keep time is still running.
constexpr int kIdleCheckMs = 200;

} // namespace

LevelDataSource::LevelDataSource(AudioThumbnail& owner, AudioReader* reader, int64_t hash)
    : hashCode(hash), mOwner(owner), mReader(reader) {}

LevelDataSource::~LevelDataSource() {
    // Must come before the reader is released, and without mReaderLock held: removal waits for a
    // running slice, which may itself need that lock to finish.
    mOwner.getCache().getTimeSliceThread().removeTimeSliceClient(this);
    releaseResources();
}

void LevelDataSource::initialise(int64_t samplesFinished) {
    const ScopedLock lock(mReaderLock);
    numSamplesFinished = samplesFinished;
    if (mReader != nullptr) {
        lengthInSamples = mReader->lengthInSamples;
        numChannels = static_cast<int>(mReader->numChannels);
        sampleRate = mReader->sampleRate;
    }
    // A null reader on a new source leaves the length at 0 and so ends here too, without
    // registering.
    if (lengthInSamples < 1 || isFullyLoaded()) {
        mReader.reset();
    } else {
        mOwner.getCache().getTimeSliceThread().addTimeSliceClient(this);
    }
}

void LevelDataSource::releaseResources() {
    const ScopedLock lock(mReaderLock);
    mReader.reset();
}

void LevelDataSource::stampReaderUse() noexcept {
    mLastReaderUseTime = static_cast<uint64_t>(Time::currentTimeMillis());
}

int LevelDataSource::useTimeSlice() {
    if (isFullyLoaded()) {
        bool hasReader = false;
        {
            const ScopedLock lock(mReaderLock);
            hasReader = mReader != nullptr;
        }
        if (!hasReader) {
            return -1;
        }
        // With a last use at 10000 the reader stays up to and including 13000 and is released at
        // the first check after that.
        if (static_cast<uint64_t>(Time::currentTimeMillis()) <= mLastReaderUseTime.load() + kReaderKeepMs) {
            return kIdleCheckMs;
        }
        releaseResources();
        return -1;
    }
    {
        const ScopedLock lock(mReaderLock);
        if (mReader == nullptr) {
            return kIdleCheckMs;
        }
        if (!readNextBlock()) {
            return 0;
        }
    }
    // Not under the reader lock: the cache takes its lock and the
    // thumbnail's.
    mOwner.getCache().storeThumb(mOwner, hashCode);
    return kIdleCheckMs;
}

int64_t LevelDataSource::sampleToThumbSample(int64_t sample) const noexcept {
    return sample / mOwner.getSamplesPerThumbSample();
}

// Call with mReaderLock held exactly once: the lock is recursive, and the unlock below gives up a
// single level.
bool LevelDataSource::readNextBlock() {
    if (isFullyLoaded() || mReader == nullptr) {
        return isFullyLoaded();
    }
    const int64_t n = mOwner.getSamplesPerThumbSample();
    // Whole runs that fit an int, so a huge N cannot stall the builder.
    const int64_t maxCount = std::min(n * kEntriesPerSlice, std::max<int64_t>(n, INT_MAX / n * n));
    // With n = 512 a slice covers at most 131072 samples. With n = 10000000, 256 entries would
    // exceed an int, so the limit is 214 entries, or 2140000000 samples.
    const int numToDo = static_cast<int>(std::min(maxCount, lengthInSamples - numSamplesFinished));
    if (numToDo > 0) {
        const int64_t firstThumbIndex = sampleToThumbSample(numSamplesFinished);
        // Both indices round down: 1000 samples from the start at n = 512 give one entry, index 0.
        const int64_t lastThumbIndex = sampleToThumbSample(numSamplesFinished + numToDo);
        const int numThumbSamps = static_cast<int>(lastThumbIndex - firstThumbIndex);
        const int numChans = std::max(0, numChannels);
        // One row per channel, back to back: with 256 entries per row, entry 3 of channel 1 is at
        // index 259.
        std::vector<MinMaxValue> levels(static_cast<size_t>(numThumbSamps) * static_cast<size_t>(numChans));
        std::vector<const MinMaxValue*> rows(static_cast<size_t>(numChans));
        for (int chan = 0; chan < numChans; ++chan) {
            rows[static_cast<size_t>(chan)] = levels.data() + static_cast<size_t>(chan) * numThumbSamps;
        }
        std::vector<Range<float>> ranges(static_cast<size_t>(numChans));
        for (int i = 0; i < numThumbSamps; ++i) {
            mReader->readMaxLevels((firstThumbIndex + i) * n, n, ranges.data(), numChans);
            for (int chan = 0; chan < numChans; ++chan) {
                levels[static_cast<size_t>(chan) * numThumbSamps + i].setFloat(ranges[static_cast<size_t>(chan)]);
            }
        }
        {
            // The thumbnail lock comes before the reader lock.
            const ScopedUnlock unlock(mReaderLock);
            mOwner.setLevels(rows.data(), static_cast<int>(firstThumbIndex), numChans, numThumbSamps);
        }
        // Advanced only after the hand-over, so the source does not count as loaded before its
        // owner has the last entries.
        numSamplesFinished += numToDo;
        stampReaderUse();
    }
    return isFullyLoaded();
}

// Leaves levels untouched once the reader has been released, so the caller needs another source
// for the data then.
void LevelDataSource::getLevels(int64_t startSample, int numSamples, std::vector<Range<float>>& levels) {
    const ScopedLock lock(mReaderLock);
    if (mReader == nullptr) {
        return;
    }
    const int numChans = static_cast<int>(mReader->numChannels);
    // Grows the vector to one slot per channel for readMaxLevels(); a longer vector keeps its
    // size.
    if (static_cast<int>(levels.size()) < numChans) {
        levels.insert(levels.begin(), static_cast<size_t>(numChans) - levels.size(), Range<float>());
    }
    mReader->readMaxLevels(startSample, numSamples, levels.data(), numChans);
    stampReaderUse();
}

} // namespace Audio
} // namespace Orvane
