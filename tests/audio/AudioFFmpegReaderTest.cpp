#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioFFmpegReader.h"
#include "audio/AudioFiles.h"
#include "audio/AudioTestSupport.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane::Audio;
using namespace Orvane::Test;

namespace {

constexpr int64_t kWavLength = 100003; // odd, and past 3 × 32768 so channel 1 steps

class AudioFFmpegReaderTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        sDir = new ScopedTempDir("orvane-audio");
        ASSERT_TRUE(writeIndexWav(wav(), kWavLength, 2));
    }
    static void TearDownTestSuite() {
        delete sDir;
        sDir = nullptr;
    }
    static std::string wav() { return sDir->file("index.wav"); }

    static void expectIndexSamples(const StereoSpan& span, int64_t firstSample, size_t from = 0) {
        for (size_t i = from; i < span.left.size(); ++i) {
            const int64_t k = firstSample + static_cast<int64_t>(i - from);
            ASSERT_EQ(span.left[i], indexSampleFloat(k, 0)) << "sample " << k;
            ASSERT_EQ(span.right[i], indexSampleFloat(k, 1)) << "sample " << k;
        }
    }

    // Reads the index-coded file from start to end in 4096-sample reads.
    static void expectWholeIndexFile(AudioReader& reader) {
        for (int64_t start = 0; start < kWavLength; start += 4096) {
            const int count = static_cast<int>(std::min<int64_t>(4096, kWavLength - start));
            expectIndexSamples(readStereo(reader, start, count), start);
        }
    }

    static ScopedTempDir* sDir;
};

ScopedTempDir* AudioFFmpegReaderTest::sDir = nullptr;

TEST_F(AudioFFmpegReaderTest, WavReportsItsFormatAndExactLength) {
    AudioFFmpegReader reader(wav().c_str());
    ASSERT_TRUE(reader.valid());
    EXPECT_EQ(reader.sampleRate, 44100.0);
    EXPECT_EQ(reader.numChannels, 2u);
    EXPECT_EQ(reader.lengthInSamples, kWavLength);
    EXPECT_EQ(reader.bitsPerSample, 16u);
    EXPECT_TRUE(reader.usesFloatingPointData);
}

TEST_F(AudioFFmpegReaderTest, SequentialReadsGiveEverySampleExactly) {
    AudioFFmpegReader reader(wav().c_str());
    expectWholeIndexFile(reader);
}

TEST_F(AudioFFmpegReaderTest, ANegativeStartGivesSilenceThenTheFirstSamples) {
    AudioFFmpegReader reader(wav().c_str());
    const StereoSpan span = readStereo(reader, -100, 300);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(span.left[i], 0.0f);
        ASSERT_EQ(span.right[i], 0.0f);
    }
    expectIndexSamples(span, 0, 100);
}

TEST_F(AudioFFmpegReaderTest, RandomAccessEqualsReadingInSequence) {
    AudioFFmpegReader reader(wav().c_str());
    // Backwards and forwards jumps, each a seek.
    for (const int64_t start : {int64_t(90000), int64_t(12345), int64_t(70001), int64_t(5), int64_t(12345)}) {
        expectIndexSamples(readStereo(reader, start, 3000), start);
    }
}

// The index-coded sound muxed half a second after a video's start (as
// `-itsoffset` or a recorder writes it): sample 0 is the file's start, the
// sound's first sample lies 22050 samples in, silence before it, and the
// length runs to its end. Reads from the start, from within the silence
// across the sound's start (a seek), and from within the sound all give
// exact samples; the sound was read from the file's start, and a read 1 s
// in found nothing (the pictures before the sound took every attempt).
TEST_F(AudioFFmpegReaderTest, SoundThatStartsLaterThanItsFileIsSilentBeforeIt) {
    constexpr int64_t kLead = 22050;
    const std::string path = sDir->file("late.mov");
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=32x32:r=10:d=3", "-itsoffset", "0.5", "-i",
                           wav(), "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast",
                           "-c:a", "copy", path}));
    AudioFFmpegReader reader(path.c_str());
    ASSERT_TRUE(reader.valid());
    EXPECT_EQ(reader.lengthInSamples, kLead + kWavLength);
    auto expectLate = [&](int64_t start, int count) {
        SCOPED_TRACE(start);
        const StereoSpan span = readStereo(reader, start, count);
        const size_t silent = static_cast<size_t>(std::clamp<int64_t>(kLead - start, 0, count));
        for (size_t i = 0; i < silent; ++i) {
            ASSERT_EQ(span.left[i], 0.0f) << "sample " << start + static_cast<int64_t>(i);
            ASSERT_EQ(span.right[i], 0.0f) << "sample " << start + static_cast<int64_t>(i);
        }
        expectIndexSamples(span, start + static_cast<int64_t>(silent) - kLead, silent);
    };
    expectLate(0, 30000);
    expectLate(30000, 4096);
    expectLate(10000, 20000);
    expectLate(kLead + 50000, 3000);
    expectLate(kLead - 1, 2);
}

