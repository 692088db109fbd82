/*
 * Tests the mixer from track description to output samples: a test adds tracks on an index file,
 * starts the manager, pulls blocks and compares them with computed values. The file encodes each
 * frame's position in its left and right samples, so decodePosition recovers which source frame
 * reached the output, and chainSample gives the value that a frame should have. Descriptions are
 * in seconds, which the loops turn into sample indices at 44100 Hz. The fixture switches
 * read-ahead off, and the tests that need it switch it on again. The last test uses mixers of its
 * own and pins a whole mix by its hash.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <regex>
#include <thread>
#include <vector>

#include <sonic.h>

#include "audio/AudioFFmpegReader.h"
#include "audio/AudioTrackManager.h"
#include "audio/MixerTestSupport.h"
#include "audio/Thread.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane::Audio;
using namespace Orvane::Test;

namespace {

class AudioTrackManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        wav = dir.file("index.wav");
        ASSERT_TRUE(writeIndexWav(wav, 10 * 44100, 2));
        manager.prepareToPlay(kMixBlock, 44100);
        // A late read-ahead block plays as silence by design; a loaded test
        // machine makes blocks late, so the mixing tests pull directly. The
        // read-ahead path keeps its own tests below.
        manager.setReadAhead(false);
    }

    // A track on the index file; "" when refused.
    std::string add(float start, float in, float out, float fadeIn = 0, float fadeOut = 0, float volume = 1) {
        // start is the point on the timeline where the clip's first sample lies, while the in and
        // out points bound what is heard of it, also in timeline seconds. An out point of 0 sets
        // no end.
        AudioTrackInfo info;
        info.path = wav;
        info.start = start;
        info.inPoint = in;
        info.outPoint = out;
        info.fadeIn = fadeIn;
        info.fadeOut = fadeOut;
        info.volume = volume;
        // With a null reader the manager opens info.path itself.
        return manager.addTrack(info, nullptr);
    }

    ScopedTempDir dir{"orvane-mixer"};
    std::string wav;
    AudioTrackManager manager;
};

TEST_F(AudioTrackManagerTest, OneTrackAtSpeedOneDeliversTheSourcePositionsExactly) {
    manager.setReadAhead(true);
    ASSERT_FALSE(add(0, 0, 3).empty());
    manager.start();
    const Pulled out = pullBlocks(manager, 20);
    // At speed 1 and volume 1 the chain must leave the samples alone, so output index k has to
    // decode to source position k.
    for (size_t k = 0; k < out.left.size(); ++k) {
        ASSERT_EQ(decodePosition(out.left[k], out.right[k]), static_cast<int64_t>(k)) << k;
        ASSERT_NEAR(out.left[k], chainSample(static_cast<int64_t>(k), 0), 1e-6);
    }
}

TEST_F(AudioTrackManagerTest, IsSilentAndStillBeforeStart) {
    ASSERT_FALSE(add(0, 0, 3).empty());
    // Pulling before start must give zeros without moving the position; otherwise playback would
    // begin three blocks into the track.
    const Pulled out = pullBlocks(manager, 3);
    for (float v : out.left) {
        ASSERT_EQ(v, 0.0f);
    }
    EXPECT_EQ(manager.currentSamplePos(), 0);
}

TEST_F(AudioTrackManagerTest, TwoTracksAreSummedWithoutLimiting) {
    ASSERT_FALSE(add(0, 0, 5).empty());
    ASSERT_FALSE(add(1, 1, 5).empty());
    manager.start();
    const Pulled out = pullBlocks(manager, 60);
    for (int64_t k = 0; k < static_cast<int64_t>(out.left.size()); ++k) {
        // The second track enters at 1 s, sample 44100, with the beginning of its source, so its
        // index lags by that much. The two are added at full gain.
        const float expected = chainSample(k, 0) + (k >= 44100 ? chainSample(k - 44100, 0) : 0.0f);
        ASSERT_NEAR(out.left[static_cast<size_t>(k)], expected, 1e-6) << k;
    }
}

// Three tracks at their own volumes, two of them at speed 1.25 through the
// tempo stage, as an export pulls them: every sample equals the sum a plain
// sonic stream per track gives on the same 16-bit samples (÷32767), each
// scaled by its volume, added in track order. The tolerance (1e-6) is far
// below one 16-bit step (3e-5).
TEST_F(AudioTrackManagerTest, TracksAtSpeedAndVolumeMixAsPlainSonicStreams) {
    struct Track {
        float speed;
        float volume;
        float clipStart;
    };
    // The first and third tracks share a speed but read from different places, so state shared
    // between their tempo stages would show in the sum.
    const Track kTracks[] = {{1.25f, 0.5f, 0}, {1, 0.8f, 1}, {1.25f, 1.5f, 2}};
    constexpr int kBlocks = 40;
    constexpr int kFrames = kBlocks * kMixBlock;
    std::vector<float> expectedLeft(kFrames, 0.0f);
    std::vector<float> expectedRight(kFrames, 0.0f);
    for (const Track& t : kTracks) {
        AudioTrackInfo info;
        info.path = wav;
        info.outPoint = 5;
        info.speed = t.speed;
        info.volume = t.volume;
        info.clipStart = t.clipStart;
        ASSERT_FALSE(manager.addTrack(info, nullptr).empty());

        // A plain stream fed the whole clip at once: the tempo stage must
        // not depend on how the mix cuts its input.
        sonicStream stream = sonicCreateStream(44100, 2);
        sonicSetSpeed(stream, t.speed);
        const int64_t first = static_cast<int64_t>(t.clipStart * 44100);
        // At speed 1.25 each output frame uses 1.25 input frames. The extra 8192 cover what sonic
        // holds back, since the stream is never flushed.
        const int inputFrames = static_cast<int>(kFrames * t.speed) + 8192;
        std::vector<short> in(2 * static_cast<size_t>(inputFrames));
        for (int i = 0; i < inputFrames; ++i) {
            in[2 * static_cast<size_t>(i)] = indexSample(first + i, 0);
            in[2 * static_cast<size_t>(i) + 1] = indexSample(first + i, 1);
        }
        // A result of 0 means that sonic could not grow its buffer.
        ASSERT_NE(sonicWriteShortToStream(stream, in.data(), inputFrames), 0);
        std::vector<short> out(2 * static_cast<size_t>(kFrames));
        ASSERT_EQ(sonicReadShortFromStream(stream, out.data(), kFrames), kFrames);
        sonicDestroyStream(stream);
        for (size_t k = 0; k < static_cast<size_t>(kFrames); ++k) {
            // The volume is applied in float after the tempo stage, so a volume of 1.5 cannot clip
            // at the 16-bit limit.
            expectedLeft[k] += static_cast<float>(out[2 * k]) / 32767.0f * t.volume;
            expectedRight[k] += static_cast<float>(out[2 * k + 1]) / 32767.0f * t.volume;
        }
    }
    manager.start();
    const Pulled mixed = pullBlocks(manager, kBlocks);
    for (size_t k = 0; k < static_cast<size_t>(kFrames); ++k) {
        ASSERT_NEAR(mixed.left[k], expectedLeft[k], 1e-6) << k;
        ASSERT_NEAR(mixed.right[k], expectedRight[k], 1e-6) << k;
    }
}

TEST_F(AudioTrackManagerTest, FadeInRampsFromSilenceAlsoAfterASeek) {
    ASSERT_FALSE(add(0.5f, 0.5f, 5, 1.0f).empty());
    manager.start();
    const Pulled out = pullBlocks(manager, 50);
    // The track enters at 0.5 s, which is sample 22050.
    for (int64_t k = 0; k < 22050; ++k) {
        ASSERT_EQ(out.left[static_cast<size_t>(k)], 0.0f) << k;
    }
    // The fade lasts 1 s and adds 1/44100 of gain per sample: 0 at sample 22050, 0.5 at sample
    // 44100 and full gain from 66150 on.
    for (int64_t k = 22050; k < 66150; ++k) {
        const float expected = chainSample(k - 22050, 0) * static_cast<float>(k - 22050) / 44100.0f;
        ASSERT_NEAR(out.left[static_cast<size_t>(k)], expected, 1e-6) << k;
    }

    // A seek into the fade must go on with the gain due at that time, 0.2 at 0.7 s, and not begin
    // the ramp again.
    manager.setPosition(0.7f);
    const int64_t from = static_cast<int64_t>(0.7 * 44100);
    const Pulled after = pullBlocks(manager, 10);
    for (int64_t i = 0; i < static_cast<int64_t>(after.left.size()) && from + i < 66150; ++i) {
        const int64_t k = from + i;
        const float expected = chainSample(k - 22050, 0) * static_cast<float>(k - 22050) / 44100.0f;
        ASSERT_NEAR(after.left[static_cast<size_t>(i)], expected, 1e-6) << k;
    }
}

TEST_F(AudioTrackManagerTest, FadeOutReachesSilenceAtTheTrackEnd) {
    ASSERT_FALSE(add(0, 0, 3, 0, 1.0f).empty());
    // The total reaches past the track's end at 3 s, so the last loop can check the silence that
    // follows.
    manager.setTotalLength(4);
    manager.start();
    const Pulled out = pullBlocks(manager, 100);
    // The steady part is checked at every seventh sample, the fade and the silence at each one.
    for (int64_t k = 0; k < 88200; k += 7) {
        ASSERT_NEAR(out.left[static_cast<size_t>(k)], chainSample(k, 0), 1e-6) << k;
    }
    // The fade fills the last second before the out point. The gain is still 1 at sample 88200 and
    // 1/44100 at 132299, so zero falls on the end itself.
    for (int64_t k = 88200; k < 132300; ++k) {
        const float expected = chainSample(k, 0) * static_cast<float>(132300 - k) / 44100.0f;
        ASSERT_NEAR(out.left[static_cast<size_t>(k)], expected, 1e-6) << k;
    }
    for (int64_t k = 132300; k < 147000; ++k) {
        ASSERT_EQ(out.left[static_cast<size_t>(k)], 0.0f) << k;
    }
}

TEST_F(AudioTrackManagerTest, AVolumeRangeOverridesTheVolumeWithOneBlockRamps) {
    const std::string id = add(0, 0, 5, 0, 0, 0.8f);
    ASSERT_FALSE(id.empty());
    // The range replaces the track's volume: from 2 to 3 s the gain is 0.5, not 0.8 x 0.5.
    manager.setTrackVolumeRange(id, 2, 3, 0.5f);
    manager.start();
    const Pulled out = pullBlocks(manager, 100);
    auto at = [&](int64_t k) { return out.left[static_cast<size_t>(k)]; };
    // The change is spread over the first block of the range, sample 88200 onwards; halfway
    // through, the gain is 0.65.
    for (int i = 0; i < kMixBlock; ++i) {
        const int64_t k = 88200 + i;
        const float gain = 0.8f + (0.5f - 0.8f) * static_cast<float>(i) / kMixBlock;
        ASSERT_NEAR(at(k), chainSample(k, 0) * gain, 1e-6) << k;
    }
    for (int64_t k = 88200 + kMixBlock; k < 132300; ++k) {
        ASSERT_NEAR(at(k), chainSample(k, 0) * 0.5f, 1e-6) << k;
    }
    // The way back starts at the end of the range, so the volume of 0.8 is reached only one block
    // after 3 s.
    for (int i = 0; i < kMixBlock; ++i) {
        const int64_t k = 132300 + i;
        const float gain = 0.5f + (0.8f - 0.5f) * static_cast<float>(i) / kMixBlock;
        ASSERT_NEAR(at(k), chainSample(k, 0) * gain, 1e-6) << k;
    }
}

TEST_F(AudioTrackManagerTest, ALoopedClipWindowRepeats) {
    AudioTrackInfo info;
    info.path = wav;
    info.outPoint = 3;
    info.clipStart = 0.5f;
    info.clipEnd = 1.0f;
    info.loop = true;
    ASSERT_FALSE(manager.addTrack(info, nullptr).empty());
    manager.start();
    const Pulled out = pullBlocks(manager, 80);
    // The window from 0.5 to 1.0 s is 22050 samples long and also begins at source sample 22050.
    // Output 22049 reads source 44099, and output 22050 is back at 22050 without a gap.
    for (int64_t k = 0; k < 117600; ++k) {
        ASSERT_EQ(decodePosition(out.left[static_cast<size_t>(k)], out.right[static_cast<size_t>(k)]),
                  22050 + k % 22050)
            << k;
    }
}

// Switching read-ahead off (as exports do) after tracks exist keeps every
// sample in place, also past a position already pulled.
TEST_F(AudioTrackManagerTest, ReadAheadSwitchedOffKeepsTheSamples) {
    manager.setReadAhead(true);
    ASSERT_FALSE(add(0, 0, 5).empty());
    manager.start();
    Pulled out = pullBlocks(manager, 10);
    // Whatever has been buffered ahead by now must be neither dropped nor played twice, or the
    // positions would jump where the two pulls meet.
    manager.setReadAhead(false);
    const Pulled more = pullBlocks(manager, 30);
    out.left.insert(out.left.end(), more.left.begin(), more.left.end());
    out.right.insert(out.right.end(), more.right.begin(), more.right.end());
    for (size_t k = 0; k < out.left.size(); ++k) {
        ASSERT_EQ(decodePosition(out.left[k], out.right[k]), static_cast<int64_t>(k)) << k;
    }
}

TEST_F(AudioTrackManagerTest, ASeekRepositionsTracksToTrackTime) {
    // Neither track has an end. The one at 11 s must stay silent after the seek to 10 s; if it
    // sounded, the sum would no longer decode to a position.
    ASSERT_FALSE(add(2, 2, 0).empty());
    ASSERT_FALSE(add(11, 11, 0).empty());
    manager.start();
    pullBlocks(manager, 2);
    manager.setPosition(10);
    const Pulled out = pullBlocks(manager, 3);
    for (size_t i = 0; i < out.left.size(); ++i) {
        // Ten seconds on the timeline is 8 s into a source that starts at 2 s.
        ASSERT_EQ(decodePosition(out.left[i], out.right[i]), 8 * 44100 + static_cast<int64_t>(i)) << i;
    }
}

TEST_F(AudioTrackManagerTest, SplitHalvesContinueTheSourceWithoutASilentBlock) {
    const std::string id = add(1, 1, 5);
    ASSERT_FALSE(id.empty());
    // The split time counts from the track's beginning at 1 s, so 2 puts the cut at 3 s on the
    // timeline and gives the parts 1 to 3 and 3 to 5.
    const std::string second = manager.splitTrack(id, 2);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, id);
    EXPECT_FLOAT_EQ(manager.getTrackInfo(id)->outPoint, 3);
    EXPECT_FLOAT_EQ(manager.getTrackInfo(second)->inPoint, 3);
    EXPECT_FLOAT_EQ(manager.getTrackInfo(second)->outPoint, 5);
    // Playback starts half a second before the cut, so the pulled blocks run across it and a
    // silent block would break the row of positions.
    manager.setPosition(2.5f);
    manager.start();
    const Pulled out = pullBlocks(manager, 40);
    // The source position is the timeline position less the start of 1 s: 110250 - 44100 = 66150.
    const int64_t first = static_cast<int64_t>(2.5 * 44100) - 44100;
    for (size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_EQ(decodePosition(out.left[i], out.right[i]), first + static_cast<int64_t>(i)) << i;
    }
    EXPECT_TRUE(manager.splitTrack(add(0, 0, 0), 1).empty()); // no out point
}

TEST_F(AudioTrackManagerTest, TimingEdits) {
    const std::string id = add(0, 2, 6);
    // The in point stays in place and the distances from it are divided by the speed: the out
    // point becomes 2 + 4 / 2 = 4 and the start 2 - 2 / 2 = 1.
    manager.setTrackSpeed(id, 2);
    EXPECT_FLOAT_EQ(manager.getTrackInfo(id)->start, 1);
    EXPECT_FLOAT_EQ(manager.getTrackInfo(id)->outPoint, 4);
    EXPECT_FLOAT_EQ(manager.getTrackInfo(id)->inPoint, 2);

    const std::string moved = add(1, 2, 0);
    // The in point goes to 4 and the start moves by the same 2 s, so the track still begins with
    // the same part of its source.
    manager.moveTrackTo(moved, 4);
    EXPECT_FLOAT_EQ(manager.getTrackInfo(moved)->inPoint, 4);
    EXPECT_FLOAT_EQ(manager.getTrackInfo(moved)->start, 3);

    // Zero, negative and non-finite values are ignored and not held to a limit: the speed keeps
    // the 2 set above and the pitch its initial 1.
    for (float bad : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
        manager.setTrackSpeed(id, bad);
        manager.setTrackPitch(id, bad);
    }
    EXPECT_FLOAT_EQ(manager.getTrackSpeed(id), 2);
    EXPECT_FLOAT_EQ(manager.getTrackPitch(id), 1);
    // An unknown id is no error. The update reports true, and the getters fall back to a pitch of
    // 1 and a gain of 0.
    EXPECT_TRUE(manager.updateTrackInfo("no such id", AudioTrackInfo()));
    EXPECT_EQ(manager.getTrackPitch("no such id"), 1.0f);
    EXPECT_EQ(manager.getTrackGain("no such id"), 0.0f);
}

// Speed and pitch outside 1/16 to 16: the setters hold them with a log
// line, a description carrying them is refused whole.
TEST_F(AudioTrackManagerTest, SpeedAndPitchAreHeldToTheirRange) {
    const std::string id = add(0, 0, 6);
    struct Case {
        float given, held;
    };
    // 1e-40 is too small for a normal float but still above zero, so it is raised to 1/16 and not
    // ignored as zero would be. 16 itself lies within the range.
    for (const Case& c : {Case{1e9f, 16}, Case{1e-9f, 1.0f / 16}, Case{1e-40f, 1.0f / 16}, Case{16, 16}}) {
        SCOPED_TRACE(c.given);
        // A capture for each case, so a line logged by an earlier case cannot satisfy the search.
        Orvane::Test::LogCapture log;
        manager.setTrackPitch(id, c.given);
        manager.setTrackSpeed(id, c.given);
        const std::string text = log.stop();
        EXPECT_EQ(manager.getTrackPitch(id), c.held);
        EXPECT_EQ(manager.getTrackSpeed(id), c.held);
        if (c.given != c.held) {
            EXPECT_NE(text.find("Audio track " + id + ": pitch "), std::string::npos) << text;
            EXPECT_NE(text.find("held to"), std::string::npos) << text;
        }
    }
    // Carries the 16 left by the last case. The refused updates below must leave it standing,
    // which the final check confirms.
    AudioTrackInfo info = *manager.getTrackInfo(id);
    for (float bad : {1e5f, 1e-6f, 17.0f}) {
        info.pitch = bad;
        EXPECT_FALSE(manager.updateTrackInfo(id, info)) << bad;
        AudioTrackInfo fresh;
        fresh.path = wav;
        fresh.speed = bad;
        EXPECT_TRUE(manager.addTrack(fresh, nullptr).empty()) << bad;
    }
    EXPECT_EQ(manager.getTrackPitch(id), 16.0f);
}

TEST_F(AudioTrackManagerTest, RefusedDescriptionsDeleteTheReaderAndFreshIdsHaveTheirForm) {
    AudioTrackInfo early;
    // The in point lies before the start, where the clip has no samples yet.
    early.inPoint = 1;
    early.start = 2;
    EXPECT_EQ(manager.addTrack(early, new AudioFFmpegReader(wav.c_str())), "");
    AudioTrackInfo inverted;
    inverted.clipStart = 3;
    inverted.clipEnd = 2;
    EXPECT_EQ(manager.addTrack(inverted, new AudioFFmpegReader(wav.c_str())), "");
    AudioTrackInfo slow;
    slow.path = wav;
    slow.speed = 0;
    EXPECT_EQ(manager.addTrack(slow, nullptr), "");
    // 1e18 s is 4.4e22 samples: no 64-bit count holds it.
    AudioTrackInfo far;
    far.path = wav;
    far.start = far.inPoint = 1e18f;
    far.outPoint = 2e18f;
    EXPECT_EQ(manager.addTrack(far, nullptr), "");
    // The short form of addTrack has to refuse the same range.
    EXPECT_EQ(manager.addTrack(wav, 1e18f), "");
    EXPECT_EQ(manager.addTrack(dir.file("missing.wav"), 0), "");
    EXPECT_TRUE(manager.allTracks().empty());

    const std::string id = add(0, 0, 1);
    // A generated id is 15 letters or digits followed by two decimal numbers, each after a dash.
    EXPECT_TRUE(std::regex_match(id, std::regex("^[0-9A-Za-z]{15}-\\d+-\\d+$"))) << id;
    AudioTrackInfo named;
    named.path = wav;
    // An id given by the caller is kept as it is; the copy must not share it, since tracks are
    // addressed by id.
    named.id = "music";
    EXPECT_EQ(manager.addTrack(named, nullptr), "music");
    EXPECT_NE(manager.copyTrack("music"), "music");
}

TEST_F(AudioTrackManagerTest, AClipStartPastTheFileEndIsSilence) {
    AudioTrackInfo info;
    info.path = wav;
    // The file lasts 10 s, so the window from 20 s on holds no samples and the loop has nothing to
    // repeat. The track is still accepted.
    info.clipStart = 20;
    info.loop = true;
    info.outPoint = 1;
    ASSERT_FALSE(manager.addTrack(info, nullptr).empty());
    manager.start();
    for (float v : pullBlocks(manager, 5).left) {
        ASSERT_EQ(v, 0.0f);
    }
}

TEST_F(AudioTrackManagerTest, StopFadesTheNextBlockOrGivesUpUnpulled) {
    ASSERT_FALSE(add(0, 0, 5).empty());
    manager.start();
    pullBlocks(manager, 2);
    // stop() blocks its caller until a further block has been pulled to carry the fade, so that
    // pull needs a second thread. It waits for isPlaying to turn false, which shows that stop()
    // has begun.
    std::thread puller([&] {
        while (manager.isPlaying()) {
            Orvane::Audio::Thread::sleep(1);
        }
        const Pulled last = pullBlocks(manager, 2);
        // The fade covers the first 256 samples and falls in a straight line, with half the gain
        // left at sample 128. Two blocks were pulled before, so the source goes on at 2 *
        // kMixBlock.
        for (int i = 0; i < 256; ++i) {
            const int64_t k = 2 * kMixBlock + i;
            EXPECT_NEAR(last.left[static_cast<size_t>(i)], chainSample(k, 0) * (1.0f - i / 256.0f), 1e-6)
                << i;
        }
        for (size_t i = 256; i < last.left.size(); ++i) {
            EXPECT_EQ(last.left[i], 0.0f) << i;
        }
    });
    manager.stop();
    puller.join();
    EXPECT_FALSE(manager.isPlaying());

    manager.start();
    const auto began = std::chrono::steady_clock::now();
    // Nobody pulls any more, so stop() has to end its wait by itself. The upper bound leaves room
    // for a slow machine.
    manager.stop();
    const auto waited = std::chrono::steady_clock::now() - began;
    EXPECT_GE(waited, std::chrono::milliseconds(800));
    EXPECT_LE(waited, std::chrono::milliseconds(3000));
}

TEST_F(AudioTrackManagerTest, WithoutTracksTheFirstBlockEndsTheStream) {
    AudioTrackManager empty;
    empty.prepareToPlay(kMixBlock, 44100);
    empty.start();
    // With nothing to play, a single pull finishes the stream and ends playback without a call of
    // stop().
    pullBlocks(empty, 1);
    EXPECT_TRUE(empty.isStreamFinished());
    EXPECT_FALSE(empty.isPlaying());
}

TEST_F(AudioTrackManagerTest, IsAudioValidReportsTheDuration) {
    float duration = -1;
    EXPECT_TRUE(AudioTrackManager::isAudioValid(wav, &duration));
    EXPECT_NEAR(duration, 10.0f, 1e-4);
    // Set back so that the last check can tell that a failed probe leaves the caller's value
    // alone.
    duration = -1;
    EXPECT_FALSE(AudioTrackManager::isAudioValid(dir.file("missing.wav"), &duration));
    EXPECT_EQ(duration, -1);
}

// Eight looping tracks at speed 1.25, as the preview plays them (read-ahead
// on) and as an export pulls them (off): four on 48 kHz files (rate
// conversion before the tempo stage), four on 44.1 kHz files, at their own
// volumes and clip starts, one of them at pitch 1.5. The mix's samples are
// pinned bit for bit by a hash, so work on the speed of the chain cannot move
// a single sample. kMixHash is what the mixer gave when the test was written
// (printed by this test on a mismatch); change it only for a change meant to
// alter the sound.
TEST(AudioTrackManagerMixHashTest, EightTracksAtSpeed125KeepEverySample) {
    constexpr uint64_t kMixHash = 0x1030b26fc8cc6d9aull;
    constexpr int kBlocks = 48;
    constexpr int kBlock = 1024;
    ScopedTempDir dir{"orvane-mix-hash"};
    const std::string wav48 = dir.file("48k.wav");
    const std::string wav44 = dir.file("44k.wav");
    ASSERT_TRUE(writeIndexWav(wav48, 48000, 2, 48000));
    ASSERT_TRUE(writeIndexWav(wav44, 44100, 2, 44100));
    for (const bool readAhead : {false, true}) {
        AudioTrackManager mixer;
        mixer.setReadAhead(readAhead);
        for (int t = 0; t < 8; ++t) {
            AudioTrackInfo info;
            // Even tracks take the 48 kHz file and odd ones the 44.1 kHz file. Volumes run from
            // 0.25 to 1.125 and clip starts from 0 to 0.35 s, so no two tracks are alike and
            // exchanging any of them changes the hash.
            info.path = t % 2 == 0 ? wav48 : wav44;
            info.speed = 1.25f;
            info.pitch = t == 5 ? 1.5f : 1.0f;
            info.volume = 0.25f + 0.125f * static_cast<float>(t);
            info.clipStart = 0.05f * static_cast<float>(t);
            // The files last 1 s, but 48 blocks of 1024 at speed 1.25 use 61440 samples, about
            // 1.39 s, so the tracks wrap around within the test.
            info.loop = true;
            ASSERT_FALSE(mixer.addTrack(info, nullptr).empty()) << t;
        }
        mixer.setTotalLength(100.0f);
        // Called after the tracks were added, the reverse of the fixture's order.
        mixer.prepareToPlay(kBlock, 44100);
        mixer.start();
        const Pulled out = pullBlocks(mixer, kBlocks, kBlock);
        // FNV-1a over the samples' bits, left then right.
        uint64_t hash = 0xcbf29ce484222325ull;
        for (const std::vector<float>* channel : {&out.left, &out.right}) {
            for (float v : *channel) {
                uint32_t bits;
                // Copying the bits avoids reading a float through an integer pointer, which the
                // language does not allow. The comparison has no tolerance: even 0.0 and -0.0 hash
                // differently.
                std::memcpy(&bits, &v, sizeof bits);
                for (int byte = 0; byte < 4; ++byte) {
                    // The bytes are taken by shifting, lowest first, so the hash does not depend
                    // on the byte order of the machine.
                    hash = (hash ^ ((bits >> (8 * byte)) & 0xffu)) * 0x100000001b3ull;
                }
            }
        }
        EXPECT_EQ(hash, kMixHash) << "read-ahead " << readAhead << ", hash 0x" << std::hex << hash;
    }
}

} // namespace
