// Reversed copies of generated clips: frame order and times, bounded
// windows, reversed sound, rotation, progress, completion, cancellation and
// bad input.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/VideoFrameReader.h"
#include "platform/MainQueue.h"
#include "platform/Mp4Writer.h"
#include "platform/TempFolder.h"
#include "postprocess/AudioSpill.h"
#include "postprocess/FrameConverter.h"
#include "postprocess/QZReverseVideo.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestVideo.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

using Orvane::Platform::MainQueue;
using Orvane::Platform::ManualMainQueue;
using Orvane::Platform::Mp4Writer;
using Orvane::Test::ScopedTempDir;

namespace {

// Each test here writes an input into a scratch folder, exports it, then inspects the result with
// the in-house frame reader or the ffmpeg and ffprobe command-line tools. Pictures carry their own
// frame number as a drawn pattern, so order can still be checked after lossy encoding. The fixture
// installs a manual main queue, and a test waits for an export by pumping that queue, so callbacks
// may capture stack variables while the pumping lasts. The sound export is awaited with a mutex
// and condition variable instead.
constexpr double kPi = 3.14159265358979323846;

struct Frame {
    // Seconds; the reader's sample times are in microseconds.
    double time;
    // Stays -1 when the picture could not be converted, otherwise the number read from its
    // pattern.
    int index;
};

// Every frame of the file: its time and its index pattern.
std::vector<Frame> readFrames(const std::string& path) {
    std::vector<Frame> frames;
    Orvane::Core::VideoFrameReader reader;
    // A file that cannot be opened or started gives an empty list, so callers compare the size
    // before they index into it.
    if (!reader.open(path) || !reader.start(0)) {
        return frames;
    }
    FrameConverter converter;
    for (;;) {
        Orvane::Core::VideoSample sample = reader.copyNextSample();
        // A sample without a frame ends the loop, whether the file is finished or decoding stopped
        // early. The frame count is what tells a whole file from a partial one.
        if (sample.frame == nullptr) {
            break;
        }
        // A failed conversion still adds an entry, which keeps the count and the times right and
        // makes the index check fail at the exact position.
        int index = -1;
        if (converter.convert(sample.frame)) {
            index = Orvane::Test::readIndexPattern(converter.pixels(), converter.width(), converter.height(),
                                                   converter.width() * 4);
        }
        frames.push_back({sample.time / 1e6, index});
        // Every sample that carries a frame is released here, after its time has been copied out;
        // the loop must not leave early between the read and this call.
        Orvane::Core::releaseVideoSample(sample);
    }
    return frames;
}

// Returns what the command prints on standard output. Standard error and the exit status are not
// part of the result, and a pipe that cannot be opened gives an empty string.
std::string run(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            // Appending by count keeps zero bytes, which the raw rgb24 dumps in the rotation test
            // contain.
            text.append(buffer, count);
        }
        pclose(pipe);
    }
    return text;
}

// Tests by opening for reading, so a file without read permission counts as absent too.
bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

// Temporary files the reverser leaves in the private folder.
int leftovers() {
    int count = 0;
    // A folder that cannot be opened counts as holding no leftovers.
    if (DIR* dir = opendir(Orvane::Platform::TempFolder::path().c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // rfind with position 0 can match at the very start only, so this is a prefix test:
            // "temp_video7" counts, "my_temp_video" does not.
            count += name.rfind("temp_video", 0) == 0 || name.rfind("reverse_audio", 0) == 0 ? 1 : 0;
        }
        closedir(dir);
    }
    return count;
}

