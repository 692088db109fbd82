// Host thumbnails while the "thumb cache" thread builds them: progress on
// that thread, windows read as the lists grow, and teardown mid-build.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioFiles.h"
#include "audio/QZAudioThumbnail.h"
#include "audio/QZAudioThumbnailCache.h"
#include "audio/Thread.h"
#include "audio/ThumbnailTestSupport.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane::Audio;
using namespace Orvane::Test;

namespace {

// Progress values and thread names are pushed under one lock, so progress[i] and threads[i] belong
// to the same call. A call with no current Thread object is stored as "?", which fails the
// comparison with "thumb cache".
class ThreadRecordingDelegate : public QZAudioThumbDelegate {
public:
    void analysisProgress(double proportion) override {
        const Thread* thread = Thread::getCurrentThread();
        const std::lock_guard<std::mutex> lock(mutex);
        progress.push_back(proportion);
        threads.push_back(thread != nullptr ? thread->getThreadName() : "?");
    }
    std::mutex mutex;
    std::vector<double> progress;
    std::vector<std::string> threads;
};

class QZAudioThumbnailConcurrencyTest : public testing::Test {
protected:
    // 8 s of stereo noise-like levels: with N 64, 5512 entries in 22 slices.
    static void SetUpTestSuite() {
        sDir = new ScopedTempDir("orvane-thumbrace");
        std::vector<int16_t> samples;
        uint32_t state = 12345;
        for (int k = 0; k < 8 * 44100 * 2; ++k) {
            // The unsigned product wraps modulo 2^32, which is well defined, and the fixed seed
            // gives the same 705600 interleaved samples on each run. The upper 16 bits are used
            // because the low bits of such a generator repeat quickly.
            state = state * 1664525u + 1013904223u;
            samples.push_back(static_cast<int16_t>(state >> 16));
        }
        ASSERT_TRUE(writePcmWav(path(), samples));
    }
    static void TearDownTestSuite() {
        delete sDir;
        sDir = nullptr;
    }
    // Dereferences sDir, so it may be called only between SetUpTestSuite and TearDownTestSuite.
    static std::string path() { return sDir->file("long.wav"); }

    static ScopedTempDir* sDir;
};

ScopedTempDir* QZAudioThumbnailConcurrencyTest::sDir = nullptr;

TEST_F(QZAudioThumbnailConcurrencyTest, ProgressComesFromTheThumbThreadWhileWindowsGrow) {
    QZAudioThumbnailCache cache(2);
    ThreadRecordingDelegate delegate;
    const auto thumbnail = QZAudioThumbnail::create(path(), &cache, 64);
    ASSERT_NE(thumbnail, nullptr);
    // The thumbnail gets plain pointers to the cache and the delegate. It is declared after both,
    // so it is destroyed before them.
    thumbnail->setDelegate(&delegate);
    size_t lastSeen = 0;
    ASSERT_TRUE(waitUntil([&] {
        // Every window read while the builder writes is whole: 2 channels,
        // 689 entries a second.
        const QZAudioThumbnail::ThumbWindow window = thumbnail->getThumbDataStartTime(2.0, 4.0);
        // At 44100 / 64 = 689 entries a second, the window from 2 s to 6 s covers entries 1378 to
        // 4133, 2756 in all. The full size is expected even while progress is below 1.0.
        EXPECT_EQ(window.size(), 2u);
        for (const auto& channel : window) {
            EXPECT_EQ(channel.size(), 4u * 689u);
            lastSeen = channel.size();
        }
        return thumbnail->progress() == 1.0;
    }));
    EXPECT_EQ(lastSeen, 4u * 689u);
    ASSERT_TRUE(waitUntil([&] { return cacheHolds(*cache.getAudioThumbnailCache(), HashCode(path())); }));

    // Copied out: the delegate's lock is taken under the thumbnail's, so the
    // windows below must not be read while holding it.
    std::vector<double> progress;
    std::vector<std::string> threads;
    {
        const std::lock_guard<std::mutex> lock(delegate.mutex);
        progress = delegate.progress;
        threads = delegate.threads;
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    for (size_t i = 1; i < progress.size(); ++i) {
        EXPECT_LE(progress[i - 1], progress[i]);
    }
    // The first call may come from setDelegate on this thread.
    for (size_t i = 1; i < threads.size(); ++i) {
        EXPECT_EQ(threads[i], "thumb cache");
    }
    const ParsedWav wav = parseWav(path());
    const auto window = thumbnail->getThumbDataStartTime(0.0, 100.0);
    ASSERT_EQ(window.size(), 2u);
    // A length of 100 s runs far past the 8 s of data, so the window is cut to the whole list and
    // can be compared with all the reference entries of channel 1.
    EXPECT_EQ(window[1], bruteForceEntries(wav, 1, 64));
}

TEST_F(QZAudioThumbnailConcurrencyTest, ThumbnailsDestroyedMidBuildStopCallingTheirDelegates) {
    QZAudioThumbnailCache cache(2);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ThreadRecordingDelegate delegate;
        auto thumbnail = QZAudioThumbnail::create(path(), &cache, 32);
        thumbnail->setDelegate(&delegate);
        // Round 0 passes at once and round 3 waits for three calls, so the teardown meets the
        // build at different points.
        ASSERT_TRUE(waitUntil([&] {
            const std::lock_guard<std::mutex> lock(delegate.mutex);
            return delegate.progress.size() >= static_cast<size_t>(round);
        }));
        thumbnail.reset();
        size_t calls = 0;
        {
            // The count is taken after reset() has returned. The lock is then released for the
            // sleep, so that a late callback could get in and change the count instead of waiting
            // on the mutex.
            const std::lock_guard<std::mutex> lock(delegate.mutex);
            calls = delegate.progress.size();
        }
        Thread::sleep(20);
        const std::lock_guard<std::mutex> lock(delegate.mutex);
        EXPECT_EQ(delegate.progress.size(), calls);
        // A thumbnail destroyed mid-build must also have left the time slice thread, or its client
        // would still be counted here.
        EXPECT_EQ(cache.getAudioThumbnailCache()->getTimeSliceThread().getNumClients(), 0);
    }
}

} // namespace
