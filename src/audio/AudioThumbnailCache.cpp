/*
 * Keeps saved thumbnails in a small in-memory list, each under a hash, and reads them back on
 * request. storeThumb writes a thumbnail into its entry and, once the list is full, replaces the
 * entry with the oldest lastUsed; loadThumb renews that time on a hit and otherwise turns to the
 * loadNewThumb hook. Every operation that touches the list from outside takes mLock for its whole
 * run, and the two find helpers count on their caller holding it.
 */
#include "audio/AudioThumbnailCache.h"

#include "audio/MemoryInputStream.h"
#include "audio/MemoryOutputStream.h"
#include "audio/ScopedLock.h"
#include "audio/Time.h"

namespace Orvane {
namespace Audio {

namespace {

using ScopedLock = GenericScopedLock<CriticalSection>;

constexpr int kThreadStopTimeoutMs = 2000;

} // namespace

AudioThumbnailCache::AudioThumbnailCache(int maxNumThumbsToStore)
    : mThread("thumb cache"), mMaxNumThumbsToStore(maxNumThumbsToStore) {
    mThread.startThread();
}

AudioThumbnailCache::~AudioThumbnailCache() {
    clear();
    mThread.stopThread(kThreadStopTimeoutMs);
}

void AudioThumbnailCache::saveNewlyFinishedThumbnail(const AudioThumbnailBase&, int64_t) {}

bool AudioThumbnailCache::loadNewThumb(AudioThumbnailBase&, int64_t) { return false; }

int64_t AudioThumbnailCache::currentTimeMillis() const { return Time::currentTimeMillis(); }

void AudioThumbnailCache::clear() {
    const ScopedLock lock(mLock);
    mThumbs.clear();
}

int AudioThumbnailCache::findThumbFor(int64_t hash) const {
    for (int i = static_cast<int>(mThumbs.size()); --i >= 0;) {
        if (mThumbs[static_cast<size_t>(i)]->hash == hash) {
            return i;
        }
    }
    return -1;
}

int AudioThumbnailCache::findOldestThumb() const {
    // Walking from the end, ties go to the entry nearest the end.
    int64_t oldestTime = currentTimeMillis() + 1;
    // An empty list gives 0 as well, which is no valid index; storeThumb asks only when the list
    // holds at least one entry.
    int oldestIndex = 0;
    for (int i = static_cast<int>(mThumbs.size()); --i >= 0;) {
        const ThumbnailCacheEntry& entry = *mThumbs[static_cast<size_t>(i)];
        if (entry.lastUsed < oldestTime) {
            oldestIndex = i;
            oldestTime = entry.lastUsed;
        }
    }
    return oldestIndex;
}

bool AudioThumbnailCache::loadThumb(AudioThumbnailBase& thumb, int64_t hash) {
    const ScopedLock lock(mLock);
    const int index = findThumbFor(hash);
    if (index >= 0) {
        ThumbnailCacheEntry* entry = mThumbs[static_cast<size_t>(index)].get();
        entry->lastUsed = currentTimeMillis();
        // The stream reads the entry's bytes while the lock is held, so no store or removal can
        // change them halfway.
        MemoryInputStream input(entry->data, false);
        return thumb.loadFrom(input);
    }
    // The hook runs with the lock held, as saveNewlyFinishedThumbnail does in storeThumb.
    return loadNewThumb(thumb, hash);
}

void AudioThumbnailCache::storeThumb(const AudioThumbnailBase& thumb, int64_t hash) {
    const ScopedLock lock(mLock);
    const int index = findThumbFor(hash);
    ThumbnailCacheEntry* entry = index >= 0 ? mThumbs[static_cast<size_t>(index)].get() : nullptr;
    // With a maximum below 1 the entry stays null: nothing is kept, yet the hook at the end is
    // still called.
    if (entry == nullptr && mMaxNumThumbsToStore >= 1) {
        auto fresh = std::make_unique<ThumbnailCacheEntry>(ThumbnailCacheEntry{hash, currentTimeMillis(), {}});
        entry = fresh.get();
        if (static_cast<int>(mThumbs.size()) < mMaxNumThumbsToStore) {
            mThumbs.push_back(std::move(fresh));
        } else {
            // The assignment frees the oldest entry and reuses its slot, so the list never grows
            // past the maximum.
            mThumbs[static_cast<size_t>(findOldestThumb())] = std::move(fresh);
        }
    }
    if (entry != nullptr) {
        MemoryOutputStream output(entry->data, false);
        thumb.saveTo(output);
    }
    saveNewlyFinishedThumbnail(thumb, hash);
}

void AudioThumbnailCache::removeThumb(int64_t hash) {
    const ScopedLock lock(mLock);
    const int index = findThumbFor(hash);
    if (index >= 0) {
        mThumbs.erase(mThumbs.begin() + index);
    }
}

} // namespace Audio
} // namespace Orvane
