// The host's thumbnail classes: making, cache hits and removal by path, the
// delegate, and time windows against a brute-force reference.

#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioFiles.h"
#include "audio/QZAudioThumbnail.h"
#include "audio/QZAudioThumbnailCache.h"
#include "audio/ThumbnailTestSupport.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane::Audio;
using namespace Orvane::Test;

namespace {

// Callbacks may arrive on the cache's thread while the test reads, so recorded() returns a copy
// made under the same mutex that guards the push.
class RecordingDelegate : public QZAudioThumbDelegate {
public:
    void analysisProgress(double proportion) override {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(proportion);
    }
    std::vector<double> recorded() {
        const std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::vector<double> calls;
};

using Window = QZAudioThumbnail::ThumbWindow;

// Entries first..last (inclusive) of every channel.
Window slice(const std::vector<std::vector<LevelPair>>& channels, int first, int last) {
    Window window;
    for (const auto& entries : channels) {
        // The iterator range excludes its end, hence the + 1: first 0 and last 42 give 43 entries.
        // Both indexes must lie inside each channel's list.
        window.emplace_back(entries.begin() + first, entries.begin() + last + 1);
    }
    return window;
}

class QZAudioThumbnailTest : public testing::Test {
protected:
    // A stereo file whose every run of 256 samples holds its own level, so a
    // window shifted by one entry shows.
    std::string writeSteppedFile(double seconds) {
        const int frames = static_cast<int>(seconds * 44100);
        std::vector<int16_t> samples;
        for (int k = 0; k < frames; ++k) {
            const int run = k / 256;
            // The remainder lies in 0..250, so the left level stays within -32000..32000 and fits
            // 16 bits. The right one stays within -28800..28800. Run 0 gives -32000 and 28800, run
            // 1 gives -22528 and 22200, so neighbouring runs differ in both channels.
            samples.push_back(static_cast<int16_t>(((run * 37) % 251 - 125) * 256));
            samples.push_back(static_cast<int16_t>(((run * 11) % 97 - 48) * -600));
        }
        const std::string path = dir.file("stepped.wav");
        EXPECT_TRUE(writePcmWav(path, samples));
        return path;
    }

    std::string writeDcFile(const std::string& name, int16_t level) {
        const std::string path = dir.file(name);
        // Makes 4000 interleaved samples, 2000 frames a channel, which is three whole entries at
        // 512 samples each. Calling it again with the same name replaces the contents under an
        // unchanged path.
        EXPECT_TRUE(writePcmWav(path, std::vector<int16_t>(2 * 2000, level)));
        return path;
    }

    // Waits until the cache holds an entry under the path's hash, which is the point from which a
    // new thumbnail can be answered without reading the file. A failed ASSERT leaves just this
    // helper; the calling test records the failure and runs on.
    static void waitForStore(QZAudioThumbnailCache& cache, const std::string& path) {
        ASSERT_TRUE(waitUntil([&] { return cacheHolds(*cache.getAudioThumbnailCache(), HashCode(path)); }));
    }

