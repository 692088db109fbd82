// Speed and pitch at and past the range a track plays (1/16 to 16): the
// speed stage and the resampler hold what they are given, read a bounded
// count of source samples per block, and sound right at the bounds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "audio/AudioBuffer.h"
#include "audio/PlaybackFactors.h"
#include "audio/ResamplingAudioSource.h"
#include "audio/SonicAudioSource.h"

using namespace Orvane::Audio;

namespace {

constexpr double kRate = 44100;

// A 0.5 sine of the given frequency on both channels for `seconds`, then
// silence; counts the samples it was asked for.
class ToneSource : public AudioSource {
public:
    ToneSource(double frequency, double seconds)
        : mFrequency(frequency), mLength(static_cast<int64_t>(seconds * kRate)) {}
    void prepareToPlay(int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock(const AudioSourceChannelInfo& info) override {
        for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch) {
            float* out = info.buffer->getWritePointer(ch, info.startSample);
            for (int i = 0; i < info.numSamples; ++i) {
                const int64_t k = mPulled + i;
                out[i] = k < mLength ? 0.5f * static_cast<float>(std::sin(2 * M_PI * mFrequency * k / kRate)) : 0.0f;
            }
        }
        mPulled += info.numSamples;
    }
    int64_t pulled() const { return mPulled; }

private:
    double mFrequency;
    int64_t mLength;
    int64_t mPulled = 0;
};

struct Heard {
    size_t end = 0;         // one past the last sample above a tenth of the tone
    double frequency = 0.0; // from zero crossings, away from the ends
};

// The left channel of `blocks` blocks of 512 through a speed stage.
std::vector<float> play(SonicAudioSource& stage, int blocks) {
    constexpr int kBlock = 512;
    stage.prepareToPlay(kBlock, kRate);
    AudioBuffer<float> block(2, kBlock);
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        stage.getNextAudioBlock(AudioSourceChannelInfo(block));
        out.insert(out.end(), block.getReadPointer(0), block.getReadPointer(0) + kBlock);
    }
    return out;
}

Heard listen(const std::vector<float>& out) {
    Heard heard;
    for (size_t i = 0; i < out.size(); ++i) {
        heard.end = std::fabs(out[i]) > 0.05f ? i + 1 : heard.end;
    }
    const size_t margin = heard.end / 10;
    int crossings = 0;
    for (size_t i = margin + 1; i + margin < heard.end; ++i) {
        crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f) ? 1 : 0;
    }
    heard.frequency = crossings / 2.0 / (static_cast<double>(heard.end - 2 * margin) / kRate);
    return heard;
}

// Tiny, denormal, huge and non-finite factors as speed or as pitch: the
// stage holds them, twenty blocks read a bounded count of source samples
// and every sample is finite. (Before, 1e5 grew the stream to gigabytes,
// 1e6 and above threw from the resampler's buffer and 9.2e18 never ended.)
TEST(PlaybackFactorsTest, TheSpeedStageHoldsFactorsAndReadsBoundedBlocks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float given, held;
    };
    const Case cases[] = {
        {1e-40f, 1.0f / 16}, {1e-9f, 1.0f / 16}, {1e-6f, 1.0f / 16}, {0.03f, 1.0f / 16}, {1.0f / 16, 1.0f / 16},
        {16, 16},            {17, 16},           {1e5f, 16},         {1e6f, 16},        {1e9f, 16},
        {9.2e18f, 16},       {1e30f, 16},        {0, 1},             {-2, 1},           {nan, 1},
        {inf, 1},
    };
    constexpr int kBlocks = 20;
    for (bool asPitch : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << (asPitch ? "pitch " : "speed ") << c.given);
            ToneSource tone(440, 60);
            SonicAudioSource stage(&tone, false, 2);
            if (asPitch) {
                stage.setPitch(c.given);
            } else {
                stage.setSpeed(c.given);
            }
            const std::vector<float> out = play(stage, kBlocks);
            EXPECT_EQ(asPitch ? stage.getPitch() : stage.getSpeed(), c.held);
            EXPECT_EQ(asPitch ? stage.getSpeed() : stage.getPitch(), 1.0f);
            // About speed source samples an output sample, and the stream's
            // latency: at most 16 x 512 x 20 and some blocks.
            EXPECT_LE(tone.pulled(), static_cast<int64_t>(16 * 512 * kBlocks + 64 * 1024));
            size_t bad = 0;
            for (float v : out) {
                bad += std::isfinite(v) && std::fabs(v) <= 1.0f ? 0 : 1;
            }
            EXPECT_EQ(bad, 0u);
        }
    }
}