// A clip written frame by frame at free times: frame k carries index k.
// With chirpSeconds > 0 it also gets 0.5 sin(2 pi (200 t + 450 t^2)).
bool writeTimedClip(const std::string& path, int width, int height, const std::vector<double>& times, double end,
                    int fps, double chirpSeconds = 0.0) {
    Orvane::Platform::Mp4VideoSettings video;
    video.width = width;
    video.height = height;
    // The nominal rate only. Real spacing comes from `times`, and the two may disagree on purpose,
    // as in the window test.
    video.fpsNum = fps;
    // One tick is a microsecond, the unit of the times passed below, so an uneven step such as
    // 1/120 s is kept as 8333 ticks.
    video.timescale = 1000000;
    // Clips of more than ten frames span several key frame groups, so going backwards has to cross
    // group borders.
    video.keyFrameInterval = 10;
    Orvane::Platform::Mp4AudioSettings audio;
    audio.enabled = chirpSeconds > 0;
    audio.bitRate = 128000;
    Mp4Writer writer;
    if (!writer.open(path, video, audio)) {
        return false;
    }
    // Four bytes per pixel; the cast comes first so that the product is computed in size_t rather
    // than int.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t k = 0; k < times.size(); ++k) {
        Orvane::Test::drawIndexPattern(pixels.data(), width, height, width * 4, 4, static_cast<int>(k));
        // Rounded, not truncated: a product such as k / 120.0 * 1e6 can fall just below a whole
        // microsecond.
        if (!writer.appendVideoFrameAt(pixels.data(), width * 4, true, std::llround(times[k] * 1e6))) {
            return false;
        }
    }
    if (chirpSeconds > 0) {
        // 2.0 s gives 88200 samples.
        const int n = static_cast<int>(chirpSeconds * 44100);
        std::vector<float> tone(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double t = i / 44100.0;
            // The frequency is the derivative of the phase, 200 + 900 t Hz: 200 Hz at the start,
            // 1550 Hz at 1.5 s and 2000 Hz at 2 s. Every moment has its own pitch, which is what
            // lets a test tell where a stretch of sound came from.
            tone[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * kPi * (200 * t + 450 * t * t)));
        }
        // Both channels share one buffer, so a test may look at the left channel alone.
        const float* planes[2] = {tone.data(), tone.data()};
        if (!writer.appendAudio(planes, n)) {
            return false;
        }
    }
    // The end time gives the last frame its length: with times 0, 0.1, 0.3 and an end of 0.6, the
    // last one is shown for 0.3 s.
    return writer.finishAt(std::llround(end * 1e6));
}

// Frequency (Hz, 10 Hz steps) with the most energy in a stretch of mono
// samples at 44100 Hz.
double dominantFrequency(const std::vector<float>& mono, double from, double to) {
    const size_t begin = static_cast<size_t>(from * 44100);
    // Clamped to the samples there are. A stretch that lies wholly past the end sums nothing and
    // yields the first candidate, 100 Hz.
    const size_t end = std::min(mono.size(), static_cast<size_t>(to * 44100));
    double best = 0;
    // Below any real power, so the first candidate is taken even for silence.
    double bestPower = -1;
    // Correlates the stretch with a sine and a cosine at 291 candidate frequencies, 100 to 3000
    // Hz. Adding both squares makes the result independent of the tone's phase, and the strict
    // comparison lets the lower frequency win a tie.
    for (double f = 100; f <= 3000; f += 10) {
        double re = 0;
        double im = 0;
        for (size_t i = begin; i < end; ++i) {
            re += mono[i] * std::cos(2 * kPi * f * i / 44100.0);
            im += mono[i] * std::sin(2 * kPi * f * i / 44100.0);
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = f;
        }
    }
    return best;
}

struct Outcome {
    // Counted rather than flagged, so a completion delivered twice is noticed.
    int completions = 0;
    // Values in the order they arrived, which the test for rising progress relies on.
    std::vector<float> progress;
};

// Filled by the callback under the lock. `called` separates an export that answered false from one
// that never answered within the time limit.
struct SoundExport {
    bool called = false;
    bool ok = false;
    std::string path;
};