TEST_F(AudioFFmpegReaderTest, PastTheEndReadsSilenceAndSucceeds) {
    AudioFFmpegReader reader(wav().c_str());
    StereoSpan span;
    ASSERT_TRUE(readGeneral(reader, kWavLength - 50, 200, span));
    span.left.resize(50);
    span.right.resize(50);
    expectIndexSamples(span, kWavLength - 50);
    ASSERT_TRUE(readGeneral(reader, kWavLength - 50, 200, span));
    for (size_t i = 50; i < 200; ++i) {
        ASSERT_EQ(span.left[i], 0.0f);
        ASSERT_EQ(span.right[i], 0.0f);
    }
    ASSERT_TRUE(readGeneral(reader, kWavLength + 5000, 300, span));
    for (size_t i = 0; i < 300; ++i) {
        ASSERT_EQ(span.left[i], 0.0f);
        ASSERT_EQ(span.right[i], 0.0f);
    }
}

// Every 16-bit value, on the left rising and on the right falling, reads
// back as value / 32768 exactly, in reads that end inside decoded frames.
TEST_F(AudioFFmpegReaderTest, EverySixteenBitValueReadsBackExactly) {
    constexpr int kValues = 65536;
    const std::vector<int16_t> interleaved = everySixteenBitValue();
    const std::string path = sDir->file("all-values.wav");
    ASSERT_TRUE(writePcmWav(path, interleaved));
    AudioFFmpegReader reader(path.c_str());
    ASSERT_TRUE(reader.valid());
    for (int start = 0; start < kValues; start += 4099) {
        const int count = std::min(4099, kValues - start);
        const StereoSpan span = readStereo(reader, start, count);
        for (int i = 0; i < count; ++i) {
            const int v = start + i;
            ASSERT_EQ(span.left[static_cast<size_t>(i)], static_cast<float>(v - 32768) / 32768.0f) << v;
            ASSERT_EQ(span.right[static_cast<size_t>(i)], static_cast<float>(32767 - v) / 32768.0f) << v;
        }
    }
}

TEST_F(AudioFFmpegReaderTest, MonoFillsBothChannels) {
    const std::string path = sDir->file("mono.wav");
    ASSERT_TRUE(writeIndexWav(path, 5000, 1));
    AudioFFmpegReader reader(path.c_str());
    ASSERT_TRUE(reader.valid());
    EXPECT_EQ(reader.numChannels, 1u);
    const StereoSpan span = readStereo(reader, 1000, 2000);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(span.left[i], indexSampleFloat(1000 + i, 0));
        ASSERT_EQ(span.right[i], span.left[i]);
    }
}

// Decodes a whole file through the reader in 4096-sample reads, interleaved.
std::vector<float> decodeWithReader(AudioReader& reader) {
    std::vector<float> out;
    for (int64_t start = 0; start < reader.lengthInSamples; start += 4096) {
        const int count = static_cast<int>(std::min<int64_t>(4096, reader.lengthInSamples - start));
        const StereoSpan span = readStereo(reader, start, count);
        for (int i = 0; i < count; ++i) {
            out.push_back(span.left[i]);
            out.push_back(span.right[i]);
        }
    }
    return out;
}

// The ffmpeg tool's decode mixed to stereo by its own resampler
// (interleaved float), empty on failure.
std::vector<float> stereoMixWithFfmpeg(const std::string& path) {
    std::string output;
    if (runProgram("ffmpeg", {"-v", "error", "-nostdin", "-i", path, "-map", "0:a:0", "-ac", "2", "-f", "f32le", "-"},
                   &output) != 0) {
        return {};
    }
    std::vector<float> samples(output.size() / sizeof(float));
    std::memcpy(samples.data(), output.data(), samples.size() * sizeof(float));
    return samples;
}

