// Tracks of one sound file share its decoded sound: one copy for all but the
// first track, released with the last, decoded anew when the file changes,
// and never past its bounds. (That a mix of shared tracks is the same, bit
// for bit, as one of tracks reading the file themselves is the mix hash in
// AudioTrackManagerTest.)

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/AudioTrackManager.h"
#include "audio/SharedSound.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane::Audio;
using namespace Orvane::Test;

namespace {

// A track of `path` sounding from `start` seconds.
std::string addFileTrack(AudioTrackManager& mixer, const std::string& path, float start, float clipStart) {
    AudioTrackInfo info;
    info.path = path;
    info.start = start;
    info.inPoint = start;
    info.clipStart = clipStart;
    return mixer.addTrack(info, nullptr);
}

} // namespace

TEST(SharedSoundTest, TracksAfterTheFirstShareOneCopyReleasedWithTheLast) {
    ScopedTempDir dir{"orvane-shared-sound"};
    const std::string path = dir.file("index.wav");
    ASSERT_TRUE(writeIndexWav(path, 44100, 2, 44100));
    const size_t copy = 44100 * 2 * sizeof(float);
    {
        AudioTrackManager mixer;
        ASSERT_FALSE(addFileTrack(mixer, path, 0.0f, 0.0f).empty());
        // One track reads the file itself, as it always did.
        EXPECT_FALSE(SharedSound::isShared(path));
        EXPECT_EQ(SharedSound::heldBytes(), 0u);
        std::vector<std::string> ids;
        for (int i = 0; i < 20; ++i) {
            ids.push_back(addFileTrack(mixer, path, 0.1f * static_cast<float>(i), 0.01f * static_cast<float>(i)));
            ASSERT_FALSE(ids.back().empty()) << i;
        }
        EXPECT_TRUE(SharedSound::isShared(path));
        EXPECT_EQ(SharedSound::heldBytes(), copy);
        for (const std::string& id : ids) {
            mixer.removeTrack(id);
        }
        EXPECT_EQ(SharedSound::heldBytes(), 0u);
        // The first track is still there: a new second track shares again.
        ASSERT_FALSE(addFileTrack(mixer, path, 0.0f, 0.0f).empty());
        EXPECT_EQ(SharedSound::heldBytes(), copy);
    }
    EXPECT_EQ(SharedSound::heldBytes(), 0u);
}

TEST(SharedSoundTest, ReadsTheFilesSamplesAndSilenceAroundThem) {
    ScopedTempDir dir{"orvane-shared-read"};
    const std::string path = dir.file("index.wav");
    ASSERT_TRUE(writeIndexWav(path, 1000, 2, 44100));
    std::unique_ptr<AudioReader> reader = SharedSound::reader(path);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, 1000);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    for (const int64_t from : {int64_t{-10}, int64_t{500}, int64_t{990}, int64_t{2000}}) {
        SCOPED_TRACE(from);
        AudioBuffer<float> buffer(2, 20);
        reader->read(&buffer, 0, 20, from, true, true);
        for (int i = 0; i < 20; ++i) {
            const int64_t k = from + i;
            for (int ch = 0; ch < 2; ++ch) {
                const float expected = k >= 0 && k < 1000 ? indexSampleFloat(k, ch) : 0.0f;
                ASSERT_EQ(buffer.getReadPointer(ch)[i], expected) << "sample " << k << " channel " << ch;
            }
        }
    }
    // The file written anew under the same name is decoded anew; the first
    // reader keeps what it read.
    ASSERT_TRUE(writeIndexWav(path, 600, 2, 22050));
    std::unique_ptr<AudioReader> again = SharedSound::reader(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->lengthInSamples, 600);
    EXPECT_EQ(again->sampleRate, 22050.0);
    EXPECT_EQ(reader->lengthInSamples, 1000);
}

// A file whose two channels take more than kMaxFileBytes as float is not
// decoded whole: its tracks read it themselves.
TEST(SharedSoundTest, AFileLongerThanTheBoundIsNotShared) {
    ScopedTempDir dir{"orvane-shared-long"};
    const std::string path = dir.file("long.wav");
    const int64_t samples = static_cast<int64_t>(SharedSound::kMaxFileBytes / (2 * sizeof(float))) + 1;
    ASSERT_TRUE(writeIndexWav(path, samples, 2, 44100));
    EXPECT_EQ(SharedSound::reader(path), nullptr);
    AudioTrackManager mixer;
    ASSERT_FALSE(addFileTrack(mixer, path, 0.0f, 0.0f).empty());
    ASSERT_FALSE(addFileTrack(mixer, path, 1.0f, 0.0f).empty());
    EXPECT_FALSE(SharedSound::isShared(path));
    EXPECT_EQ(SharedSound::heldBytes(), 0u);
}
