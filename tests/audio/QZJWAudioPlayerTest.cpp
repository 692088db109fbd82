/*
 * Checks the player from sample conversion up to a real device. Most tests put a scripted backend
 * under the player and call its render directly, so that source, player, 16-bit output and
 * delegate copy can be compared sample by sample on known positions. Others use the SDL backend,
 * one of them with a disk driver that captures what the device was given. Set-up happens in the
 * player's constructor, and start must succeed before the source is pulled.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include "audio/AudioTrackManager.h"
#include "audio/PlayerTestSupport.h"
#include "audio/QZJWAudioPlayer.h"
#include "media/HostLog.h"
#include "platform/Sdl2AudioOutputBackend.h"
#include "support/LogCapture.h"
#include "support/media/DiskAudio.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane::Audio;
using namespace Orvane::Test;

namespace {

// The 16-bit sample a source position carries: every channel differs and the
// values sweep the whole range.
int16_t codedSample(int64_t pos, int channel) {
    // Position 0 gives -32768 on channel 0 and -31768 on channel 1, and each further position adds
    // 7 before wrapping. As 7 is odd, a channel repeats only after 65536 positions, so a skipped
    // or doubled frame shows.
    return static_cast<int16_t>(((pos * 7 + channel * 1000) % 65536) - 32768);
}

// A mix of any channel count whose samples are codedSample / 32767; it
// remembers what was asked of it.
class CodedSource : public AudioPlayerSource {
public:
    explicit CodedSource(int channels) : mChannels(channels) {}
    int outputSampleRate() override { return 44100; }
    int outputChannelCount() override { return mChannels; }
    void start(int blockSize) override { startBlockSizes.push_back(blockSize); }
    void stop() override { ++stops; }
    std::vector<float*> getNextBlock(size_t samples) override {
        requests.push_back(samples);
        std::vector<float*> blocks;
        for (int c = 0; c < mChannels; ++c) {
            auto* data = static_cast<float*>(std::malloc(samples * sizeof(float) + 1));
            for (size_t k = 0; k < samples; ++k) {
                data[k] = static_cast<float>(codedSample(position + static_cast<int64_t>(k), c)) / 32767.0f;
            }
            blocks.push_back(data);
        }
        // The position moves on by what was handed out, so consecutive requests form one unbroken
        // signal and tests can name the next expected sample.
        position += static_cast<int64_t>(samples);
        return blocks;
    }

    int64_t position = 0;
    std::vector<int> startBlockSizes;
    int stops = 0;
    std::vector<size_t> requests;

private:
    int mChannels;
};

// Takes no lock: the tests read calls and samples right after render returns and rely on the
// callbacks being over by then.
class RecordingPlayerDelegate : public QZAudioPlayerDelegate {
public:
    void playCallback(const float* interleaved, int frames, int channels) override {
        calls.push_back({frames, channels});
        samples.insert(samples.end(), interleaved, interleaved + static_cast<size_t>(frames) * channels);
    }
    std::vector<std::pair<int, int>> calls;
    std::vector<float> samples;
};

// The player is declared last and so is destroyed first, while the source it points to is still
// alive. The backend pointer only observes an object owned by the player and is valid as long as
// the player is.
struct ScriptedPlayer {
    explicit ScriptedPlayer(int channels) : ScriptedPlayer(channels, ScriptedOutputBackend::Statuses()) {}
    ScriptedPlayer(int channels, ScriptedOutputBackend::Statuses statuses) : source(channels) {
        auto owned = std::make_unique<ScriptedOutputBackend>(statuses);
        backend = owned.get();
        player = std::make_unique<QZJWAudioPlayer>(&source, std::move(owned));
    }
    CodedSource source;
    ScriptedOutputBackend* backend = nullptr;
    std::unique_ptr<QZJWAudioPlayer> player;
};

TEST(QZJWAudioPlayerTest, InterleaveWritesExactlyTheFramesOfTheCount) {
    std::vector<float> left(16), right(16);
    for (int k = 0; k < 16; ++k) {
        left[static_cast<size_t>(k)] = static_cast<float>(k);
        right[static_cast<size_t>(k)] = static_cast<float>(100 + k);
    }
    for (const int count : {14, 8, 2}) {
        SCOPED_TRACE(count);
        std::vector<float> destination(32, -1.0f);
        // The count is in floats, not frames: 14 means 7 frames from each side. The fill value -1
        // occurs in neither input, so any write past the count is seen. As 14 is not a multiple of
        // 4 or 8, a loop that handles several frames at a time would have a remainder to deal
        // with.
        InterleaveFloatChannel2(left.data(), right.data(), destination.data(), count);
        for (int k = 0; k < count / 2; ++k) {
            EXPECT_EQ(destination[static_cast<size_t>(2 * k)], static_cast<float>(k));
            EXPECT_EQ(destination[static_cast<size_t>(2 * k + 1)], static_cast<float>(100 + k));
        }
        for (size_t i = static_cast<size_t>(count); i < destination.size(); ++i) {
            EXPECT_EQ(destination[i], -1.0f) << i;
        }
    }
}

// A float whose product with 32767 is exactly `product` in float arithmetic.
float inputGiving(float product) {
    // The division rounds, so multiplying back may miss the product by a tiny step. The loop moves
    // x to the neighbouring float, up if the result is too small and down if it is too large, for
    // at most 64 steps. Without this, a value meant as an exact half could land beside it and not
    // test the tie.
    float x = product / 32767.0f;
    for (int i = 0; i < 64 && x * 32767.0f != product; ++i) {
        x = std::nextafter(x, x * 32767.0f < product ? 1.0f : -1.0f);
    }
    return x;
}

TEST(QZJWAudioPlayerTest, ConversionRoundsHalvesToEvenClampsAndZeroesNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Scaling is by 32767 on both sides, so -1.0 gives -32767, and -32768 is reached only by
    // inputs below -1.0. Ties go to the even neighbour: 2.5 to 2, 3.5 to 4, -2.5 to -2 and 0.5 to
    // 0.
    const std::vector<std::pair<float, int16_t>> cases = {
        {0.0f, 0},         {1.0f, 32767},      {-1.0f, -32767},     {2.0f, 32767},
        {-2.0f, -32768},   {inf, 32767},       {-inf, -32768},      {nan, 0},
        {inputGiving(2.5f), 2}, {inputGiving(3.5f), 4}, {inputGiving(-2.5f), -2}, {inputGiving(0.5f), 0},
    };
    for (const auto& [input, expected] : cases) {
        // The preset value matches none of the expected results, so a conversion that writes
        // nothing fails.
        int16_t out = 0x7777;
        ConvertFloatToInt16(&input, &out, 1);
        EXPECT_EQ(out, expected) << input;
    }
    // What the mix's 16-bit stages divide by 32767 comes back exactly.
    for (int s = -32768; s <= 32767; ++s) {
        const float x = static_cast<float>(s) / 32767.0f;
        int16_t out = 0;
        ConvertFloatToInt16(&x, &out, 1);
        ASSERT_EQ(out, s);
    }
}

TEST(QZJWAudioPlayerTest, ARefusedSetUpStepLogsItsStatusAndLeavesThePlayerInvalid) {
    struct Case {
        ScriptedOutputBackend::Statuses statuses;
        const char* line;
    };
    // The three statuses belong to the enable, format and initialize steps in that order, and each
    // case lets just one of them fail.
    const Case cases[] = {
        {{-50, 0, 0}, "[ERROR] [QZJWSdk] AudioOutput enable error with status:-50"},
        {{0, -10868, 0}, "[ERROR] [QZJWSdk] AudioOutput format error with status:-10868"},
        {{0, 0, -66}, "[ERROR] [QZJWSdk] AudioOutput initialize result -66"},
    };
    Orvane::Core::HostLogSetLevel(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Capturing has to begin before the player is made, because the set-up steps run and log
        // in its constructor.
        LogCapture capture;
        ScriptedPlayer p(2, c.statuses);
        EXPECT_FALSE(p.player->valid());
        EXPECT_FALSE(p.player->start());
        EXPECT_FALSE(p.player->pause());
        EXPECT_FALSE(p.player->stop());
        // An invalid player must refuse control calls before they reach the backend or the source,
        // so neither sees a start.
        EXPECT_EQ(p.backend->starts, 0);
        EXPECT_TRUE(p.source.startBlockSizes.empty());
        const std::string log = capture.stop();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(log.find("initialize success"), std::string::npos) << log;
    }
    LogCapture capture;
    ScriptedPlayer ok(2);
    EXPECT_TRUE(ok.player->valid());
    EXPECT_NE(capture.stop().find("[INFO] [QZJWSdk] AudioOutput initialize success"), std::string::npos);
    // The format handed to the backend is the source's own rate and channel count.
    EXPECT_EQ(ok.backend->formatRate, 44100);
    EXPECT_EQ(ok.backend->formatChannels, 2);
}

TEST(QZJWAudioPlayerTest, TheSdlDeviceRefusingAFormatLeavesThePlayerInvalid) {
    Orvane::Core::HostLogSetLevel(1);
    // A source with zero channels is the format the device has to refuse. No backend is passed in,
    // so the player uses its default one.
    CodedSource soundless(0);
    LogCapture capture;
    QZJWAudioPlayer player(&soundless);
    EXPECT_FALSE(player.valid());
    EXPECT_FALSE(player.start());
    EXPECT_NE(capture.stop().find("AudioOutput format error with status:-1"), std::string::npos);

    QZJWAudioPlayer nothing(nullptr);
    EXPECT_FALSE(nothing.valid());
    EXPECT_FALSE(nothing.start());
}

TEST(QZJWAudioPlayerTest, RendersTheSourceAsSixteenBitFramesAndCopiesThemToTheDelegate) {
    for (const int channels : {2, 1, 3}) {
        SCOPED_TRACE(channels);
        ScriptedPlayer p(channels);
        auto delegate = std::make_shared<RecordingPlayerDelegate>();
        p.player->setDelegate(delegate);
        ASSERT_TRUE(p.player->start());
        EXPECT_EQ(p.source.startBlockSizes, std::vector<int>{1024});

        // A request longer than the buffer is pulled in pieces.
        const int frames = QZJWAudioPlayer::kMaxFrames + 1000;
        const std::vector<int16_t> out = p.backend->render(frames);
        EXPECT_EQ(p.backend->lastStatus, 0);
        EXPECT_EQ(p.source.requests, (std::vector<size_t>{65536, 1000}));
        for (int64_t k = 0; k < frames; ++k) {
            for (int c = 0; c < channels; ++c) {
                ASSERT_EQ(out[static_cast<size_t>(k * channels + c)], codedSample(k, c)) << k << " " << c;
            }
        }
        ASSERT_EQ(delegate->calls, (std::vector<std::pair<int, int>>{{65536, channels}, {1000, channels}}));
        // A step of 97 shares no factor with 2 or 3, so the checks move through all channels
        // instead of staying on one. The delegate appends both pieces, so its indexes line up with
        // the output.
        for (size_t i = 0; i < out.size(); i += 97) {
            ASSERT_EQ(delegate->samples[i], static_cast<float>(out[i]) / 32767.0f) << i;
        }
    }
}

TEST(QZJWAudioPlayerTest, PauseKeepsTheBuffersStopFreesThemAndWithoutBuffersTheDeviceGetsSilence) {
    ScriptedPlayer p(2);
    EXPECT_FALSE(p.player->hasBufferList());
    // The device asking before start: silence, and nothing is pulled.
    const std::vector<int16_t> early = p.backend->render(256);
    EXPECT_EQ(early, std::vector<int16_t>(512, 0));
    EXPECT_TRUE(p.source.requests.empty());

    ASSERT_TRUE(p.player->start());
    EXPECT_TRUE(p.player->hasBufferList());
    EXPECT_TRUE(p.player->pause());
    // Pausing stops the source as well as the device. What sets it apart from stop is that the
    // buffer list survives.
    EXPECT_EQ(p.source.stops, 1);
    EXPECT_FALSE(p.backend->running);
    EXPECT_TRUE(p.player->hasBufferList());
    ASSERT_TRUE(p.player->start());
    EXPECT_EQ(p.backend->render(4)[0], codedSample(0, 0));

    EXPECT_TRUE(p.player->stop());
    EXPECT_EQ(p.source.stops, 2);
    EXPECT_FALSE(p.player->hasBufferList());
    EXPECT_EQ(p.backend->render(4), std::vector<int16_t>(8, 0));
    ASSERT_TRUE(p.player->start());
    EXPECT_TRUE(p.player->hasBufferList());
    // Each start passes the block size to the source again, after a pause just as after a stop.
    EXPECT_EQ(p.source.startBlockSizes, (std::vector<int>{1024, 1024, 1024}));
}

TEST(QZJWAudioPlayerTest, AnUnsetOrExpiredDelegateIsNotCalled) {
    ScriptedPlayer p(2);
    ASSERT_TRUE(p.player->start());
    // Rendering works without a delegate and moves the source on to position 8.
    p.backend->render(8);
    auto delegate = std::make_shared<RecordingPlayerDelegate>();
    p.player->setDelegate(delegate);
    p.backend->render(8);
    EXPECT_EQ(delegate->calls.size(), 1u);
    // The player holds the delegate weakly, so this drops the last owner. The next block must
    // still render: 16 frames have been pulled, so it begins at position 16, which is 112 - 32768
    // = -32656.
    delegate.reset();
    EXPECT_EQ(p.backend->render(8)[0], codedSample(16, 0));
}

TEST(QZJWAudioPlayerTest, OnTheDiskDriverATrackPlaysAsItsOwnSamplesAfterTheSilenceBeforeStart) {
    ScopedTempDir dir("orvane-player");
    const std::string wav = dir.file("index.wav");
    ASSERT_TRUE(writeIndexWav(wav, 3 * 44100, 2));
    // Set up ahead of the player, whose constructor opens the device that writes to this file.
    DiskAudioOutput disk(dir.file("out.raw"));

    AudioTrackManager manager;
    ASSERT_FALSE(manager.addTrack(wav, 0).empty());
    TrackManagerPlayerSource source(manager);
    const size_t wantedFrames = 44100;
    std::vector<int16_t> samples;
    {
        QZJWAudioPlayer player(&source);
        ASSERT_TRUE(player.valid());
        // The device is open but not started during this pause, which puts some silence at the
        // front of the file. waitForFrames reports it through leading, and the samples it returns
        // begin at the track's first frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(player.start());
        size_t leading = 0;
        samples = disk.waitForFrames(wantedFrames, &leading);
        EXPECT_TRUE(player.stop());
        EXPECT_GT(leading, 0u) << "SDL writes silence while the device is paused";
    }
    // Frames are stereo, so one second is 88200 samples. The track lasts three seconds, so its end
    // does not fall inside the compared part.
    ASSERT_GE(samples.size(), 2 * wantedFrames);
    for (size_t k = 0; k < wantedFrames; ++k) {
        ASSERT_EQ(samples[2 * k], indexSample(static_cast<int64_t>(k), 0)) << k;
        ASSERT_EQ(samples[2 * k + 1], indexSample(static_cast<int64_t>(k), 1)) << k;
    }
}

} // namespace