// A 5.1 WAV whose sound is a 440 Hz tone at half of full scale in the
// centre channel alone, the other channels silent but for a quiet tone in
// the left surround.
void writeCentreWav(const std::string& path, int64_t samples) {
    std::vector<int16_t> pcm(static_cast<size_t>(samples) * 6, 0);
    for (int64_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        pcm[static_cast<size_t>(i) * 6 + 2] = static_cast<int16_t>(std::lround(16384.0 * std::sin(2.0 * M_PI * 440.0 * t)));
        pcm[static_cast<size_t>(i) * 6 + 4] = static_cast<int16_t>(std::lround(4096.0 * std::sin(2.0 * M_PI * 660.0 * t)));
    }
    ASSERT_TRUE(writePcmWav(path, pcm, 6, 44100));
}

TEST_F(AudioFFmpegReaderTest, MoreThanTwoChannelsMixDownToStereoAsTheResamplerDoes) {
    // Every channel is heard: the centre on both sides, a surround on its
    // own side, with the coefficients of the ffmpeg tool's stereo mix.
    const std::string wav6 = sDir->file("centre.wav");
    ASSERT_NO_FATAL_FAILURE(writeCentreWav(wav6, 30000));
    const std::string aac6 = sDir->file("centre.m4a");
    ASSERT_TRUE(runFfmpeg({"-i", wav6, "-c:a", "aac", "-b:a", "256k", aac6}));
    const std::string index6 = sDir->file("six.wav");
    ASSERT_TRUE(writeIndexWav(index6, 40000, 6));
    for (const std::string& path : {wav6, aac6, index6}) {
        SCOPED_TRACE(path);
        AudioFFmpegReader reader(path.c_str());
        ASSERT_TRUE(reader.valid());
        EXPECT_EQ(reader.numChannels, 2u);
        const std::vector<float> ours = decodeWithReader(reader);
        const std::vector<float> reference = stereoMixWithFfmpeg(path);
        ASSERT_GT(reference.size(), 40000u);
        const size_t common = std::min(ours.size(), reference.size());
        ASSERT_GE(common + 2 * 1024, reference.size());
        double peak = 0.0;
        double worst = 0.0;
        for (size_t i = 0; i < common; ++i) {
            peak = std::max(peak, std::fabs(static_cast<double>(reference[i])));
            worst = std::max(worst, std::fabs(static_cast<double>(ours[i]) - reference[i]));
        }
        EXPECT_GT(peak, 0.1);
        EXPECT_LE(worst, 1e-5);
    }
    // The centre alone at 0.5 is heard at 0.5 × 0.7071 on each side.
    AudioFFmpegReader reader(wav6.c_str());
    const StereoSpan span = readStereo(reader, 10000, 4410);
    double left = 0.0;
    double right = 0.0;
    for (int i = 0; i < 4410; ++i) {
        const double t = (10000.0 + i) / 44100.0;
        const double centre = std::lround(16384.0 * std::sin(2.0 * M_PI * 440.0 * t)) / 32768.0;
        const double surround = std::lround(4096.0 * std::sin(2.0 * M_PI * 660.0 * t)) / 32768.0;
        left = std::max(left, std::fabs(span.left[i] - M_SQRT1_2 * (centre + surround)));
        right = std::max(right, std::fabs(span.right[i] - M_SQRT1_2 * centre));
    }
    EXPECT_LE(left, 1e-5);
    EXPECT_LE(right, 1e-5);
}

TEST_F(AudioFFmpegReaderTest, FlacReadsBackAsItsPcm) {
    const std::string path = sDir->file("index.flac");
    ASSERT_TRUE(runFfmpeg({"-i", wav(), "-c:a", "flac", "-frame_size", "4608", path}));
    AudioFFmpegReader reader(path.c_str());
    ASSERT_TRUE(reader.valid());
    EXPECT_EQ(reader.lengthInSamples, kWavLength);
    // Frames of 4608 samples are longer than the 4096 of a read.
    expectWholeIndexFile(reader);
}