    ScopedTempDir dir{"orvane-qzthumb"};
};

TEST_F(QZAudioThumbnailTest, MakingNeedsAPathACacheAndWholeEntries) {
    QZAudioThumbnailCache cache(4);
    const std::string path = writeDcFile("dc.wav", 100);
    // The file exists and is readable, so each null result below comes from the one bad argument:
    // empty path, null cache, zero or negative samples per entry.
    EXPECT_EQ(QZAudioThumbnail::create("", &cache, 512), nullptr);
    EXPECT_EQ(QZAudioThumbnail::create(path, nullptr, 512), nullptr);
    EXPECT_EQ(QZAudioThumbnail::create(path, &cache, 0), nullptr);
    EXPECT_EQ(QZAudioThumbnail::create(path, &cache, -512), nullptr);
    const auto thumbnail = QZAudioThumbnail::create(path, &cache, 512);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->path(), path);
    EXPECT_EQ(thumbnail->delegate(), nullptr);
}

TEST_F(QZAudioThumbnailTest, ASecondThumbnailOfAFinishedFileIsCompleteAtOnce) {
    QZAudioThumbnailCache cache(4);
    const std::string path = writeDcFile("dc.wav", 16384);
    const auto first = QZAudioThumbnail::create(path, &cache, 512);
    ASSERT_NE(first, nullptr);
    waitForStore(cache, path);

    const auto second = QZAudioThumbnail::create(path, &cache, 512);
    ASSERT_NE(second, nullptr);
    // No wait comes before this check: the second thumbnail must be complete from the stored entry
    // as soon as it is made.
    EXPECT_EQ(second->progress(), 1.0);
    RecordingDelegate delegate;
    second->setDelegate(&delegate);
    // Setting a delegate on a finished thumbnail reports 1.0 exactly once, before setDelegate
    // returns.
    EXPECT_EQ(delegate.recorded(), std::vector<double>{1.0});
    EXPECT_EQ(second->delegate(), &delegate);
    EXPECT_EQ(second->getThumbDataStartTime(0, 1), first->getThumbDataStartTime(0, 1));
}

TEST_F(QZAudioThumbnailTest, ARemovedFileIsReadAgain) {
    QZAudioThumbnailCache cache(4);
    const std::string path = writeDcFile("dc.wav", 16384);
    const auto first = QZAudioThumbnail::create(path, &cache, 512);
    waitForStore(cache, path);
    // A constant 16384 is 64 steps of 256, and the pair's second value lies one step above the
    // first, giving 64 and 65. At 86 entries a second, 0.01 s is less than one entry, yet the
    // window must still hold entry 0, since at(0) throws on an empty list.
    ASSERT_EQ(first->getThumbDataStartTime(0, 0.01)[0].at(0), (LevelPair{64, 65}));

    // The file changes under the same path: the cache still answers...
    writeDcFile("dc.wav", -16384);
    const auto cached = QZAudioThumbnail::create(path, &cache, 512);
    EXPECT_EQ(cached->getThumbDataStartTime(0, 0.01)[0].at(0), (LevelPair{64, 65}));

    // ...until the path is removed.
    cache.removeThumbnail("/not/there.wav");
    cache.removeThumbnail("");
    cache.removeThumbnail(path);
    const auto reread = QZAudioThumbnail::create(path, &cache, 512);
    // The reread thumbnail is built in the background, so its progress and levels are checked
    // after its entry has reached the cache.
    waitForStore(cache, path);
    EXPECT_EQ(reread->progress(), 1.0);
    // The new level -16384 is -64 steps of 256, so the pair is -64 and -63, which proves that the
    // rewritten file was read.
    EXPECT_EQ(reread->getThumbDataStartTime(0, 0.01)[0].at(0), (LevelPair{-64, -63}));
}

TEST_F(QZAudioThumbnailTest, WindowsMapTimeThroughTheSamplesPerEntry) {
    const std::string path = writeSteppedFile(2.0);
    const ParsedWav wav = parseWav(path);
    struct Case {
        int samplesPerEntry;
        int first, last;
    };
    // perSecond = 44100 / N in integers: 86 and 172.
    for (const Case c : {Case{512, 86, 128}, Case{256, 172, 257}}) {
        SCOPED_TRACE(c.samplesPerEntry);
        QZAudioThumbnailCache cache(4);
        const auto thumbnail = QZAudioThumbnail::create(path, &cache, c.samplesPerEntry);
        waitForStore(cache, path);
        const std::vector<std::vector<LevelPair>> expected = {bruteForceEntries(wav, 0, c.samplesPerEntry),
                                                              bruteForceEntries(wav, 1, c.samplesPerEntry)};
        EXPECT_EQ(thumbnail->getThumbDataStartTime(1.0, 0.5), slice(expected, c.first, c.last));

        const int perSecond = 44100 / c.samplesPerEntry;
        const int lastEntry = static_cast<int>(expected[0].size()) - 1;
        // A start before 0 begins at entry 0; an end past the data stops at
        // the last entry.
        EXPECT_EQ(thumbnail->getThumbDataStartTime(-1.0, 1.5), slice(expected, 0, perSecond / 2 - 1));
        EXPECT_EQ(thumbnail->getThumbDataStartTime(1.5, 1e9), slice(expected, 3 * perSecond / 2, lastEntry));
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // An empty answer still has one list for each of the two channels, so callers can index
        // channels without checking first.
        const Window none(2);
        EXPECT_EQ(thumbnail->getThumbDataStartTime(nan, 1.0), none);
        EXPECT_EQ(thumbnail->getThumbDataStartTime(0.0, nan), none);
        // Times this large do not fit an integer index, so they have to be handled before any
        // conversion to one.
        EXPECT_EQ(thumbnail->getThumbDataStartTime(1e300, 1e300), none);
        EXPECT_EQ(thumbnail->getThumbDataStartTime(1.0, -0.5), none);
        EXPECT_EQ(thumbnail->getThumbDataStartTime(-1.0, INFINITY), slice(expected, 0, lastEntry));
    }
}

TEST_F(QZAudioThumbnailTest, FilesWithoutSoundNeverReachTheDelegate) {
    const std::string silent = dir.file("empty.wav");
    ASSERT_TRUE(writePcmWav(silent, {}));
    const std::string text = dir.file("text.wav");
    ASSERT_TRUE(writeFileText(text, "RIFF but not really"));
    QZAudioThumbnailCache cache(4);
    // Making a thumbnail succeeds for all three files, even the missing one. What shows the
    // failure is that progress stays at 0.0, no client is left on the slice thread and the
    // delegate gets no call.
    for (const std::string& path : {silent, text, dir.file("missing.mp3")}) {
        SCOPED_TRACE(path);
        const auto thumbnail = QZAudioThumbnail::create(path, &cache, 512);
        ASSERT_NE(thumbnail, nullptr);
        RecordingDelegate delegate;
        thumbnail->setDelegate(&delegate);
        EXPECT_EQ(thumbnail->progress(), 0.0);
        EXPECT_EQ(cache.getAudioThumbnailCache()->getTimeSliceThread().getNumClients(), 0);
        for (const auto& channel : thumbnail->getThumbDataStartTime(0, 10)) {
            // The loop accepts empty lists as well as zero-filled ones; any other level would be
            // data made up for a file without sound.
            for (const LevelPair& pair : channel) {
                EXPECT_EQ(pair, (LevelPair{0, 0}));
            }
        }
        EXPECT_TRUE(delegate.recorded().empty());
    }
}

} // namespace
