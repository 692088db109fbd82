/*
 * Plays lists of short clips through VideoSequenceProvider and checks which clip serves each time,
 * what the delegate is told and what comes out when a clip delivers no picture. A time in the
 * sequence is turned into a clip and an offset within it; the index carried by the frame read back
 * names both. The delegate records its calls as text and take() empties that record, so a
 * comparison covers just the calls since the last one. The final cases settle when a sequence
 * counts as valid.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MediaTestUtil.h"
#include "media/VideoSequenceProvider.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

// Clip files of 2 s (A), 3 s (B) and 1 s (C) at 10 fps; their frames carry
// 0.., 100.. and 200.. .
struct Clips {
    std::string a, b, c;
};

const Clips& clips() {
    // Runs on the first call, inside a test, so a failed write is reported as that test's failure;
    // later calls reuse the paths.
    static const Clips files = [] {
        Clips out;
        const struct {
            const char* name;
            int frames;
            int first;
            std::string* path;
        } clips[] = {{"clipA.mp4", 20, 0, &out.a}, {"clipB.mp4", 30, 100, &out.b}, {"clipC.mp4", 10, 200, &out.c}};
        for (const auto& s : clips) {
            TestVideoParams params;
            params.width = 32;
            params.height = 24;
            params.fps = 10.0;
            params.frames = s.frames;
            params.firstIndex = s.first;
            *s.path = cachedVideo(s.name, params);
        }
        return out;
    }();
    return files;
}

// The default size and rate are those of the clip files; tests pass 0 to have the values taken
// from the first clip.
VideoSequenceData sequence(const std::vector<std::pair<std::string, double>>& list, int width = 32,
                           int height = 24, double fps = 10.0) {
    VideoSequenceData data;
    data.mWidth = width;
    data.mHeight = height;
    data.mFps = fps;
    for (const auto& clip : list) {
        data.mVideos.push_back({clip.first, clip.second});
    }
    return data;
}

// The clips start at 0, 2 and 5 s and the sequence ends at 6 s.
VideoSequenceData abc() {
    return sequence({{clips().a, 2.0}, {clips().b, 3.0}, {clips().c, 1.0}});
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string comes
// back.
std::string name(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// Records every call; refuses the paths in `refused`.
class RecordingDelegate : public VideoSequenceDelegate {
public:
    bool fileUsed(const std::string& path, double offset) override {
        // The stream prints six significant digits, so an offset such as 1.2 - 1.0, slightly off
        // 0.2 in binary, is still recorded as "0.2".
        std::ostringstream event;
        event << "used " << name(path) << " " << offset;
        // Recorded before the answer is given, so refused requests are in the list too.
        mEvents.push_back(event.str());
        return mRefused.count(path) == 0;
    }
    void fileUnused(const std::string& path) override { mEvents.push_back("unused " + name(path)); }
    void unusedAll() override { mEvents.push_back("unusedAll"); }

    // The events since the last call.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(mEvents);
        return out;
    }

    std::set<std::string> mRefused;
    std::vector<std::string> mEvents;
};

using Events = std::vector<std::string>;

// FrameData frees the malloc'd copy that each call gets. The size comes from the metadata, so the
// copy must have the sequence's size; -2 stands for no frame and cannot be mistaken for a clip's
// index.
int currentSequenceIndex(VideoSequenceProvider& provider) {
    FrameData data(provider.getCurrentFrameData());
    if (!data) {
        return -2;
    }
    const VideoSourceMetadata& m = provider.getMetadata();
    return readIndexPattern(data.get(), m.mWidth, m.mHeight, m.mWidth * 4);
}

bool readSequenceAt(VideoSequenceProvider& provider, double seconds) {
    return provider.readFrame(nullptr, TimeUnit(seconds, 10.0));
}

} // namespace

TEST(VideoSequenceProvider, OpensTheClipOfEachTimeAndTellsTheDelegate) {
    RecordingDelegate delegate;
    {
        VideoSequenceProvider provider(abc(), nullptr, &delegate);
        ASSERT_TRUE(provider.isValid());
        EXPECT_EQ(provider.outputColorFormat(), ColorFormatRGBA);
        EXPECT_TRUE(provider.ownTexture());
        EXPECT_DOUBLE_EQ(provider.getMetadata().mDuration, 6.0);
        EXPECT_EQ(provider.getFilePath(), "");

        EXPECT_TRUE(readSequenceAt(provider, 0.0));
        EXPECT_EQ(delegate.take(), (Events{"used clipA.mp4 0"}));
        EXPECT_EQ(provider.getFilePath(), clips().a);
        EXPECT_EQ(currentSequenceIndex(provider), 0);

        // 2.0 s is both A's end and B's start; the later clip gets it, and A is given up before B
        // is asked for.
        readSequenceAt(provider, 2.0);
        EXPECT_EQ(delegate.take(), (Events{"unused clipA.mp4", "used clipB.mp4 0"}));
        EXPECT_EQ(currentSequenceIndex(provider), 100);

        // 4.5 - 2.0 = 2.5 s into B, frame 25, index 125; the time stamp stays in sequence time and
        // reads 4.5, not 2.5.
        readSequenceAt(provider, 4.5);
        EXPECT_TRUE(delegate.take().empty()) << "stays in B";
        EXPECT_EQ(currentSequenceIndex(provider), 125);
        EXPECT_DOUBLE_EQ(provider.getCurrentTimeStamp().seconds(), 4.5);

        // Offset 1.5 runs past C's end: the clip reader clamps it to C's
        // last frame.
        readSequenceAt(provider, 6.5);
        EXPECT_EQ(delegate.take(), (Events{"unused clipB.mp4", "used clipC.mp4 1.5"}));
        EXPECT_EQ(currentSequenceIndex(provider), 209);

        // Before the first start: A at offset 0.
        readSequenceAt(provider, -0.2);
        EXPECT_EQ(delegate.take(), (Events{"unused clipC.mp4", "used clipA.mp4 0"}));
        EXPECT_EQ(currentSequenceIndex(provider), 0);
    }
    // Destroying the provider sends unusedAll alone, with no separate call for clip A, which was
    // still in use.
    EXPECT_EQ(delegate.take(), (Events{"unusedAll"}));
}

TEST(VideoSequenceProvider, RefusedClipDeliversNoFrameAndIsAskedAgain) {
    RecordingDelegate delegate;
    delegate.mRefused.insert(clips().b);
    VideoSequenceProvider provider(abc(), nullptr, &delegate);
    readSequenceAt(provider, 0.5);
    delegate.take();
    EXPECT_TRUE(readSequenceAt(provider, 2.5));
    // A is released before the delegate is asked about B, so a refusal leaves no clip open and the
    // path empty.
    EXPECT_EQ(delegate.take(), (Events{"unused clipA.mp4", "used clipB.mp4 0.5"}));
    EXPECT_TRUE(provider.isValid());
    EXPECT_EQ(provider.getFilePath(), "");
    EXPECT_EQ(provider.getCurrentFrameData(), nullptr);
    EXPECT_FALSE(provider.updateTextureWithCurrentFrameData(nullptr, nullptr));
    // Asked again at every read in B's range.
    EXPECT_TRUE(readSequenceAt(provider, 3.0));
    // No "unused" comes first: a refused clip was never in use, so there is nothing to give back.
    EXPECT_EQ(delegate.take(), (Events{"used clipB.mp4 1"}));
    // A later allowed clip opens normally.
    EXPECT_TRUE(readSequenceAt(provider, 5.5));
    EXPECT_EQ(delegate.take(), (Events{"used clipC.mp4 0.5"}));
    EXPECT_EQ(currentSequenceIndex(provider), 205);

    // A clip without video keeps its path: each later read in its range
    // reports it unused before asking for it again.
    const std::string audio = mediaPath("seqtone3.m4a");
    ASSERT_TRUE(writeTestAudio(audio, 0.3));
    RecordingDelegate second;
    VideoSequenceProvider noVideo(sequence({{clips().a, 1.0}, {audio, 1.0}}), nullptr, &second);
    LogCapture quiet;
    readSequenceAt(noVideo, 0.5);
    EXPECT_TRUE(readSequenceAt(noVideo, 1.2));
    EXPECT_EQ(noVideo.getFilePath(), audio);
    EXPECT_EQ(noVideo.getCurrentFrameData(), nullptr);
    EXPECT_TRUE(readSequenceAt(noVideo, 1.5));
    EXPECT_EQ(second.take(), (Events{"used clipA.mp4 0.5", "unused clipA.mp4", "used seqtone3.m4a 0.2",
                                     "unused seqtone3.m4a", "used seqtone3.m4a 0.5"}));
}

TEST(VideoSequenceProvider, ZeroDurationClipIsNeverOpened) {
    RecordingDelegate delegate;
    VideoSequenceData data = sequence({{clips().a, 2.0}, {clips().b, 0.0}, {clips().c, 1.0}});
    VideoSequenceProvider provider(data, nullptr, &delegate);
    // 2 + 0 + 1: the listed durations count, not the length of the files, as B's file holds 3 s.
    EXPECT_DOUBLE_EQ(provider.getMetadata().mDuration, 3.0);
    // B and C both start at 2.0 s, and C gets that time. 2.5 and 3.5 stay in C, the last clamped
    // from offset 1.5 to its final frame, index 209.
    for (double t : {0.0, 1.99, 2.0, 2.5, 3.5}) {
        readSequenceAt(provider, t);
    }
    EXPECT_EQ(delegate.take(), (Events{"used clipA.mp4 0", "unused clipA.mp4", "used clipC.mp4 0"}));
    EXPECT_EQ(currentSequenceIndex(provider), 209);
}

TEST(VideoSequenceProvider, WithoutDelegateAndReadNextFrame) {
    VideoSequenceProvider provider(abc(), nullptr, nullptr);
    // The first call reads at the start, each later one a frame on.
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(provider.readNextFrame(nullptr));
        ASSERT_NEAR(provider.getCurrentTimeStamp().seconds(), i * 0.1, 1e-9);
        // A's last frame is shown in its own time slot.
        const int expected = i < 20 ? i : 100 + i - 20;
        // Read 19 shows A's last frame at 1.9 s, read 20 B's first at 2.0 s, index 100, and read
        // 24 ends at index 104.
        ASSERT_EQ(currentSequenceIndex(provider), expected) << i;
    }
    EXPECT_EQ(provider.getFilePath(), clips().b);
}

TEST(VideoSequenceProvider, FramesComeAtTheSequenceSize) {
    // Clips of 64 x 48 in a sequence declared 32 x 24: copies have the size
    // callers take from the metadata.
    TestVideoParams params;
    params.frames = 10;
    params.firstIndex = 40;
    const std::string big = cachedVideo("bigclip.mp4", params);
    VideoSequenceProvider provider(sequence({{big, 1.0}}), nullptr, nullptr);
    ASSERT_TRUE(readSequenceAt(provider, 0.0));
    // The helper reads the copy as rows of 32 * 4 = 128 bytes; a copy left at 64 x 48 would have
    // rows of 256 bytes and not line up.
    EXPECT_EQ(currentSequenceIndex(provider), 40);
}

TEST(VideoSequenceProvider, InvalidSequences) {
    const std::string missing = mediaPath("missing.mp4");
    const std::string audio = mediaPath("seqtone.m4a");
    ASSERT_TRUE(writeTestAudio(audio, 0.3));
    LogCapture quiet;
    // No clips; a missing or audio-only first clip when size or rate must come from it.
    EXPECT_FALSE(VideoSequenceProvider(VideoSequenceData(), nullptr, nullptr).isValid());
    EXPECT_FALSE(VideoSequenceProvider(sequence({{missing, 1.0}}, 0, 0, 0.0), nullptr, nullptr).isValid());
    // The size is given, but the missing rate alone is enough to need the first file, and an audio
    // file has none to offer.
    EXPECT_FALSE(VideoSequenceProvider(sequence({{audio, 1.0}}, 32, 24, 0.0), nullptr, nullptr).isValid());
    // Size and rate given: valid whatever the files.
    VideoSequenceProvider given(sequence({{missing, 1.0}}), nullptr, nullptr);
    EXPECT_TRUE(given.isValid());
    EXPECT_TRUE(readSequenceAt(given, 0.5)) << "a missing clip delivers nothing but is no failure";
    EXPECT_EQ(given.getCurrentFrameData(), nullptr);
    // Taken from the first clip.
    VideoSequenceProvider probed(sequence({{clips().a, 2.0}}, 0, 0, 0.0), nullptr, nullptr);
    EXPECT_TRUE(probed.isValid());
    EXPECT_EQ(probed.getMetadata().mWidth, 32);
    EXPECT_DOUBLE_EQ(probed.getMetadata().mFrameRate, 10.0);
    EXPECT_DOUBLE_EQ(probed.getMetadata().mDuration, 2.0);
}

// isVideoValid() does more than answer: it fills in a missing size or rate, and the rotation, on
// the object it is called on, so each case builds its own.
TEST(VideoSequenceData, IsVideoValidRules) {
    TestVideoParams params;
    params.frames = 6;
    params.fps = 25.0;
    params.rotation = 90;
    const std::string rotated = cachedVideo("seqrot.mp4", params);
    const std::string missing = mediaPath("nothing-here.mp4");
    const std::string audio = mediaPath("seqtone2.m4a");
    ASSERT_TRUE(writeTestAudio(audio, 0.3));
    LogCapture quiet;

    // Size and rate given: true without opening anything.
    VideoSequenceData given = sequence({{missing, 1.0}}, 1280, 720, 30.0);
    EXPECT_TRUE(given.isVideoValid());
    EXPECT_EQ(given.mRotate, 0);

    // Rate missing: taken from the first clip, with its rotation; the given
    // size stays.
    VideoSequenceData noRate = sequence({{rotated, 1.0}, {missing, 1.0}}, 100, 50, 0.0);
    EXPECT_TRUE(noRate.isVideoValid());
    EXPECT_DOUBLE_EQ(noRate.mFps, 25.0);
    EXPECT_EQ(noRate.mRotate, 90);
    EXPECT_EQ(noRate.mWidth, 100);
    EXPECT_EQ(noRate.mHeight, 50);

    VideoSequenceData noSize = sequence({{rotated, 1.0}}, 0, 0, 30.0);
    EXPECT_TRUE(noSize.isVideoValid());
    // The stored 64 x 48 is taken as it is, not turned to 48 x 64 for the rotation of 90; the
    // given rate of 30 also wins over the file's 25.
    EXPECT_EQ(noSize.mWidth, 64);
    EXPECT_EQ(noSize.mHeight, 48);
    EXPECT_DOUBLE_EQ(noSize.mFps, 30.0);

    VideoSequenceData firstMissing = sequence({{missing, 1.0}, {rotated, 1.0}}, 0, 0, 0.0);
    // There is no fallback to the second clip, though that one could supply size and rate.
    EXPECT_FALSE(firstMissing.isVideoValid());
    VideoSequenceData audioOnly = sequence({{audio, 1.0}}, 0, 0, 0.0);
    EXPECT_FALSE(audioOnly.isVideoValid());
    EXPECT_FALSE(VideoSequenceData().isVideoValid());
}
