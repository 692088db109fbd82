#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/AudioThumbnailBase.h"
#include "audio/CriticalSection.h"
#include "audio/MemoryBlock.h"
#include "audio/TimeSliceThread.h"

namespace Orvane {
namespace Audio {

// The home of waveform thumbnails: runs the "thumb cache" thread that builds
// them, and keeps up to a fixed number of finished maps in memory as "jatm"
// bytes under the hash of their file. A full cache gives up the entry used
// least recently. Thumbnails made with a cache must die before it.
class AudioThumbnailCache {
public:
    // A maximum below 1 keeps nothing.
    explicit AudioThumbnailCache(int maxNumThumbsToStore);
    virtual ~AudioThumbnailCache();
    AudioThumbnailCache(const AudioThumbnailCache&) = delete;
    AudioThumbnailCache& operator=(const AudioThumbnailCache&) = delete;

    // Hooks for a cache that keeps thumbnails beyond memory; here they do
    // nothing.
    virtual void saveNewlyFinishedThumbnail(const AudioThumbnailBase& thumb, int64_t hash);
    virtual bool loadNewThumb(AudioThumbnailBase& thumb, int64_t hash);

    TimeSliceThread& getTimeSliceThread() noexcept { return mThread; }
    void clear();
    // Loads the stored map of the hash into the thumbnail; false when there
    // is none or it does not load.
    bool loadThumb(AudioThumbnailBase& thumb, int64_t hash);
    // An entry of the same hash is overwritten in place.
    void storeThumb(const AudioThumbnailBase& thumb, int64_t hash);
    void removeThumb(int64_t hash);

protected:
    // The clock of the entries' last use, in milliseconds.
    virtual int64_t currentTimeMillis() const;

private:
    struct ThumbnailCacheEntry {
        int64_t hash;
        int64_t lastUsed;
        MemoryBlock data;
    };

    // The index of the last match in the list, or -1; the cache lock is
    // held.
    int findThumbFor(int64_t hash) const;
    int findOldestThumb() const;

    TimeSliceThread mThread;
    std::vector<std::unique_ptr<ThumbnailCacheEntry>> mThumbs;
    CriticalSection mLock;
    const int mMaxNumThumbsToStore;
};

} // namespace Audio
} // namespace Orvane
