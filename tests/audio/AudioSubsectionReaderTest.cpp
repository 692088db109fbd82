/*
 * Checks a window onto part of another reader: how its length is cut at the source end, what reads
 * beyond that end return, and how the window is moved afterwards.
 */
#include <gtest/gtest.h>

#include "audio/AudioFFmpegReader.h"
#include "audio/AudioSubsectionReader.h"
#include "audio/AudioTestSupport.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane::Audio;
using namespace Orvane::Test;

namespace {

TEST(AudioSubsectionReaderTest, AWindowPastTheSourceEndIsCutAndReadsSilenceBeyondIt) {
    ScopedTempDir dir("orvane-audio");
    const std::string path = dir.file("short.wav");
    ASSERT_TRUE(writeIndexWav(path, 1500, 2));
    auto* source = new AudioFFmpegReader(path.c_str());
    AudioSubsectionReader window(source, 1000, 1000, true);
    ASSERT_TRUE(window.valid());
    // 1000 samples are asked for from 1000 on, but the source ends at 1500.
    EXPECT_EQ(window.lengthInSamples, 500);
    EXPECT_EQ(window.sampleRate, 44100.0);
    EXPECT_EQ(window.numChannels, 2u);

    // Window sample 400 is source sample 1400, so 100 real frames are left and the other 200 must
    // be zero, not the 7.0 filled in by readStereo.
    const StereoSpan span = readStereo(window, 400, 300);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(span.left[i], indexSampleFloat(1400 + i, 0));
        ASSERT_EQ(span.right[i], indexSampleFloat(1400 + i, 1));
    }
    for (int i = 100; i < 300; ++i) {
        ASSERT_EQ(span.left[i], 0.0f);
        ASSERT_EQ(span.right[i], 0.0f);
    }

    window.setStartSampleAndLength(100, 50);
    EXPECT_EQ(window.lengthInSamples, 50);
    // A start past the source end gives an empty window, not a negative length.
    window.setStartSampleAndLength(2000, 50);
    EXPECT_EQ(window.lengthInSamples, 0);
}

} // namespace