TEST_F(AudioFFmpegReaderTest, AacInMp4MatchesTheFfmpegToolsDecode) {
    const std::string path = sDir->file("index.m4a");
    ASSERT_TRUE(runFfmpeg({"-i", wav(), "-c:a", "aac", "-b:a", "128k", path}));
    AudioFFmpegReader reader(path.c_str());
    ASSERT_TRUE(reader.valid());
    const std::vector<float> ours = decodeWithReader(reader);
    const std::vector<float> reference = decodeWithFfmpeg(path);
    ASSERT_GT(reference.size(), 20000u);

    // The lag (in samples) at which the two agree best.
    const size_t compared = 2 * 12000;
    int bestLag = 0;
    double bestError = INFINITY;
    for (int lag = -1100; lag <= 1100; ++lag) {
        double error = 0;
        for (size_t i = 4096; i < compared; ++i) {
            const int64_t j = static_cast<int64_t>(i) + 2 * lag;
            if (j < 0 || static_cast<size_t>(j) >= ours.size()) {
                error = INFINITY;
                break;
            }
            error += std::fabs(ours[static_cast<size_t>(j)] - reference[i]);
        }
        if (error < bestError) {
            bestError = error;
            bestLag = lag;
        }
    }
    EXPECT_EQ(bestLag, 0);
    const size_t common = std::min(ours.size(), reference.size());
    double maxDifference = 0;
    size_t worst = 0;
    for (size_t i = 0; i < common; ++i) {
        const double difference = std::fabs(ours[i] - reference[i]);
        if (difference > maxDifference) {
            maxDifference = difference;
            worst = i;
        }
    }
    EXPECT_LE(maxDifference, 1e-6) << "at sample " << worst / 2 << " of " << common / 2 << " (ours "
                                   << ours.size() / 2 << ")";
}

// A 3 s stereo sweep from 200 Hz up, quieter on the right: a read that
// starts a few samples early or late differs from the sweep at once.
void writeSweepWav(const std::string& path) {
    const int64_t samples = 3 * 44100;
    std::vector<int16_t> pcm(static_cast<size_t>(samples) * 2);
    for (int64_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        const double v = std::sin(2.0 * M_PI * (200.0 * t + 400.0 * t * t));
        pcm[static_cast<size_t>(i) * 2] = static_cast<int16_t>(std::lround(16000.0 * v));
        pcm[static_cast<size_t>(i) * 2 + 1] = static_cast<int16_t>(std::lround(8000.0 * v));
    }
    ASSERT_TRUE(writePcmWav(path, pcm, 2, 44100));
}

TEST_F(AudioFFmpegReaderTest, AReadFromPartWayIntoAFileStartsAtItsExactSample) {
    // Each read, by a fresh reader and by one that read elsewhere before,
    // matches the ffmpeg tool's decode of the whole file in every 10 ms
    // window: the reader decodes from before the start and drops the
    // samples up to it, whatever the codec's frames and priming.
    const std::string wav = sDir->file("sweep.wav");
    ASSERT_NO_FATAL_FAILURE(writeSweepWav(wav));
    struct Codec {
        const char* file;
        std::vector<std::string> arguments;
    };
    const Codec codecs[] = {
        {"sweep.m4a", {"-c:a", "aac", "-b:a", "128k"}},
        {"sweep.aac", {"-c:a", "aac", "-b:a", "128k", "-f", "adts"}},
        {"sweep.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
    };
    constexpr int kWindow = 441;
    // The sum of squares of a window of the sweep, both channels.
    const double kSweepLevel = kWindow * (0.488 * 0.488 + 0.244 * 0.244) / 2.0;
    for (const Codec& codec : codecs) {
        SCOPED_TRACE(codec.file);
        const std::string path = sDir->file(codec.file);
        std::vector<std::string> arguments{"-i", wav};
        arguments.insert(arguments.end(), codec.arguments.begin(), codec.arguments.end());
        arguments.push_back(path);
        ASSERT_TRUE(runFfmpeg(arguments));
        const std::vector<float> reference = decodeWithFfmpeg(path);
        ASSERT_GT(reference.size(), 2u * 2 * 44100);
        AudioFFmpegReader reused(path.c_str());
        ASSERT_TRUE(reused.valid());
        for (const int64_t start : {int64_t{300}, int64_t{12345}, int64_t{44100 + 777}, int64_t{88200 + 5}}) {
            SCOPED_TRACE(start);
            AudioFFmpegReader fresh(path.c_str());
            for (AudioFFmpegReader* reader : {&fresh, &reused}) {
                // 10 windows read one after the other, as a track plays.
                double worst = -INFINITY;
                for (int w = 0; w < 10; ++w) {
                    const int64_t at = start + static_cast<int64_t>(w) * kWindow;
                    const StereoSpan span = readStereo(*reader, at, kWindow);
                    double error = 0.0;
                    double level = 0.0;
                    for (int i = 0; i < kWindow; ++i) {
                        const size_t k = static_cast<size_t>(at + i) * 2;
                        const double l = reference[k];
                        const double r = reference[k + 1];
                        error += (span.left[i] - l) * (span.left[i] - l) + (span.right[i] - r) * (span.right[i] - r);
                        level += l * l + r * r;
                    }
                    // Against the sweep's level where the file is
                    // quieter (an encoder's priming at the start).
                    worst = std::max(worst, 10.0 * std::log10(error / std::max(level, kSweepLevel) + 1e-30));
                }
                // The difference of each window against its level.
                EXPECT_LT(worst, -50.0) << (reader == &fresh ? "fresh" : "reused");
            }
        }
    }
}

// Counts the ADTS frames of a file by walking its headers.
int64_t walkAdtsFrames(const std::string& bytes) {
    int64_t frames = 0;
    size_t position = 0;
    while (position + 7 <= bytes.size()) {
        const auto* h = reinterpret_cast<const uint8_t*>(bytes.data() + position);
        if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) {
            return -1;
        }
        const size_t length = ((h[3] & 3u) << 11) | (static_cast<size_t>(h[4]) << 3) | (h[5] >> 5);
        if (length < 7) {
            return -1;
        }
        position += length;
        ++frames;
    }
    return frames;
}