// A changed factor on a running stage is held as well.
TEST(PlaybackFactorsTest, FactorsChangedWhilePlayingAreHeld) {
    ToneSource tone(440, 60);
    SonicAudioSource stage(&tone, false, 2);
    play(stage, 2);
    stage.setPitch(1e9f);
    stage.setSpeed(1e-9f);
    EXPECT_EQ(stage.getPitch(), 16.0f);
    EXPECT_EQ(stage.getSpeed(), 1.0f / 16);
    const int64_t before = tone.pulled();
    AudioBuffer<float> block(2, 512);
    for (int b = 0; b < 20; ++b) {
        stage.getNextAudioBlock(AudioSourceChannelInfo(block));
    }
    EXPECT_LE(tone.pulled() - before, static_cast<int64_t>(16 * 512 * 20 + 64 * 1024));
}

// At the bounds the sound keeps its length (the tone lasts its length
// divided by the speed) and its pitch (the tone times the pitch played),
// within 5 % (sonic changes tempo by whole pitch periods). Where speed and
// pitch lie more than 16 times apart the speed is kept and the pitch gives
// way to 16 times the speed away.
TEST(PlaybackFactorsTest, SoundAtTheBoundsKeepsItsLengthAndPitch) {
    struct Case {
        float speed, pitch;
        double tone, seconds, heardPitch;
    };
    const Case cases[] = {
        {16, 1, 440, 16, 1},                 // fastest
        {1.0f / 16, 1, 440, 0.25, 1},        // slowest
        {1, 16, 220, 1, 16},                 // highest
        {1, 1.0f / 16, 440, 4, 1.0f / 16},   // lowest
        {4, 0.25f, 440, 4, 0.25},            // tempo 16 through the stream
        {16, 1.0f / 16, 440, 16, 1},         // 256 apart: played at pitch 1
        {1.0f / 16, 16, 220, 0.25, 1},       // likewise, the other way
        {2, 1e9f, 220, 2, 16},               // pitch held, then within 16 x the speed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "speed " << c.speed << " pitch " << c.pitch);
        ToneSource tone(c.tone, c.seconds);
        SonicAudioSource stage(&tone, false, 2);
        stage.setSpeed(c.speed);
        stage.setPitch(c.pitch);
        const double expectedEnd = c.seconds / c.speed * kRate;
        const Heard heard = listen(play(stage, static_cast<int>((expectedEnd + 0.5 * kRate) / 512)));
        EXPECT_NEAR(static_cast<double>(heard.end), expectedEnd, 0.05 * expectedEnd);
        EXPECT_NEAR(heard.frequency, c.tone * c.heardPitch, 0.05 * c.tone * c.heardPitch);
    }
}

// The resampler's ratio is held to 256 source samples an output sample, so
// that neither its buffer (prepareToPlay sized it block x ratio) nor a
// block's reading grows without end.
TEST(PlaybackFactorsTest, TheResamplerHoldsItsRatio) {
    for (double ratio : {300.0, 1e6, 1e9, 9.2e18, 1e300, static_cast<double>(INFINITY)}) {
        SCOPED_TRACE(ratio);
        ToneSource tone(440, 1);
        ResamplingAudioSource resampler(&tone, false, 2);
        resampler.setResamplingRatio(ratio);
        EXPECT_EQ(resampler.getResamplingRatio(), ResamplingAudioSource::kMaxRatio);
        resampler.prepareToPlay(512, kRate);
        AudioBuffer<float> block(2, 512);
        resampler.getNextAudioBlock(AudioSourceChannelInfo(block));
        resampler.getNextAudioBlock(AudioSourceChannelInfo(block));
        EXPECT_LE(tone.pulled(), static_cast<int64_t>(2 * 512 * 256 + 64));
    }
    ToneSource tone(440, 1);
    ResamplingAudioSource resampler(&tone, false, 2);
    resampler.setResamplingRatio(2.0);
    for (double ignored : {0.0, -1.0, static_cast<double>(NAN)}) {
        resampler.setResamplingRatio(ignored);
    }
    EXPECT_EQ(resampler.getResamplingRatio(), 2.0);
}

// A block longer than the resampler works through at once gives what the
// same samples give in short blocks.
TEST(PlaybackFactorsTest, ALongResamplerBlockMatchesShortOnes) {
    constexpr int kLong = 200000;
    ToneSource longTone(440, 10), shortTone(440, 10);
    ResamplingAudioSource once(&longTone, false, 2), inPieces(&shortTone, false, 2);
    for (ResamplingAudioSource* r : {&once, &inPieces}) {
        r->setResamplingRatio(1.5);
        r->prepareToPlay(512, kRate);
    }
    AudioBuffer<float> whole(2, kLong), piece(2, 1000);
    once.getNextAudioBlock(AudioSourceChannelInfo(whole));
    size_t different = 0;
    for (int at = 0; at < kLong; at += 1000) {
        inPieces.getNextAudioBlock(AudioSourceChannelInfo(piece));
        for (int i = 0; i < 1000; ++i) {
            different += whole.getReadPointer(0)[at + i] == piece.getReadPointer(0)[i] ? 0 : 1;
        }
    }
    EXPECT_EQ(different, 0u);
}

} // namespace
