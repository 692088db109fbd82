// The thumbnail cache: eviction by last use on a clock of the test's own,
// in-place overwrites, removal, and entries that do not load.

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioFFmpegReader.h"
#include "audio/AudioFiles.h"
#include "audio/AudioThumbnail.h"
#include "audio/AudioThumbnailCache.h"
#include "audio/MemoryInputStream.h"
#include "audio/OutputStream.h"
#include "audio/ThumbnailTestSupport.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane::Audio;
using namespace Orvane::Test;

namespace {

// Replaces the cache's clock with a value that the tests set, so the order of last use does not
// depend on how fast a test runs. It also counts the calls of the save hook.
class FakeClockCache : public AudioThumbnailCache {
public:
    explicit FakeClockCache(int maxNumThumbs) : AudioThumbnailCache(maxNumThumbs) {}
    void saveNewlyFinishedThumbnail(const AudioThumbnailBase&, int64_t) override { ++saved; }

    // Stands still until a test assigns it, so stores without an assignment in between share one
    // time.
    std::atomic<int64_t> now{1000};
    int saved = 0;

protected:
    int64_t currentTimeMillis() const override { return now.load(); }
};

// Saves bytes that are not a "jatm" map of anything.
class DamagedThumbnail : public AudioThumbnailBase {
public:
    void clear() override {}
    // Callers pass a new reader and never delete it, so it is released here although nothing is
    // read from it.
    void setReader(AudioReader* reader, int64_t) override { delete reader; }
    bool loadFrom(InputStream&) override { return false; }
    // Four 0xFF bytes stand where the samples per entry belong, and the data ends there, well
    // inside the header.
    void saveTo(OutputStream& output) const override { output.write("jatm\xFF\xFF\xFF\xFF", 8); }
    int getNumChannels() const noexcept override { return 0; }
    double getTotalLength() const noexcept override { return 0; }
    bool isFullyLoaded() const noexcept override { return true; }
    int64_t getNumSamplesFinished() const noexcept override { return 0; }
    float getApproximatePeak() const override { return 0; }
    void getApproximateMinMax(double, double, int, float&, float&) const override {}
    int64_t getHashCode() const override { return 0; }
};

// Stores a one-entry map whose entry reads (level, level + 1).
void storeLevel(AudioThumbnailCache& cache, int64_t hash, int8_t level) {
    // This thumbnail is gone when the function returns, yet later loads succeed: the cache has to
    // keep its own copy of the levels.
    AudioThumbnail thumbnail(10, cache);
    thumbnail.reset(1, 1000.0, 10);
    MinMaxValue value;
    value.minValue = level;
    value.maxValue = static_cast<int8_t>(level + 1);
    const MinMaxValue* rows[] = {&value};
    thumbnail.setLevels(rows, 0, 1, 1);
    cache.storeThumb(thumbnail, hash);
}

// The stored level of a hash, or -100 when the cache has none.
int storedLevel(AudioThumbnailCache& cache, int64_t hash) {
    // A successful look counts as a use and refreshes the entry's time, so calling this between
    // stores can change which entry is evicted next.
    AudioThumbnail thumbnail(10, cache);
    if (!cache.loadThumb(thumbnail, hash)) {
        return -100;
    }
    // Element 0 of a pair is the minimum, which storeLevel sets to the level itself.
    return thumbnailEntries(thumbnail, 0).at(0)[0];
}

// The clock never moves here, so no entry is older than another and the tie has to fall on the
// last slot, not the first.
TEST(AudioThumbnailCacheTest, AFullCacheOfEqualTimesReusesTheLastSlot) {
    FakeClockCache cache(3);
    storeLevel(cache, 1, 10);
    storeLevel(cache, 2, 20);
    storeLevel(cache, 3, 30);
    storeLevel(cache, 4, 40); // replaces 3, the last entry
    storeLevel(cache, 5, 50); // 4 now holds that slot
    EXPECT_EQ(storedLevel(cache, 1), 10);
    EXPECT_EQ(storedLevel(cache, 2), 20);
    EXPECT_EQ(storedLevel(cache, 3), -100);
    EXPECT_EQ(storedLevel(cache, 4), -100);
    EXPECT_EQ(storedLevel(cache, 5), 50);
    // The hook runs once for each store, including those that replace another entry.
    EXPECT_EQ(cache.saved, 5);
}

TEST(AudioThumbnailCacheTest, StoringAKnownHashOverwritesItInPlaceWithoutRefreshingIt) {
    FakeClockCache cache(2);
    storeLevel(cache, 1, 10);
    cache.now = 2000;
    storeLevel(cache, 2, 20);
    cache.now = 3000;
    storeLevel(cache, 1, 30); // same entry, still last used at 1000
    cache.now = 4000;
    // Entry 1 still counts as used at 1000 and entry 2 at 2000, so 3 takes the slot of 1. Had the
    // overwrite refreshed entry 1 to 3000, entry 2 would have gone instead.
    storeLevel(cache, 3, 40);
    EXPECT_EQ(storedLevel(cache, 1), -100);
    EXPECT_EQ(storedLevel(cache, 2), 20);
    EXPECT_EQ(storedLevel(cache, 3), 40);

    FakeClockCache overwritten(2);
    storeLevel(overwritten, 1, 10);
    storeLevel(overwritten, 1, 30);
    storeLevel(overwritten, 2, 20); // a free slot is still there
    EXPECT_EQ(storedLevel(overwritten, 1), 30);
    EXPECT_EQ(storedLevel(overwritten, 2), 20);
}

TEST(AudioThumbnailCacheTest, LoadingAnEntryKeepsItFromEviction) {
    FakeClockCache cache(2);
    storeLevel(cache, 1, 10);
    cache.now = 2000;
    storeLevel(cache, 2, 20);
    cache.now = 3000;
    // This load moves entry 1 from 1000 to 3000, which leaves entry 2, at 2000, as the oldest when
    // 3 needs a slot.
    ASSERT_EQ(storedLevel(cache, 1), 10);
    cache.now = 4000;
    storeLevel(cache, 3, 30);
    EXPECT_EQ(storedLevel(cache, 1), 10);
    EXPECT_EQ(storedLevel(cache, 2), -100);
    EXPECT_EQ(storedLevel(cache, 3), 30);
}

TEST(AudioThumbnailCacheTest, RemovalClearingAndMaximaBelowOne) {
    FakeClockCache cache(4);
    storeLevel(cache, 1, 10);
    storeLevel(cache, 2, 20);
    cache.removeThumb(1);
    // Removing a hash the cache does not hold must leave the other entries alone.
    cache.removeThumb(99);
    EXPECT_EQ(storedLevel(cache, 1), -100);
    EXPECT_EQ(storedLevel(cache, 2), 20);
    cache.clear();
    EXPECT_EQ(storedLevel(cache, 2), -100);

    // With a maximum below one nothing is kept, but the save hook still runs.
    for (const int maximum : {0, -3}) {
        SCOPED_TRACE(maximum);
        FakeClockCache none(maximum);
        storeLevel(none, 1, 10);
        EXPECT_EQ(storedLevel(none, 1), -100);
        EXPECT_EQ(none.saved, 1);
    }
}

TEST(AudioThumbnailCacheTest, AnEntryThatDoesNotLoadIsRebuiltFromTheFile) {
    ScopedTempDir dir("orvane-thumbcache");
    const std::string path = dir.file("dc.wav");
    ASSERT_TRUE(writePcmWav(path, std::vector<int16_t>(2 * 1000, 16384)));
    AudioThumbnailCache cache(4);
    // Stored under the hash that setReader is given below, so the thumbnail meets the damaged
    // entry before it turns to the file.
    cache.storeThumb(DamagedThumbnail(), HashCode(path));

    AudioThumbnail thumbnail(512, cache);
    EXPECT_FALSE(cache.loadThumb(thumbnail, HashCode(path)));
    EXPECT_FALSE(thumbnail.isFullyLoaded());

    thumbnail.setReader(new AudioFFmpegReader(path.c_str()), HashCode(path));
    // The levels may still be in the making when setReader returns, so the entries are compared
    // only once the finished map is in the cache.
    ASSERT_TRUE(waitUntil([&] { return cacheHolds(cache, HashCode(path)); }));
    // 1000 frames at 512 per entry make one full run and a partial one. The full run gives {64,
    // 65}; the partial run is not computed and stays {0, 0}.
    EXPECT_EQ(thumbnailEntries(thumbnail, 0), (std::vector<LevelPair>{{64, 65}, {0, 0}}));
}

TEST(AudioThumbnailCacheTest, ASecondThumbnailOfAFinishedFileIsServedFromTheCache) {
    ScopedTempDir dir("orvane-thumbcache");
    const std::string path = dir.file("dc.wav");
    ASSERT_TRUE(writePcmWav(path, std::vector<int16_t>(2 * 1000, 16384)));
    AudioThumbnailCache cache(4);
    AudioThumbnail first(512, cache);
    first.setReader(new AudioFFmpegReader(path.c_str()), HashCode(path));
    ASSERT_TRUE(waitUntil([&] { return cacheHolds(cache, HashCode(path)); }));

    CountingListener listener; // outlives the thumbnail, whose end clears it
    AudioThumbnail second(512, cache);
    second.setChangeListener(&listener);
    second.setReader(new AudioFFmpegReader(path.c_str()), HashCode(path));
    // The clear, the clearing inside the load, and the cache hit.
    EXPECT_EQ(listener.calls, 3);
    // No wait is needed: a cache hit completes the thumbnail before setReader returns.
    EXPECT_TRUE(second.isFullyLoaded());
    EXPECT_EQ(second.getHashCode(), HashCode(path));
    EXPECT_EQ(thumbnailEntries(second, 1), thumbnailEntries(first, 1));
}

} // namespace