TEST_F(AudioFFmpegReaderTest, RawAdtsCountsFramesAndMp4TakesTheContainerDuration) {
    const std::string adts = sDir->file("index.aac");
    const std::string mp4 = sDir->file("same.m4a");
    ASSERT_TRUE(runFfmpeg({"-i", wav(), "-c:a", "aac", "-f", "adts", adts}));
    ASSERT_TRUE(runFfmpeg({"-i", adts, "-c:a", "copy", mp4}));
    const int64_t frames = walkAdtsFrames(readFileBytes(adts));
    ASSERT_GT(frames, 0);

    AudioFFmpegReader raw(adts.c_str());
    ASSERT_TRUE(raw.valid());
    EXPECT_EQ(raw.lengthInSamples, frames * 1024);

    AudioFFmpegReader contained(mp4.c_str());
    ASSERT_TRUE(contained.valid());
    const double probed = std::stod(probeAudioEntry(mp4, "stream", "duration"));
    EXPECT_NEAR(static_cast<double>(contained.lengthInSamples), probed * 44100.0, 1024.0);

    // The scan leaves the raw file at its start.
    const std::vector<float> reference = decodeWithFfmpeg(adts);
    ASSERT_GT(reference.size(), 8192u);
    const StereoSpan span = readStereo(raw, 0, 4096);
    for (int i = 0; i < 4096; ++i) {
        ASSERT_NEAR(span.left[i], reference[2 * static_cast<size_t>(i)], 1e-6) << i;
    }
}

