/*
 * Checks a reader that plays a list of audio files one after another as a single stream. The
 * fixture writes two index files, whose sample values encode their own position, and the tests
 * combine them into a sequence with a zero-length entry in between. What is read is compared with
 * the index value due at that position, so a piece placed one sample early or late fails.
 */
#include <gtest/gtest.h>

#include "audio/AudioSequenceReader.h"
#include "audio/AudioTestSupport.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane::Audio;
using namespace Orvane::Test;

namespace {

class AudioSequenceReaderTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(writeIndexWav(first, 2 * 44100, 2));
        ASSERT_TRUE(writeIndexWav(second, 3 * 44100, 2));
    }
    // The middle entry names a file that is never written, so only its duration of 0 keeps it out
    // of the sequence. The last path is a parameter so that a test can name a file that does not
    // exist yet.
    AudioSequenceData data(const std::string& secondPath) const {
        AudioSequenceData sequence;
        sequence.audioList = {{2.0, first}, {0.0, dir.file("skipped.wav")}, {3.0, secondPath}};
        return sequence;
    }

    // Has to stay ahead of the two paths: members are initialised in declaration order, and both
    // paths are built from dir.
    ScopedTempDir dir{"orvane-audio"};
    const std::string first = dir.file("first.wav");
    const std::string second = dir.file("second.wav");
};

TEST_F(AudioSequenceReaderTest, PiecesFollowEachOtherAndZeroDurationsAreSkipped) {
    AudioSequenceData sequence = data(second);
    AudioSequenceReader reader(sequence);
    ASSERT_TRUE(reader.valid());
    // Rate and channels come from the first piece.
    EXPECT_EQ(reader.sampleRate, 44100.0);
    EXPECT_EQ(reader.numChannels, 2u);
    // 2 s and 3 s at 44100 Hz; the skipped entry adds nothing.
    EXPECT_EQ(reader.lengthInSamples, 5 * 44100);

    const StereoSpan start = readStereo(reader, 1000, 500);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(start.left[i], indexSampleFloat(1000 + i, 0));
    }
    // The second piece starts at 88200: 100000 is its sample 11800.
    const StereoSpan later = readStereo(reader, 100000, 2000);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(later.left[i], indexSampleFloat(11800 + i, 0));
        ASSERT_EQ(later.right[i], indexSampleFloat(11800 + i, 1));
    }
}

TEST_F(AudioSequenceReaderTest, AMissingPieceReadsSilenceUntilItAppears) {
    const std::string late = dir.file("late.wav");
    AudioSequenceData sequence = data(late);
    AudioSequenceReader reader(sequence);
    ASSERT_TRUE(reader.valid());
    StereoSpan span;
    // Sample 100000 lies in the second piece, whose file is absent. The read reports failure but
    // still has to overwrite the 7.0 that readGeneral puts into the buffers.
    EXPECT_FALSE(readGeneral(reader, 100000, 1000, span));
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(span.left[i], 0.0f);
        ASSERT_EQ(span.right[i], 0.0f);
    }
    // Written while the reader is alive: the same object must find the file on its next read.
    ASSERT_TRUE(writeIndexWav(late, 3 * 44100, 2));
    EXPECT_TRUE(readGeneral(reader, 100000, 1000, span));
    EXPECT_EQ(span.left[0], indexSampleFloat(11800, 0));
}

TEST_F(AudioSequenceReaderTest, InvalidDataGivesAnEmptyReader) {
    AudioSequenceData empty;
    EXPECT_FALSE(AudioSequenceReader(empty).valid());
    AudioSequenceData unreadable;
    unreadable.audioList = {{2.0, dir.file("missing.wav")}};
    AudioSequenceReader reader(unreadable);
    EXPECT_FALSE(reader.valid());
    StereoSpan span;
    EXPECT_FALSE(readGeneral(reader, 0, 100, span));
    EXPECT_EQ(span.left[99], 0.0f);
}

} // namespace
