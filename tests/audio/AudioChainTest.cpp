/*
 * Runs the playback chain from file reader through transport, mixer, read-ahead buffer, resampler
 * and sonic stage, and checks what comes out sample by sample or by measured tone. Index files let
 * a test tell which source position a sample came from; generated sines serve where rate, pitch or
 * level matters. Tests with read-ahead start a thread first, let the buffering object go or
 * release its resources, and stop the thread last. A source that can be stalled on demand stands
 * for a slow disk.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <condition_variable>
#include <iterator>
#include <mutex>

#include "audio/AudioFFmpegReader.h"
#include "audio/AudioReaderSource.h"
#include "audio/AudioSubsectionReader.h"
#include "audio/AudioTestSupport.h"
#include "audio/AudioTransportSource.h"
#include "audio/BufferingAudioSource.h"
#include "audio/MixerAudioSource.h"
#include "audio/MixerTestSupport.h"
#include "audio/ResamplingAudioSource.h"
#include "audio/SonicAudioSource.h"
#include "audio/SonicChannels.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane::Audio;
using namespace Orvane::Test;

namespace {

// A sine of the given frequency and amplitude on every channel, for
// `seconds` (then silence); counts what it delivered. A right frequency
// above 0 gives channels 1 and later a sine of their own.
class SineSource : public PositionableAudioSource {
public:
    SineSource(double frequency, double rate, double seconds, float amplitude = 1.0f,
               double rightFrequency = 0)
        : mFrequency(frequency), mRightFrequency(rightFrequency > 0 ? rightFrequency : frequency),
          mRate(rate), mLength(static_cast<int64_t>(seconds * rate)), mAmplitude(amplitude) {}
    void prepareToPlay(int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock(const AudioSourceChannelInfo& info) override {
        for (int i = 0; i < info.numSamples; ++i) {
            // The phase comes from the absolute position, not from a running angle, so the tone
            // stays continuous over blocks of any size and exact after a seek.
            const int64_t k = mPos + i;
            for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch) {
                const double f = ch == 0 ? mFrequency : mRightFrequency;
                info.buffer->getWritePointer(ch, info.startSample)[i] =
                    k < mLength ? mAmplitude * static_cast<float>(std::sin(2 * M_PI * f * k / mRate)) : 0.0f;
            }
        }
        // The position keeps growing past the length while silence is delivered, so callers can
        // wait for it to reach the total length.
        mPos += info.numSamples;
    }
    void setNextReadPosition(int64_t p) override { mPos = p; }
    int64_t getNextReadPosition() const override { return mPos; }
    int64_t getTotalLength() const override { return mLength; }
    bool isLooping() const override { return false; }

private:
    double mFrequency, mRightFrequency, mRate;
    int64_t mLength;
    float mAmplitude;
    int64_t mPos = 0;
};

// Peak amplitude and zero-crossing frequency of one channel.
void measure(const std::vector<float>& samples, double rate, size_t from, double& peak, double& frequency) {
    peak = 0;
    int crossings = 0;
    for (size_t i = from; i < samples.size(); ++i) {
        peak = std::max(peak, static_cast<double>(std::fabs(samples[i])));
        // The first sample has no predecessor inside the window and is skipped. Zero counts as
        // positive, so a sample of exactly 0 does not make two crossings out of one.
        crossings += (i > from && (samples[i - 1] < 0.0f) != (samples[i] < 0.0f)) ? 1 : 0;
    }
    // A sine crosses zero twice a cycle: 880 crossings in one second mean 440 Hz.
    frequency = crossings / 2.0 / (static_cast<double>(samples.size() - from) / rate);
}

class AudioChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        wav = dir.file("index.wav");
        // The 5000 frames set here are the loop length that the fast pull test counts with.
        ASSERT_TRUE(writeIndexWav(wav, 5000, 2));
    }
    ScopedTempDir dir{"orvane-chain"};
    std::string wav;
};

TEST_F(AudioChainTest, ALoopingReaderSourceWrapsAtItsLength) {
    auto* reader = new AudioFFmpegReader(wav.c_str());
    AudioSubsectionReader window(reader, 0, 1000, true);
    AudioReaderSource source(&window, false);
    source.setLooping(true);
    source.setNextReadPosition(900);
    AudioBuffer<float> buffer(2, 256);
    source.getNextAudioBlock(AudioSourceChannelInfo(buffer));
    for (int i = 0; i < 256; ++i) {
        // From 900, the window has 100 samples left (900 to 999). Index 100 is then sample 0
        // again, and after 256 samples the position is 256 - 100 = 156.
        const int64_t k = i < 100 ? 900 + i : i - 100;
        ASSERT_EQ(buffer.getReadPointer(0)[i], indexSampleFloat(k, 0)) << i;
    }
    EXPECT_EQ(source.getNextReadPosition(), 156);
}

TEST_F(AudioChainTest, TransportPositionsInSourceSamplesAndStopsWithoutMoving) {
    TimeSliceThread thread("audio buffer");
    thread.startThread();
    auto* reader = new AudioFFmpegReader(wav.c_str());
    AudioReaderSource source(reader, true);
    {
        // This transport ends with its block, before the second one takes over the same source and
        // thread.
        AudioTransportSource transport;
        transport.setSource(&source, 32768, &thread, 48000.0, 2);
        transport.prepareToPlay(512, 44100);
        transport.setSpeed(2);
        transport.setPosition(1.0);
        // The position is seconds of playback. At speed 2 one second uses up two seconds of
        // source, so 1.0 * 2 * 48000 = 96000, counted at the source's rate and not the 44100 of
        // the output.
        EXPECT_EQ(transport.getPositionableSource()->getNextReadPosition(), 96000);
    }
    AudioTransportSource transport;
    transport.setSource(&source, 32768, &thread, 44100.0, 2);
    transport.prepareToPlay(kMixBlock, 44100);
    Pulled silent = pullBlocks(transport, 1);
    EXPECT_EQ(silent.left[100], 0.0f); // never started
    transport.start();
    pullBlocks(transport, 1);
    transport.stop();
    // The whole block must be silent, from its first sample on, with no tail after the stop.
    silent = pullBlocks(transport, 1);
    for (float v : silent.left) {
        ASSERT_EQ(v, 0.0f);
    }
    transport.start();
    const Pulled resumed = pullBlocks(transport, 1);
    // Three blocks were pulled, but only one while playing. Resuming at kMixBlock shows that the
    // silent pulls before the start and after the stop used up no source samples.
    EXPECT_EQ(decodePosition(resumed.left[0], resumed.right[0]), kMixBlock);
    thread.stopThread(2000);
}

TEST_F(AudioChainTest, MixerSumsWithoutLimiting) {
    MixerAudioSource mixer;
    for (int i = 0; i < 3; ++i) {
        // Three sines in phase peak at 2.7, well above full scale, so any clipping or scaling in
        // the mixer would break the comparison below.
        mixer.addInputSource(new SineSource(100, 44100, 1, 0.9f), true);
    }
    mixer.prepareToPlay(256, 44100);
    const Pulled out = pullBlocks(mixer, 1, 256);
    for (int i = 0; i < 256; ++i) {
        ASSERT_NEAR(out.left[static_cast<size_t>(i)], 3 * 0.9f * std::sin(2 * M_PI * 100 * i / 44100), 1e-5);
    }
}

// A source that blocks while `stalled`, to play a slow disk.
class StallingSource : public SineSource {
public:
    using SineSource::SineSource;
    void getNextAudioBlock(const AudioSourceChannelInfo& info) override {
        std::unique_lock<std::mutex> lock(mutex);
        // The wait gives up the mutex while stalled, which lets release() take it. Afterwards the
        // lock is held through the read, so a test that sets the flag under the mutex knows no
        // read is halfway.
        released.wait(lock, [&] { return !stalled; });
        SineSource::getNextAudioBlock(info);
    }
    void release() {
        {
            // The flag changes under the mutex so that a waiter cannot miss it between testing the
            // condition and going to sleep.
            std::lock_guard<std::mutex> lock(mutex);
            stalled = false;
        }
        released.notify_all();
    }
    std::mutex mutex;
    std::condition_variable released;
    bool stalled = false;
};

TEST_F(AudioChainTest, ReadAheadPrefillsAndAStallGivesASilentBlockInPlace) {
    TimeSliceThread thread("audio buffer");
    thread.startThread();
    StallingSource source(440, 44100, 30);
    {
        BufferingAudioSource buffering(&source, thread, false, 32768, 2, true);
        buffering.prepareToPlay(kMixBlock, 44100);
        // 11025 samples are a quarter of a second at 44100; prepareToPlay has to return with at
        // least that much read.
        EXPECT_GE(buffering.validEnd() - buffering.validStart(), 11025);

        {
            std::lock_guard<std::mutex> lock(source.mutex);
            source.stalled = true;
        }
        // Twenty seconds in is far outside a ring of 32768 samples, about 0.74 s, so nothing
        // already buffered can serve the pull.
        buffering.setNextReadPosition(20 * 44100);
        AudioBuffer<float> block(2, kMixBlock);
        const auto began = std::chrono::steady_clock::now();
        buffering.getNextAudioBlock(AudioSourceChannelInfo(block));
        const auto waited = std::chrono::steady_clock::now() - began;
        // The pull must give the reader a fair chance, at least 100 ms, but must also come back.
        // The upper bound leaves room for scheduling.
        EXPECT_GE(waited, std::chrono::milliseconds(100));
        EXPECT_LE(waited, std::chrono::milliseconds(250));
        for (int i = 0; i < kMixBlock; ++i) {
            ASSERT_EQ(block.getReadPointer(0)[i], 0.0f);
        }
        // A block that came too late does not move the position, so its samples are still the next
        // ones due.
        EXPECT_EQ(buffering.getNextReadPosition(), 20 * 44100);
        // The reader may still be blocked inside the source, so it is let go before the buffering
        // is torn down.
        source.release();
        buffering.releaseResources();
    }
    thread.stopThread(2000);
}

// A pull far faster than real time through a ring much smaller than the
// sound: every refill depends on the pull waking the reader, and a lost
// wake-up would show as a silent block after a timed-out wait.
TEST_F(AudioChainTest, AFastPullThroughTheReadAheadGetsEverySampleInOrder) {
    TimeSliceThread thread("audio buffer");
    thread.startThread();
    auto* reader = new AudioFFmpegReader(wav.c_str());
    AudioReaderSource source(reader, true);
    source.setLooping(true);
    {
        BufferingAudioSource buffering(&source, thread, false, 4096, 2, true);
        buffering.prepareToPlay(kMixBlock, 44100);
        const Pulled out = pullBlocks(buffering, 200);
        for (size_t k = 0; k < out.left.size(); ++k) {
            // The file repeats every 5000 frames, so output sample 5000 must equal sample 0. One
            // dropped, doubled or silent block would shift or break the sequence.
            ASSERT_EQ(out.left[k], indexSampleFloat(static_cast<int64_t>(k % 5000), 0)) << k;
        }
        buffering.releaseResources();
    }
    thread.stopThread(2000);
}

TEST_F(AudioChainTest, ThePrefillGivesUpOnASourceThatNeverDelivers) {
    TimeSliceThread thread("audio buffer");
    thread.startThread();
    StallingSource source(440, 44100, 30);
    // Set without the mutex because no other thread knows the source yet.
    source.stalled = true;
    {
        BufferingAudioSource buffering(&source, thread, false, 32768, 2, true);
        const auto began = std::chrono::steady_clock::now();
        buffering.prepareToPlay(kMixBlock, 44100);
        const auto waited = std::chrono::steady_clock::now() - began;
        // The source never delivers, so prepareToPlay must stop waiting by itself after about two
        // seconds. The bounds allow for timer and scheduling slack.
        EXPECT_GE(waited, std::chrono::milliseconds(1900));
        EXPECT_LE(waited, std::chrono::milliseconds(3000));
        source.release();
    }
    thread.stopThread(2000);
}

// |H| of the resampler's low-pass at a fraction f of the sample rate.
double filterGain(const double* k, double f) {
    // Evaluates the biquad on the unit circle, where z1 is a delay of one sample. The leading
    // denominator term is taken as 1, and k[3] is not read.
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((k[0] + k[1] * z1 + k[2] * z2) / (1.0 + k[4] * z1 + k[5] * z2));
}

TEST_F(AudioChainTest, ResamplerFilterAndRateConversion) {
    SineSource sine(1000, 48000, 10);
    ResamplingAudioSource resampler(&sine, false, 2);
    for (double ratio : {48000.0 / 44100.0, 22050.0 / 44100.0}) {
        resampler.createLowPass(ratio);
        // The cutoff is half of the lower of the two rates, as a fraction of the filter's rate:
        // about 0.459 for 48000 to 44100, and 0.25 for the ratio of one half.
        const double p = ratio > 1 ? 0.5 / ratio : 0.5 * ratio;
        const double* k = resampler.filterCoefficients();
        EXPECT_NEAR(filterGain(k, 0), 1.0, 1e-6);
        // 0.7071 is 1 / sqrt(2), the usual half-power point of a low-pass.
        EXPECT_NEAR(filterGain(k, p), 0.7071, 0.002);
        EXPECT_LT(filterGain(k, 0.5), 1e-3);
    }

    resampler.setResamplingRatio(48000.0 / 44100.0);
    resampler.prepareToPlay(kMixBlock, 44100);
    const Pulled out = pullBlocks(resampler, 60);
    double peak = 0, frequency = 0;
    // The first tenth of a second is left out, so the filter's settling does not count. A tone of
    // 1000 Hz at 48000 must still be 1000 Hz at 44100.
    measure(out.left, 44100, 4410, peak, frequency);
    EXPECT_NEAR(frequency, 1000, 2);
    EXPECT_NEAR(peak, 1.0, 0.01);
}

TEST_F(AudioChainTest, ResamplerAtRatioOneIsBitExact) {
    auto* reader = new AudioFFmpegReader(wav.c_str());
    AudioReaderSource source(reader, true);
    ResamplingAudioSource resampler(&source, false, 2);
    resampler.prepareToPlay(256, 44100);
    const Pulled out = pullBlocks(resampler, 10, 256);
    for (size_t k = 0; k < out.left.size(); ++k) {
        // Compared exactly: with equal rates, neither filtering nor interpolation may alter a
        // sample.
        ASSERT_EQ(out.left[k], indexSampleFloat(static_cast<int64_t>(k), 0)) << k;
    }
}

TEST(SonicChannelsTest, SamplesConvertWithClampingAndNaNAsZero) {
    // The expected values fit a scale of 32768 with clamping: 0.5 gives 16384, while 1.0 would
    // give 32768, one more than a short holds, and becomes 32767.
    const std::pair<float, short> cases[] = {{-1.0f, -32768}, {1.0f, 32767}, {0.5f, 16384}, {0.0f, 0},
                                             {2.0f, 32767},   {-5.0f, -32768}, {NAN, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(sonicSampleFromFloat(c.first), c.second) << c.first;
    }
}

// The block conversions in and out of a stream give, sample for sample, the
// single-sample formulas, edge values included.
TEST(SonicChannelsTest, BlockConversionsMatchTheSampleFormulas) {
    const float edges[] = {NAN,          INFINITY,      -INFINITY,     1.0f,           -1.0f,     0.0f,
                           -0.0f,        1.5f,          -1.5f,         0.99999f,       -0.99999f, 0.5f,
                           1.0f / 65536, -1.0f / 65536, 3.0517578e-5f, -3.0517578e-5f, 0.123456f, -0.654321f};
    constexpr int kFrames = 45; // not a multiple of the vector width
    std::vector<float> left(kFrames), right(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        left[static_cast<size_t>(i)] = edges[static_cast<size_t>(i) % std::size(edges)];
        // Steps of 7 through 18 values reach all of them in another order, so a swap of the two
        // channels cannot go unnoticed.
        right[static_cast<size_t>(i)] = edges[static_cast<size_t>(i * 7 + 3) % std::size(edges)];
    }
    sonicStream stream = sonicCreateStream(44100, 2);
    std::vector<short> scratch;
    ASSERT_NE(sonicWriteChannelsToStream(stream, left.data(), right.data(), kFrames, scratch), 0);
    std::vector<short> shorts(2 * kFrames);
    ASSERT_EQ(sonicReadShortFromStream(stream, shorts.data(), kFrames), kFrames);
    for (int i = 0; i < kFrames; ++i) {
        // The stream is interleaved: frame i has its left sample at 2i and its right one at 2i +
        // 1.
        EXPECT_EQ(shorts[2 * static_cast<size_t>(i)], sonicSampleFromFloat(left[static_cast<size_t>(i)]))
            << i;
        EXPECT_EQ(shorts[2 * static_cast<size_t>(i) + 1], sonicSampleFromFloat(right[static_cast<size_t>(i)]))
            << i;
    }

    const short extremes[] = {-32768, 32767, 0, -1, 1, 12345, -23456};
    for (size_t i = 0; i < shorts.size(); ++i) {
        // Seven values over alternating channels put every extreme on the left and on the right.
        shorts[i] = extremes[i % std::size(extremes)];
    }
    ASSERT_NE(sonicWriteShortToStream(stream, shorts.data(), kFrames), 0);
    // Reading divides by 32767, so 32767 gives exactly 1 and -32768 lands slightly below -1; that
    // is expected and not clamped.
    ASSERT_EQ(sonicReadChannelsFromStream(stream, left.data(), right.data(), kFrames, scratch), kFrames);
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(left[static_cast<size_t>(i)],
                  static_cast<float>(shorts[2 * static_cast<size_t>(i)]) / 32767.0f);
        EXPECT_EQ(right[static_cast<size_t>(i)],
                  static_cast<float>(shorts[2 * static_cast<size_t>(i) + 1]) / 32767.0f);
    }
    sonicDestroyStream(stream);
}

// Every 16-bit value, in both channels, reads back as its float quotient by
// 32767 (the block conversion takes a faster route to the same floats).
TEST(SonicChannelsTest, EverySixteenBitValueReadsBackAsItsQuotient) {
    constexpr int kFrames = 65536;
    std::vector<int16_t> shorts = everySixteenBitValue();
    sonicStream stream = sonicCreateStream(44100, 2);
    ASSERT_NE(sonicWriteShortToStream(stream, shorts.data(), kFrames), 0);
    std::vector<float> left(kFrames), right(kFrames);
    std::vector<short> scratch;
    ASSERT_EQ(sonicReadChannelsFromStream(stream, left.data(), right.data(), kFrames, scratch), kFrames);
    sonicDestroyStream(stream);
    // Mismatches are counted, so a broken conversion gives one failure instead of up to 131072.
    int wrong = 0;
    for (int i = 0; i < kFrames; ++i) {
        // The left channel is expected to rise from -32768 while the right falls from 32767, so
        // the two hold different values in every frame.
        const float l = static_cast<float>(i - 32768) / 32767.0f;
        const float r = static_cast<float>(32767 - i) / 32767.0f;
        wrong += std::memcmp(&left[static_cast<size_t>(i)], &l, sizeof l) != 0 ? 1 : 0;
        wrong += std::memcmp(&right[static_cast<size_t>(i)], &r, sizeof r) != 0 ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
}

// Output of a sonic stage on a 4 s 440 Hz sine until the sine is used up.
std::vector<float> throughSonic(float speed, float pitch, SineSource& sine) {
    SonicAudioSource sonic(&sine, false, 2);
    sonic.setSpeed(speed);
    sonic.setPitch(pitch);
    sonic.prepareToPlay(441, 44100);
    std::vector<float> out;
    AudioBuffer<float> block(2, 441);
    // Stops on the source's position, not on an output count, so the length of the output shows
    // how fast the stage used up its input.
    while (sine.getNextReadPosition() < sine.getTotalLength()) {
        sonic.getNextAudioBlock(AudioSourceChannelInfo(block));
        out.insert(out.end(), block.getReadPointer(0), block.getReadPointer(0) + 441);
    }
    return out;
}

TEST(SonicStageTest, SpeedShortensTheToneAndPitchKeepsTheLength) {
    SineSource fast(440, 44100, 4, 0.5f);
    const std::vector<float> doubled = throughSonic(2, 1, fast);
    // Four seconds at speed 2 leave two. The slack covers whole blocks and what the stage holds
    // back inside.
    EXPECT_NEAR(static_cast<double>(doubled.size()) / 44100, 2.0, 0.04);
    double peak = 0, frequency = 0;
    // Only the first second is measured, without its first tenth, to stay clear of the stage's
    // start and the end of the tone. Speed alone must leave 440 Hz as it was.
    measure(std::vector<float>(doubled.begin(), doubled.begin() + 44100), 44100, 4410, peak, frequency);
    EXPECT_NEAR(frequency, 440, 3);
    double sum = 0;
    for (size_t i = 4410; i < 44100; ++i) {
        sum += doubled[i] * doubled[i];
    }
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. RMS shows a loss of level
    // from badly joined pieces, which a peak would miss.
    EXPECT_NEAR(std::sqrt(sum / (44100 - 4410)), 0.5 / std::sqrt(2.0), 0.5 / std::sqrt(2.0) * 0.05);

    // Pitch keeps the length.
    SineSource high(440, 44100, 4, 0.5f);
    const std::vector<float> raised = throughSonic(1, 2, high);
    EXPECT_NEAR(static_cast<double>(raised.size()) / 44100, 4.0, 0.08);
}

TEST(SonicStageTest, PitchMovesTheToneInBothChannelsAndKeepsTheTempo) {
    struct Case {
        float speed, pitch;
        double rightHz; // the left channel plays 440 Hz
    };
    const Case cases[] = {
        {1, 2, 440},        // an octave up
        {1, 0.5f, 440},     // an octave down
        {1, 1.5f, 440},     // a fifth up
        {1.25f, 2, 440},    // faster and higher
        {1, 1, 440},        // speed-only path, for comparison
        {0.8f, 0.75f, 330}, // slower and lower; channels of their own stay apart
    };
    constexpr double kRate = 44100, kTone = 0.5;
    constexpr float kAmplitude = 0.5f;
    constexpr int kBlock = 441;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "speed " << c.speed << " pitch " << c.pitch);
        SineSource tone(440, kRate, kTone, kAmplitude, c.rightHz);
        SonicAudioSource sonic(&tone, false, 2);
        sonic.setSpeed(c.speed);
        sonic.setPitch(c.pitch);
        sonic.prepareToPlay(kBlock, kRate);
        // The tone, then a quarter second of silence.
        const double expectedEnd = kTone / c.speed * kRate;
        const int blocks = static_cast<int>((expectedEnd + 0.25 * kRate) / kBlock);
        std::vector<float> channel[2];
        AudioBuffer<float> block(2, kBlock);
        for (int b = 0; b < blocks; ++b) {
            sonic.getNextAudioBlock(AudioSourceChannelInfo(block));
            for (int ch = 0; ch < 2; ++ch) {
                channel[ch].insert(channel[ch].end(), block.getReadPointer(ch),
                                   block.getReadPointer(ch) + kBlock);
            }
        }
        size_t end = 0;
        for (size_t i = 0; i < channel[0].size(); ++i) {
            // Remembers the index after the last sample louder than a tenth of the amplitude, so
            // faint remains after the tone do not count as part of it.
            end = std::fabs(channel[0][i]) > 0.1f * kAmplitude ? i + 1 : end;
        }
        EXPECT_NEAR(static_cast<double>(end), expectedEnd, 0.02 * expectedEnd);

        // Away from the tone's start and end.
        const size_t from = static_cast<size_t>(0.05 * kRate);
        const size_t to = static_cast<size_t>(expectedEnd - 0.05 * kRate);
        // Pitch scales the frequency and speed does not: the last case expects 440 * 0.75 = 330 Hz
        // on the left and 330 * 0.75 = 247.5 Hz on the right.
        const double wanted[2] = {440.0 * c.pitch, c.rightHz * c.pitch};
        for (int ch = 0; ch < 2; ++ch) {
            const std::vector<float> steady(channel[ch].begin() + from, channel[ch].begin() + to);
            double peak = 0, frequency = 0, sum = 0;
            measure(steady, kRate, 0, peak, frequency);
            EXPECT_NEAR(frequency, wanted[ch], 0.02 * wanted[ch]) << "channel " << ch;
            for (float v : steady) {
                sum += static_cast<double>(v) * v;
            }
            const double rms = std::sqrt(sum / static_cast<double>(steady.size()));
            EXPECT_NEAR(rms, kAmplitude / std::sqrt(2.0), 0.03 * kAmplitude / std::sqrt(2.0))
                << "channel " << ch;
        }
        // Equal input must give equal output to the last bit. Treating the channels separately
        // could cut them at different places and make them drift apart.
        if (c.rightHz == 440) {
            float apart = 0;
            for (size_t i = 0; i < channel[0].size(); ++i) {
                apart = std::max(apart, std::fabs(channel[0][i] - channel[1][i]));
            }
            EXPECT_EQ(apart, 0.0f);
        }
    }
}

TEST_F(AudioChainTest, SonicAtSpeedOneQuantisesTo16Bits) {
    auto* reader = new AudioFFmpegReader(wav.c_str());
    AudioReaderSource source(reader, true);
    SonicAudioSource sonic(&source, false, 2);
    sonic.prepareToPlay(256, 44100);
    const Pulled out = pullBlocks(sonic, 10, 256);
    for (size_t k = 0; k < out.left.size(); ++k) {
        // Both channels together encode the frame index, so decoding k at output k shows that the
        // detour through 16 bits neither loses the index nor adds a delay.
        ASSERT_EQ(decodePosition(out.left[k], out.right[k]), static_cast<int64_t>(k)) << k;
    }
}

} // namespace