// Matroska and WebM give their length for the whole file, not for the
// stream; written as a stream ("-live 1") they give none, and the packets
// tell it. Each file is half a second (24000 samples) of the tool's 440 Hz
// tone at 48 kHz, 1/8 of full scale, made stereo at 1/8 / sqrt(2); its
// length is taken within an encoder frame and the codec's priming.
TEST_F(AudioFFmpegReaderTest, MatroskaAndWebmSoundTellsItsLengthAndReads) {
    struct Case {
        const char* file;
        const char* codec;
        bool live;
    };
    const Case cases[] = {
        {"opus.mka", "libopus", false},  {"flac.mka", "flac", false},     {"aac.mka", "aac", false},
        {"opus.webm", "libopus", false}, {"live-flac.mka", "flac", true}, {"live-opus.webm", "libopus", true},
    };
    const float tonePeak = 0.125f / std::sqrt(2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = sDir->file(c.file);
        std::vector<std::string> arguments = {
            "-f",  "lavfi", "-i",   "sine=frequency=440:duration=0.5:sample_rate=48000",
            "-ac", "2",     "-c:a", c.codec};
        if (c.live) {
            arguments.insert(arguments.end(), {"-live", "1"});
        }
        arguments.push_back(path);
        ASSERT_TRUE(runFfmpeg(arguments));

        AudioFFmpegReader reader(path.c_str());
        ASSERT_TRUE(reader.valid());
        EXPECT_EQ(reader.sampleRate, 48000.0);
        EXPECT_NEAR(static_cast<double>(reader.lengthInSamples), 24000.0, 2048.0);
        // Ten periods from the middle of the tone.
        const StereoSpan span = readStereo(reader, 12000, 4800);
        float peak = 0.0f;
        for (float v : span.left) {
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_NEAR(peak, tonePeak, 0.01f);
    }
}

TEST_F(AudioFFmpegReaderTest, MaxLevelsEqualBruteForce) {
    AudioFFmpegReader reader(wav().c_str());
    const int64_t start = 30000; // channel 0 wraps at 32768 inside the span
    Range<float> levels[2];
    reader.readMaxLevels(start, 10000, levels, 2);
    for (int c = 0; c < 2; ++c) {
        float lowest = indexSampleFloat(start, c);
        float highest = lowest;
        for (int64_t k = start; k < start + 10000; ++k) {
            lowest = std::min(lowest, indexSampleFloat(k, c));
            highest = std::max(highest, indexSampleFloat(k, c));
        }
        EXPECT_EQ(levels[c].getStart(), lowest) << c;
        EXPECT_EQ(levels[c].getEnd(), highest) << c;
    }
    levels[0] = levels[1] = Range<float>(-1.0f, 1.0f);
    reader.readMaxLevels(start, 0, levels, 2);
    EXPECT_EQ(levels[0], Range<float>());
    EXPECT_EQ(levels[1], Range<float>());
}

// A reader opened to describe a file is parked, and the next open of the
// same file takes it rather than finding the streams again; the file changed
// since, or another file, gets a reader of its own.
TEST_F(AudioFFmpegReaderTest, AParkedReaderServesTheNextOpenOfItsUnchangedFileOnly) {
    AudioFFmpegReader::clearParked();
    std::unique_ptr<AudioFFmpegReader> first = AudioFFmpegReader::openShared(wav());
    ASSERT_TRUE(first->valid());
    const AudioFFmpegReader* parked = first.get();
    AudioFFmpegReader::park(std::move(first));
    std::unique_ptr<AudioFFmpegReader> taken = AudioFFmpegReader::openShared(wav());
    EXPECT_EQ(taken.get(), parked);
    EXPECT_EQ(taken->lengthInSamples, kWavLength);
    expectWholeIndexFile(*taken);

    // Read from, it is not parked; another file is not served by it.
    const std::string other = sDir->file("other.wav");
    ASSERT_TRUE(writeIndexWav(other, 5000, 2));
    AudioFFmpegReader::park(std::move(taken));
    std::unique_ptr<AudioFFmpegReader> otherReader = AudioFFmpegReader::openShared(other);
    EXPECT_EQ(otherReader->lengthInSamples, 5000);

    // The file rewritten after the reader was parked: a reader of the new content.
    AudioFFmpegReader::park(std::move(otherReader));
    ASSERT_TRUE(writeIndexWav(other, 7000, 1));
    std::unique_ptr<AudioFFmpegReader> fresh = AudioFFmpegReader::openShared(other);
    ASSERT_TRUE(fresh->valid());
    EXPECT_EQ(fresh->lengthInSamples, 7000);
    EXPECT_EQ(fresh->numChannels, 1u);
    AudioFFmpegReader::clearParked();
}

TEST(AudioFilesTest, HashCodeTakesBytesAsSigned) {
    EXPECT_EQ(HashCode(""), 0);
    EXPECT_EQ(HashCode("ab"), 9895);
    EXPECT_EQ(HashCode("\xC3\xA9"), -6248);
    // 64-bit wrap-around, not an overflow trap.
    EXPECT_NE(HashCode(std::string(200, 'z')), 0);
}

TEST(AudioFilesTest, FileExistOnlyForRegularFiles) {
    ScopedTempDir dir("orvane-audio");
    const std::string file = dir.file("a.wav");
    ASSERT_TRUE(writeFileText(file, "x"));
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(FileExist(file));
    EXPECT_FALSE(FileExist(dir.path()));
    EXPECT_FALSE(FileExist(fifo));
    EXPECT_FALSE(FileExist(dir.file("missing.wav")));
    EXPECT_FALSE(FileExist(""));
}

} // namespace