// The reverser's sound export of the input, waited for (a minute at most).
SoundExport exportSound(const std::string& input, const std::string& unusedOutput) {
    auto reverser = QZReverseVideo::create(input, unusedOutput);
    std::mutex mutex;
    std::condition_variable signal;
    SoundExport outcome;
    reverser->accessAudioFromVideoCompletion([&](const std::string& url, bool success) {
        // The same lock guards the waiter's predicate, so the fields are complete by the time
        // `called` is seen as true.
        std::lock_guard<std::mutex> lock(mutex);
        outcome.path = url;
        outcome.ok = success;
        outcome.called = true;
        signal.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a callback that ran before the wait began as well as spurious wake-ups.
    // On a timeout `called` stays false and the caller's assertion reports it.
    signal.wait_for(lock, std::chrono::seconds(60), [&]() { return outcome.called; });
    // Unlocked before the join: a late callback needs this mutex, and joining while holding it
    // would deadlock.
    lock.unlock();
    // The export's thread is joined with the reverser.
    reverser.reset();
    // The mutex, signal and outcome are declared after the reverser and would be destroyed before
    // it. Resetting it explicitly ends the thread while they still exist, and makes this read free
    // of races without the lock.
    return outcome;
}

class ReverseVideoTest : public ::testing::Test {
protected:
    // A fresh queue for each test, so nothing queued by an earlier test can run in this one.
    void SetUp() override { MainQueue::install(queue); }
    // Reversers local to a test body are destroyed before this runs, so they see the manual queue
    // for their whole life.
    void TearDown() override { MainQueue::install(nullptr); }

    // Runs an export and drives the main queue until its completion.
    Outcome reverse(QZReverseVideo& reverser, const std::function<void(QZReverseVideo&, float)>& onProgress = {}) {
        Outcome outcome;
        // Both callbacks refer to locals of this call, so they have to be delivered by the pumping
        // below, before it returns.
        reverser.exportAsynchronously([&outcome]() { ++outcome.completions; },
                                      [&](float value) {
                                          // Recorded before the test's own callback runs, so the
                                          // value that triggers a cancellation is in the list as
                                          // well.
                                          outcome.progress.push_back(value);
                                          // An empty std::function throws when called, and most
                                          // tests pass none.
                                          if (onProgress) {
                                              onProgress(reverser, value);
                                          }
                                      });
        // After 120 s the wait gives up with completions still at 0, which the callers' checks for
        // exactly 1 turn into a failure.
        queue->runUntil([&]() { return outcome.completions > 0; }, std::chrono::seconds(120));
        // Delivers whatever was queued behind the completion, so that a second completion or late
        // progress is counted instead of lost.
        queue->runPending();
        return outcome;
    }

    // Shared ownership: the fixture keeps a handle for pumping while the same queue is installed
    // as the main one.
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    ScopedTempDir dir{"orvane-reverse"};
};

// Fifty frames at 25 fps last 2 s. Input frame k ends at (k + 1) * 0.04, so output frame j, which
// shows input frame 49 - j, starts at 2 - (50 - j) * 0.04 = j * 0.04.
TEST_F(ReverseVideoTest, FramesComeNewestFirstAsKeyFramesWithReversedTimes) {
    Orvane::Test::TestVideoParams params;
    params.fps = 25;
    params.frames = 50;
    // Five groups of ten, so the result depends on joining groups in the right order as well as on
    // reversing inside each.
    params.gopSize = 10;
    params.withAudio = true;
    const std::string input = dir.file("in.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(input, params));
    const std::string output = dir.file("out.mp4");
    auto reverser = QZReverseVideo::create(input, output);
    ASSERT_NE(reverser, nullptr);
    EXPECT_EQ(reverser->status(), QZReverseVideo::kStatusUnknown);
    const Outcome outcome = reverse(*reverser);
    ASSERT_EQ(outcome.completions, 1);
    EXPECT_EQ(reverser->status(), QZReverseVideo::kStatusCompleted);
    EXPECT_FALSE(reverser->error().has_value());

    const std::vector<Frame> frames = readFrames(output);
    // Asserted, since the loop below computes its expected indices from exactly 50 frames.
    ASSERT_EQ(frames.size(), 50u);
    for (size_t j = 0; j < frames.size(); ++j) {
        EXPECT_EQ(frames[j].index, 49 - static_cast<int>(j)) << j;
        // 2 ms leaves room for timescale rounding yet is far below the 40 ms between frames.
        EXPECT_NEAR(frames[j].time, j * 0.04, 0.002) << j;
    }
    const std::string keys = run("ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 '" +
                                 output + "'");
    // ffprobe prints one flag per frame and nothing else here, so counting the character 1 counts
    // key frames. Fifty means no frame depends on another.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), '1'), 50) << keys;
    EXPECT_EQ(Orvane::Test::probeAudioEntry(output, "stream", "codec_name"), "aac");
    EXPECT_EQ(Orvane::Test::probeAudioEntry(output, "stream", "sample_rate"), "44100");
    EXPECT_EQ(Orvane::Test::probeAudioEntry(output, "stream", "channels"), "2");
    // Searched as a substring because brands are four characters long and this one is padded.
    EXPECT_NE(run("ffprobe -v error -show_entries format_tags=major_brand -of csv=p=0 '" + output + "'").find("M4V"),
              std::string::npos);

    // Must hold before back() is called below, which is undefined on an empty vector.
    ASSERT_FALSE(outcome.progress.empty());
    for (size_t i = 1; i < outcome.progress.size(); ++i) {
        // Progress may repeat a value but must not fall back, including where one pass hands over
        // to the next.
        EXPECT_GE(outcome.progress[i], outcome.progress[i - 1]);
    }
    EXPECT_GE(outcome.progress.back(), 0.99f);
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(ReverseVideoTest, FramesTakeTheEndMinusTheNextFramesTime) {
    const std::string input = dir.file("in.mp4");
    // Frames lasting 0.1, 0.2 and 0.3 s; unequal lengths show whether a frame keeps its own
    // duration when reversed.
    ASSERT_TRUE(writeTimedClip(input, 64, 48, {0.0, 0.1, 0.3}, 0.6, 10));
    const std::string output = dir.file("out.mp4");
    auto reverser = QZReverseVideo::create(input, output);
    ASSERT_EQ(reverse(*reverser).completions, 1);
    const std::vector<Frame> frames = readFrames(output);
    ASSERT_EQ(frames.size(), 3u);
    const int indices[] = {2, 1, 0};
    // Frame 2 ends at 0.6 and starts the output at 0; frame 1 ends at 0.3, giving 0.6 - 0.3 = 0.3;
    // frame 0 ends at 0.1, giving 0.5. Simply mirroring start times would give 0.3, 0.5 and 0.6.
    const double times[] = {0.0, 0.3, 0.5};
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(frames[j].index, indices[j]);
        EXPECT_NEAR(frames[j].time, times[j], 0.002);
    }
    // No sound in, no sound out.
    EXPECT_EQ(run("ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 '" + output + "'"), "");
}

TEST_F(ReverseVideoTest, WindowsStayBoundedWhenTheRealRateOutrunsTheNominalOne) {
    // 10 s at 1 fps, then 1 s at 120 fps: 130 frames, nominally 12 fps.
    std::vector<double> times;
    for (int k = 0; k < 10; ++k) {
        times.push_back(k);
    }
    for (int k = 0; k < 120; ++k) {
        times.push_back(10.0 + k / 120.0);
    }
    const std::string input = dir.file("in.mp4");
    // 130 frames over 11 s average about 11.8 fps, declared as 12. A window sized from that rate
    // would expect about 12 frames in the last second, which holds 120.
    ASSERT_TRUE(writeTimedClip(input, 64, 48, times, 11.0, 12));
    const std::string output = dir.file("out.mp4");
    auto reverser = QZReverseVideo::create(input, output);
    ASSERT_EQ(reverse(*reverser).completions, 1);
    // The capacity has to hold for frames actually held, not for a number estimated from the rate.
    EXPECT_LE(reverser->maxWindowFrames(), QZReverseVideo::kWindowCapacity);
    // Shows that the counter was really updated; a constant 0 would satisfy the upper bound.
    EXPECT_GT(reverser->maxWindowFrames(), 0);
    const std::vector<Frame> frames = readFrames(output);
    ASSERT_EQ(frames.size(), times.size());
    for (size_t j = 0; j < frames.size(); ++j) {
        // Runs from 129 down to 0; the unsigned subtraction cannot wrap because j is below the
        // size.
        EXPECT_EQ(frames[j].index, static_cast<int>(times.size() - 1 - j)) << j;
    }
}

TEST_F(ReverseVideoTest, SoundIsReversedSampleBySample) {
    std::vector<double> times;
    for (int k = 0; k < 50; ++k) {
        // Fifty steps of 0.04 s end at 2.0 s, the same length as the chirp, so a sound at t is
        // expected at 2 - t in the output.
        times.push_back(k * 0.04);
    }
    const std::string input = dir.file("in.mp4");
    ASSERT_TRUE(writeTimedClip(input, 64, 48, times, 2.0, 25, 2.0));
    const std::string output = dir.file("out.mp4");
    auto reverser = QZReverseVideo::create(input, output);
    ASSERT_EQ(reverse(*reverser).completions, 1);
    const std::vector<float> samples = Orvane::Test::decodeWithFfmpeg(output);
    ASSERT_GT(samples.size(), 2u);
    std::vector<float> mono(samples.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i) {
        // The decoded samples are interleaved stereo; taking every second one keeps the left
        // channel.
        mono[i] = samples[2 * i];
    }
    // The chirp runs 200 -> 2000 Hz; reversed, 0.5 s in plays what was at 1.5 s.
    EXPECT_NEAR(dominantFrequency(mono, 0.45, 0.55), 1550, 60);
    // Output at 1.5 s was input at 0.5 s: 200 + 900 * 0.5 = 650 Hz. Within the 0.1 s stretch the
    // chirp sweeps 90 Hz, which is why the tolerance is 60 Hz and not one search step.
    EXPECT_NEAR(dominantFrequency(mono, 1.45, 1.55), 650, 60);
    // The 2048 samples are two AAC frames of 1024, for padding added by the encoder; the total
    // allowance is about 0.076 s.
    EXPECT_NEAR(mono.size() / 44100.0, 2.0, 0.03 + 2048 / 44100.0);
}

TEST_F(ReverseVideoTest, QuarterTurnExchangesTheSizeAndMatchesAPlayersDecode) {
    const std::string input = dir.file("in.mp4");
    // Stored as 96 x 64 with a quarter turn in its metadata, so a player shows it as 64 x 96.
    ASSERT_TRUE(Orvane::Test::writeTestVideo(input, 96, 64, 25, 10, "libx264", false, 90));
    const std::string output = dir.file("out.mp4");
    auto reverser = QZReverseVideo::create(input, output);
    ASSERT_EQ(reverse(*reverser).completions, 1);
    EXPECT_EQ(run("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" + output +
                  "'"),
              "64,96\n");
    const std::string ours = run("ffmpeg -v error -i '" + output + "' -f rawvideo -pix_fmt rgb24 -");
    // ffmpeg applies the stored rotation while decoding, so this dump is already upright and has
    // the same 64 x 96 layout as the output.
    const std::string theirs = run("ffmpeg -v error -i '" + input + "' -f rawvideo -pix_fmt rgb24 -");
    const size_t frameBytes = 64 * 96 * 3;
    // Exact sizes are asserted first, because the loops below index both dumps without further
    // checks.
    ASSERT_EQ(ours.size(), 10 * frameBytes);
    ASSERT_EQ(theirs.size(), 10 * frameBytes);
    for (size_t j = 0; j < 10; ++j) {
        double total = 0;
        for (size_t i = 0; i < frameBytes; ++i) {
            // char may be signed, in which case a byte of 200 would read as -56; going through
            // unsigned char keeps differences between 0 and 255.
            total += std::abs(static_cast<unsigned char>(ours[j * frameBytes + i]) -
                              static_cast<unsigned char>(theirs[(9 - j) * frameBytes + i]));
        }
        // A mean difference per byte, out of 255: enough room for a further lossy encode, but not
        // for a wrong turn or a wrong frame.
        EXPECT_LE(total / frameBytes, 6.0) << j;
    }
}

TEST_F(ReverseVideoTest, BadInputEndsInOneCompletionWithAClearError) {
    const std::string empty = dir.file("empty.mp4");
    // Creates a file that exists but has no bytes, unlike the missing one.
    std::ofstream(empty).close();
    const std::string audioOnly = dir.file("tone.m4a");
    ASSERT_TRUE(Orvane::Test::writeTestAudio(audioOnly, 1.0));
    const std::string truncated = dir.file("cut.mp4");
    {
        Orvane::Test::TestVideoParams params;
        params.frames = 60;
        // With the index placed ahead of the media data, half the file can still be opened, and
        // the failure comes later, while samples are read.
        params.fastStart = true;
        params.textured = true;
        ASSERT_TRUE(Orvane::Test::writeTestVideo(dir.file("whole.mp4"), params));
        std::ifstream in(dir.file("whole.mp4"), std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The temporary stream closes at the end of the statement, so the shortened file is
        // complete on disk before it is used.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    const std::string good = dir.file("good.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(good, 64, 48, 25, 10));

    struct Case {
        std::string input;
        std::string output;
        int code;
        // Left empty where only the code is checked.
        std::string message;
    };
    // A missing file and an empty one are expected to give the same code and message. A missing
    // output folder is expected as EACCES, not ENOENT.
    const std::vector<Case> cases = {
        {dir.file("missing.mp4"), dir.file("a.mp4"), -11820, "Output URL not set"},
        {empty, dir.file("b.mp4"), -11820, "Output URL not set"},
        {audioOnly, dir.file("c.mp4"), AVERROR_STREAM_NOT_FOUND, "no video track"},
        {truncated, dir.file("d.mp4"), AVERROR_INVALIDDATA, ""},
        {good, dir.file("no-such-folder/e.mp4"), AVERROR(EACCES), ""},
    };
    for (const Case& c : cases) {
        Orvane::Test::LogCapture log;
        auto reverser = QZReverseVideo::create(c.input, c.output);
        ASSERT_NE(reverser, nullptr) << c.input;
        const Outcome outcome = reverse(*reverser);
        EXPECT_EQ(outcome.completions, 1) << c.input;
        // Asserted before the optional is dereferenced below.
        ASSERT_TRUE(reverser->error().has_value()) << c.input;
        EXPECT_EQ(reverser->error()->code(), c.code) << c.input;
        if (!c.message.empty()) {
            EXPECT_EQ(reverser->error()->message(), c.message);
        }
        EXPECT_NE(reverser->status(), QZReverseVideo::kStatusCompleted);
        // A failed export must leave nothing at the output path, not even a partial file.
        EXPECT_FALSE(exists(c.output)) << c.input;
        EXPECT_EQ(leftovers(), 0);
    }
    // An empty input path is refused at creation with null, whereas the bad files above give a
    // usable object that reports its error later.
    EXPECT_EQ(QZReverseVideo::create("", dir.file("x.mp4")), nullptr);
}

TEST_F(ReverseVideoTest, DurationErrorIsLogged) {
    Orvane::Test::LogCapture log;
    // Creation alone probes the length, so the message is logged without an export being started.
    auto reverser = QZReverseVideo::create(dir.file("missing.mp4"), dir.file("out.mp4"));
    EXPECT_NE(log.stop().find("[DEBUG] [QZJWSdk] video duration error"), std::string::npos) << log.stop();
    // The fallback length when the probe fails is one second, not zero.
    EXPECT_DOUBLE_EQ(reverser->duration(), 1.0);
}

TEST_F(ReverseVideoTest, CancelInEitherPassKeepsTheOldOutputAndAnExportRightAfterRunsWhole) {
    Orvane::Test::TestVideoParams params;
    params.fps = 25;
    params.frames = 100;
    params.withAudio = true;
    const std::string input = dir.file("in.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(input, params));
    const std::string output = dir.file("out.mp4");
    // One threshold falls in each of the export's two passes.
    for (const float at : {0.2f, 0.85f}) {
        // Stands for a file from an earlier export; it must survive the cancellation untouched.
        std::ofstream(output) << "old";
        auto reverser = QZReverseVideo::create(input, output);
        bool cancelled = false;
        const Outcome outcome = reverse(*reverser, [&](QZReverseVideo& r, float value) {
            // The flag limits this to one cancellation even if further progress values arrive
            // afterwards.
            if (!cancelled && value >= at) {
                cancelled = true;
                // Called from inside the progress callback, so the reverser has to accept
                // cancellation re-entrantly on the main queue.
                r.cancelExport();
            }
        });
        // Without this, an export that never reached the threshold could go unnoticed as the
        // reason for a failure below.
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(outcome.completions, 1);
        EXPECT_EQ(reverser->status(), QZReverseVideo::kStatusCancelled) << at;
        std::ifstream in(output);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "old");
        EXPECT_EQ(leftovers(), 0);

        // The same object is used again straight away, with no pause for the cancelled run to wind
        // down; it has to finish whole and replace the old file.
        const Outcome again = reverse(*reverser);
        EXPECT_EQ(again.completions, 1);
        EXPECT_EQ(reverser->status(), QZReverseVideo::kStatusCompleted);
        EXPECT_EQ(readFrames(output).size(), 100u);
    }
}

TEST_F(ReverseVideoTest, NoCompletionMeansNoRun) {
    const std::string input = dir.file("in.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(input, 64, 48, 25, 5));
    auto reverser = QZReverseVideo::create(input, dir.file("out.mp4"));
    // Without a completion the call has to return without starting anything, so the state is
    // checked at once and the queue is not pumped.
    reverser->exportAsynchronously(nullptr, [](float) {});
    EXPECT_EQ(reverser->status(), QZReverseVideo::kStatusUnknown);
    EXPECT_FALSE(exists(dir.file("out.mp4")));
}

TEST_F(ReverseVideoTest, HostFilesAreCopiedOrRemuxed) {
    const std::string input = dir.file("in.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(input, 64, 48, 25, 10));
    const std::string host = dir.file("host.mp4");
    // Twenty frames against the input's ten, so the frame count tells which file ended up in the
    // output.
    ASSERT_TRUE(Orvane::Test::writeTestVideo(host, 64, 48, 25, 20));
    const std::string music = dir.file("music.m4a");
    ASSERT_TRUE(Orvane::Test::writeTestAudio(music, 1.0));

    auto copied = QZReverseVideo::create(input, dir.file("copied.mp4"));
    // With a ready-made video and no separate sound, the output takes its frames from that file
    // and the input is not reversed.
    copied->setReverseTempURL(host);
    ASSERT_EQ(reverse(*copied).completions, 1);
    EXPECT_EQ(copied->status(), QZReverseVideo::kStatusCompleted);
    EXPECT_EQ(readFrames(dir.file("copied.mp4")).size(), 20u);

    auto remuxed = QZReverseVideo::create(input, dir.file("remuxed.mp4"));
    remuxed->setReverseTempURL(host);
    // Adding a sound file selects remuxing. The host video has no sound of its own, so the AAC
    // stream found below comes from the music file.
    remuxed->setAuidoURL(music);
    ASSERT_EQ(reverse(*remuxed).completions, 1);
    EXPECT_EQ(remuxed->status(), QZReverseVideo::kStatusCompleted);
    EXPECT_EQ(Orvane::Test::probeAudioEntry(dir.file("remuxed.mp4"), "stream", "codec_name"), "aac");

    auto broken = QZReverseVideo::create(input, dir.file("broken.mp4"));
    // A missing video next to valid music makes the remux itself fail, which is reported with its
    // own code and message.
    broken->setReverseTempURL(dir.file("missing.mp4"));
    broken->setAuidoURL(music);
    ASSERT_EQ(reverse(*broken).completions, 1);
    ASSERT_TRUE(broken->error().has_value());
    EXPECT_EQ(broken->error()->code(), 1100);
    EXPECT_EQ(broken->error()->message(), "record compositor error: 视频导出错误");
    EXPECT_FALSE(exists(dir.file("broken.mp4")));
}

TEST_F(ReverseVideoTest, AudioExportWritesOneAacStreamOrAnswersFalse) {
    Orvane::Test::TestVideoParams params;
    // 50 frames at 25 fps give the 2.0 s expected in the table below.
    params.frames = 50;
    params.fps = 25;
    params.withAudio = true;
    const std::string input = dir.file("in.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(input, params));
    const std::string silent = dir.file("silent.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(silent, 64, 48, 25, 5));
    const std::string wav = dir.file("tone.wav");
    // 44100 samples, expected to come out as 1.0 s: a plain sound file is accepted as well as a
    // video.
    ASSERT_TRUE(Orvane::Test::writeIndexWav(wav, 44100));

    struct Case {
        std::string input;
        bool ok;
        double seconds;
    };
    for (const Case& c : {Case{input, true, 2.0}, Case{wav, true, 1.0}, Case{silent, false, 0}}) {
        const SoundExport sound = exportSound(c.input, dir.file("unused.mp4"));
        ASSERT_TRUE(sound.called) << c.input;
        const std::string& path = sound.path;
        EXPECT_EQ(sound.ok, c.ok) << c.input;
        // Checked before looking at success: a path is handed over even when the answer is false.
        EXPECT_NE(path.find("audio_track"), std::string::npos);
        if (c.ok) {
            EXPECT_EQ(Orvane::Test::probeAudioEntry(path, "stream", "codec_name"), "aac");
            // One AAC frame is 1024 / 44100, about 0.023 s, so 0.06 s allows for roughly two
            // frames of padding.
            EXPECT_NEAR(std::atof(Orvane::Test::probeAudioEntry(path, "format", "duration").c_str()), c.seconds, 0.06);
            // The listing is a single line, so there is exactly one stream and the picture was not
            // carried along.
            EXPECT_EQ(run("ffprobe -v error -show_entries stream=index -of csv=p=0 '" + path + "'"), "0\n");
            // The reverser chose this path itself, so removing the scratch folder cannot be relied
            // on to clean it up.
            std::remove(path.c_str());
        }
    }
}

// A clip may give one size for all its samples and declare any count of
// them; FFmpeg would index each while opening the file (a minute and
// gigabytes for these kilobytes). Both ways the reverser reads a clip's sound
// refuse it before FFmpeg opens it, with one line saying why; the clip as
// written still works.
TEST_F(ReverseVideoTest, SoundOfAClipDeclaringMoreSamplesThanItHoldsIsRefused) {
    Orvane::Test::TestVideoParams params;
    params.frames = 10;
    params.withAudio = true;
    const std::string good = dir.file("good.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(good, params));
    int patched = 0;
    const std::string bytes = Orvane::Test::declareManySamples(Orvane::Test::readFileBytes(good), &patched);
    // Asserted so that the refusal below cannot be tested against bytes that were never changed.
    ASSERT_EQ(patched, 2);
    const std::string declared = dir.file("declared.mp4");
    ASSERT_TRUE(Orvane::Test::writeFileBytes(declared, bytes.data(), bytes.size()));

    struct Case {
        std::string input;
        bool fits;
    };
    for (const Case& c : {Case{good, true}, Case{declared, false}}) {
        Orvane::Test::LogCapture log;
        const SoundExport sound = exportSound(c.input, dir.file("unused.mp4"));
        // Stopped before the spill runs, so the text covers the creation of the reverser and its
        // sound export, not the second way of reading.
        const std::string logged = log.stop();
        ASSERT_TRUE(sound.called) << c.input;
        EXPECT_EQ(sound.ok, c.fits) << c.input;
        std::remove(sound.path.c_str());

        AudioSpill spill(dir.file("spill.f32"));
        // A cancel flag that stays false, so a false return from fill can only mean that the input
        // was refused.
        const std::atomic<bool> never{false};
        EXPECT_EQ(spill.fill(c.input, never), c.fits) << c.input;
        if (c.fits) {
            EXPECT_GT(spill.frames(), 0);
            EXPECT_EQ(logged, "");
        } else {
            EXPECT_EQ(spill.frames(), 0);
            EXPECT_EQ(spill.error(), "the file declares more samples than it holds");
            // One line says why (the reverser's own probe of the clip's
            // length logs apart from the export).
            const std::string why = declared + " declares more samples than it holds";
            const size_t at = logged.find(why);
            EXPECT_NE(at, std::string::npos) << logged;
            // Searching again from just behind the first hit shows that the line is there once. If
            // the first search failed, at + 1 wraps to 0 and this check simply searches from the
            // start.
            EXPECT_EQ(logged.find(why, at + 1), std::string::npos) << logged;
            // The refusal must not also be reported as a clip without sound, which would hide the
            // real reason.
            EXPECT_EQ(logged.find("no audio track"), std::string::npos) << logged;
        }
    }
}

} // namespace
