// Whole compositor jobs, checked on the files they write with the ffmpeg
// tools as the independent reader: cut and re-timed frames, turns, watermark
// ramps, music levels, presets, passthrough, the retry and every way a job
// ends.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include "platform/TempFolder.h"
#include "postprocess/QZVideoCompositor.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestGif.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"

using Orvane::Test::LogCapture;
using Orvane::Test::runProgram;
using Orvane::Test::ScopedTempDir;
using Orvane::Test::TestVideoParams;

namespace {

// With a million units a second, 2.02 s is 2020000 units, fine enough for range edges that fall
// between two frames.
MediaTime sec(double s) {
    return MediaTime::fromSeconds(s, 1000000);
}

MediaTimeRange range(double start, double duration) {
    return MediaTimeRange(sec(start), sec(duration));
}

// The answer of the latest completion and how many came. If none came in time, calls stays 0 and
// ok stays false, so a hung job reads as a failed one.
struct JobResult {
    bool ok = false;
    int calls = 0;
};

// Runs the job and waits for its completion, then a moment more to see that
// it does not come twice.
JobResult runJob(QZVideoCompositor& compositor, int quality) {
    // The callback shares ownership of the lock and the result. If the wait below runs out, this
    // function returns while the job may still complete, and references to locals would then
    // dangle.
    auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto result = std::make_shared<JobResult>();
    compositor.finish(quality, [state, result](bool ok) {
        std::lock_guard<std::mutex> lock(state->first);
        result->ok = ok;
        ++result->calls;
        state->second.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(state->first);
        // The condition is checked under the lock before sleeping, so a completion that came
        // before this line is not missed.
        state->second.wait_for(lock, std::chrono::seconds(120), [&] { return result->calls > 0; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A second completion could be writing at this moment, so the copy is made under the lock as
    // well.
    std::lock_guard<std::mutex> lock(state->first);
    return *result;
}

// Fields that ffprobe does not report keep their zero or empty defaults, so a missing stream shows
// up as failed comparisons in the test.
struct StreamInfo {
    std::string codec;
    int width = 0;
    int height = 0;
    std::string rate;
    int frames = 0;
    double duration = 0;
    int sampleRate = 0;
    int channels = 0;
    std::string description;
};

// ffprobe's view of the first stream of a kind ("v" or "a").
StreamInfo probe(const std::string& path, const std::string& kind) {
    std::string text;
    runProgram("ffprobe",
               {"-v", "error", "-select_streams", kind + ":0", "-count_packets", "-show_streams",
                "-show_format", "-of", "json", path},
               &text);
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    StreamInfo info;
    // With no readable file there may be no JSON object or no streams, and indexing further would
    // hit RapidJSON's assertions.
    if (!doc.IsObject() || !doc.HasMember("streams") || doc["streams"].Empty()) {
        return info;
    }
    const auto& s = doc["streams"][0];
    info.codec = s["codec_name"].GetString();
    // Sound streams have no width or height.
    if (s.HasMember("width")) {
        info.width = s["width"].GetInt();
        info.height = s["height"].GetInt();
    }
    info.rate = s["r_frame_rate"].GetString();
    // ffprobe writes packet counts, durations and sample rates as JSON strings, but widths and
    // channel counts as numbers, hence the two ways of reading. For the video made here a packet
    // is one picture, so the count stands for frames.
    info.frames = s.HasMember("nb_read_packets") ? std::atoi(s["nb_read_packets"].GetString()) : 0;
    info.duration = s.HasMember("duration") ? std::atof(s["duration"].GetString()) : 0;
    info.sampleRate = s.HasMember("sample_rate") ? std::atoi(s["sample_rate"].GetString()) : 0;
    info.channels = s.HasMember("channels") ? s["channels"].GetInt() : 0;
    // The description is a tag of the container, not of the stream, so it is the same whichever
    // kind was asked for.
    if (doc["format"].HasMember("tags") && doc["format"]["tags"].HasMember("description")) {
        info.description = doc["format"]["tags"]["description"].GetString();
    }
    return info;
}

// Every frame of the first video stream as RGBA (opaque), decoded by the
// ffmpeg tool (which turns a rotated stream upright), optionally filtered.
std::vector<std::vector<uint8_t>> frames(const std::string& path, int width, int height,
                                         const std::string& filter = "") {
    // The -nostdin option keeps ffmpeg from reading the test program's own input.
    std::vector<std::string> args = {"-v", "error", "-nostdin", "-i", path, "-map", "0:v:0"};
    if (!filter.empty()) {
        args.push_back("-vf");
        args.push_back(filter);
    }
    for (const char* a : {"-f", "rawvideo", "-pix_fmt", "rgba", "-"}) {
        args.push_back(a);
    }
    std::string raw;
    runProgram("ffmpeg", args, &raw);
    // Raw video has no frame marks, so the caller must give the size after turning: a 64 x 48
    // stream with a quarter turn is cut as 48 x 64. A wrong size would slice pictures at the wrong
    // places. An incomplete picture at the end is dropped.
    const size_t size = static_cast<size_t>(width) * height * 4;
    std::vector<std::vector<uint8_t>> list;
    for (size_t at = 0; size > 0 && at + size <= raw.size(); at += size) {
        list.emplace_back(raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + size));
    }
    return list;
}

// Mean absolute difference over the bytes, 0 to 255. Pictures that are empty or differ in size
// give 255, so they fail any limit used here. The alpha bytes are equal but still counted: an
// error of 4 in each of R, G and B comes out as 3.0.
double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) {
        return 255;
    }
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    }
    return sum / static_cast<double>(a.size());
}

// The first channel of the decoded sound.
std::vector<float> leftChannel(const std::string& path) {
    const std::vector<float> all = Orvane::Test::decodeWithFfmpeg(path);
    std::vector<float> left;
    // The samples are taken as interleaved pairs, so every second value belongs to the left
    // channel.
    for (size_t i = 0; i + 1 < all.size(); i += 2) {
        left.push_back(all[i]);
    }
    return left;
}

double rms(const std::vector<float>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < s.size(); ++i) {
        sum += static_cast<double>(s[i]) * s[i];
    }
    // The sum is divided by the span asked for, not by the samples found, so sound that ends early
    // lowers the level instead of hiding the loss. A full sine of amplitude a gives a / sqrt(2).
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// The amplitude of one frequency over a span (Goertzel).
double amplitudeAt(const std::vector<float>& s, size_t from, size_t count, double frequency) {
    // The phase step per sample, which assumes sound at 44100 Hz.
    const double w = 2 * M_PI * frequency / 44100.0;
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count && i < s.size(); ++i) {
        const double s0 = s[i] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The energy collected at this frequency. Rounding can push it just below zero, so it is
    // clamped before the root. The scale of 2 / count turns it back into a sine's amplitude, exact
    // when the span holds whole cycles.
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    return 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(count);
}

// The whole file as raw bytes, used to look for box names and encoder settings as plain text. A
// file that cannot be opened gives an empty string.
std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The names in a folder, by default the process's temporary folder.
std::vector<std::string> temporaryFiles(const std::string& folder = Orvane::Platform::TempFolder::path()) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    // readdir promises no order, and the tests compare a listing from before a job with one from
    // after it.
    std::sort(names.begin(), names.end());
    return names;
}

// MD5 of each packet of the first video stream, in file order.
std::vector<std::string> packetHashes(const std::string& path) {
    // The hash covers the compressed bytes of a packet, so equal hashes show that it was copied
    // and not encoded again.
    std::string text;
    runProgram("ffprobe",
               {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=data_hash",
                "-show_data_hash", "MD5", "-of", "csv=p=0", path},
               &text);
    std::vector<std::string> list;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        list.push_back(line);
    }
    return list;
}

class CompositorExportTest : public ::testing::Test {
protected:
    // The failure setting is static and outlives the test. Resetting it here covers a test that an
    // ASSERT ended before its own reset.
    void TearDown() override { AssetExport::failWritersForTesting(-1, 0); }

    std::string video(const std::string& name, const TestVideoParams& params) {
        const std::string path = dir.file(name);
        // ASSERT returns without a value and cannot be used in a function that returns one. After
        // a failure here the caller still gets the path, and its own checks on the job stop it.
        EXPECT_TRUE(Orvane::Test::writeTestVideo(path, params)) << name;
        return path;
    }

    // A tone as a WAV: amplitude a at f Hz.
    std::string tone(const std::string& name, double seconds, double frequency, double amplitude) {
        const std::string path = dir.file(name);
        std::ostringstream source;
        // Both channels written as such: an upmix would lower the level.
        std::ostringstream wave;
        // aevalsrc separates channels with a bar. For 4 s of 1000 Hz at 0.5 the source is
        // 0.5*sin(2*PI*1000*t) written twice, then s=44100 and d=4.
        wave << amplitude << "*sin(2*PI*" << frequency << "*t)";
        source << "aevalsrc=" << wave.str() << "|" << wave.str() << ":s=44100:d=" << seconds;
        EXPECT_TRUE(Orvane::Test::runFfmpeg({"-f", "lavfi", "-i", source.str(), path})) << name;
        return path;
    }

    std::string out() const { return dir.file("out.mp4"); }

    ScopedTempDir dir{"orvane-compose"};
};

} // namespace

// A 10 s input cut to seconds 2 to 6 and re-timed from 25 to 24 frames a second, so the output has
// 4 * 24 = 96 pictures. The range, the rate and the description are set before finish starts the
// job.
TEST_F(CompositorExportTest, RangeRateAndDescription) {
    TestVideoParams params;
    params.width = 320;
    params.height = 240;
    params.fps = 25;
    params.frames = 250;
    params.withAudio = true;
    auto c = QZVideoCompositor::create(video("in.mp4", params), out());
    ASSERT_NE(c, nullptr);
    c->setOutputRange(range(2, 4));
    c->setOutputFrameRate(24);
    c->setOutputMetaString("hello");
    const JobResult job = runJob(*c, 1);
    EXPECT_TRUE(job.ok);
    EXPECT_EQ(job.calls, 1);
    const StreamInfo v = probe(out(), "v");
    EXPECT_EQ(v.codec, "h264");
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 240);
    EXPECT_EQ(v.rate, "24/1");
    EXPECT_EQ(v.frames, 96);
    EXPECT_NEAR(v.duration, 4.0, 0.05);
    EXPECT_EQ(v.description, "hello");
    const StreamInfo a = probe(out(), "a");
    EXPECT_EQ(a.codec, "aac");
    EXPECT_EQ(a.sampleRate, 44100);
    EXPECT_EQ(a.channels, 2);
    const std::string bytes = fileText(out());
    // The index must stand before the media data, so that a player can start before it has the
    // whole file.
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat")) << "fast start";
    const auto pictures = frames(out(), 320, 240);
    ASSERT_EQ(pictures.size(), 96u);
    for (size_t k = 0; k < pictures.size(); ++k) {
        // The test video carries its frame number as a pattern. Output frame k is at 2 + k / 24 s
        // and shows the latest input frame begun by then, by whole-number division: k = 23 shows
        // 50 + 23 = 73, and k = 24 shows 75, so input frame 74 is skipped.
        EXPECT_EQ(Orvane::Test::readIndexPattern(pictures[k].data(), 320, 240, 320 * 4),
                  static_cast<int>(50 + 25 * k / 24))
            << "output frame " << k;
    }
}

TEST_F(CompositorExportTest, NtscInputRoundsItsRateUp) {
    TestVideoParams params;
    // 90 frames at this rate last 90 * 1001 / 30000 = 3.003 s. At 30 a second, frame 90 is at
    // 3.000 s, still inside, which makes frames 0 to 90, or 91.
    params.fps = 30000.0 / 1001.0;
    params.frames = 90;
    auto c = QZVideoCompositor::create(video("ntsc.mp4", params), out());
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(runJob(*c, 0).ok);
    const StreamInfo v = probe(out(), "v");
    EXPECT_EQ(v.rate, "30/1");
    EXPECT_EQ(v.frames, 91) << "frames k with k / 30 before 3.003 s";
}

TEST_F(CompositorExportTest, TurnsAndMirrorsMatchFfmpegsPicture) {
    TestVideoParams params;
    params.width = 64;
    params.height = 48;
    params.frames = 10;
    params.rotation = 90;
    const std::string turned = video("turned.mp4", params);
    auto c = QZVideoCompositor::create(turned, out());
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(runJob(*c, 2).ok);
    EXPECT_EQ(probe(out(), "v").width, 48);
    EXPECT_EQ(probe(out(), "v").height, 64);
    // The reference is ffmpeg's own upright decoding of the input, so both lists have the turned
    // size. The limit of 3.0 leaves room for the loss of encoding again.
    const auto ours = frames(out(), 48, 64);
    const auto reference = frames(turned, 48, 64);
    ASSERT_EQ(ours.size(), reference.size());
    for (size_t k = 0; k < ours.size(); ++k) {
        EXPECT_LE(meanDifference(ours[k], reference[k]), 3.0) << "turned frame " << k;
    }

    params.rotation = 0;
    params.width = 320;
    params.height = 240;
    const std::string upright = video("upright.mp4", params);
    auto mirror = QZVideoCompositor::create(upright, dir.file("mirror.mp4"));
    ASSERT_NE(mirror, nullptr);
    // The matrix maps x to 320 - x and keeps y. Without the shift by the width, the mirrored
    // picture would lie left of the frame.
    mirror->setOutputTransform(QZAffineTransform{-1, 0, 0, 1, 320, 0});
    ASSERT_TRUE(runJob(*mirror, 2).ok);
    const auto mirrored = frames(dir.file("mirror.mp4"), 320, 240);
    const auto flipped = frames(upright, 320, 240, "hflip");
    ASSERT_EQ(mirrored.size(), flipped.size());
    for (size_t k = 0; k < mirrored.size(); ++k) {
        EXPECT_LE(meanDifference(mirrored[k], flipped[k]), 3.0) << "mirrored frame " << k;
    }
}

// The watermark is asked for from 2.02 s to 3.02 s, between frames that are 0.04 s apart. The
// expected values fit a ramp ending at 2.02 s and one starting at 3.02 s, each one frame long.
// Frame 50 at 2.00 s and frame 76 at 3.04 s fall halfway along them; frames 51 to 75 show the mark
// in full.
TEST_F(CompositorExportTest, WatermarkRampsInAndOutOverOneFrame) {
    TestVideoParams params;
    params.width = 64;
    params.height = 48;
    params.fps = 25;
    params.frames = 100;
    params.solidColor = 0x808080;
    auto c = QZVideoCompositor::create(video("gray.mp4", params), out());
    ASSERT_NE(c, nullptr);
    const std::string mark = dir.file("mark.png");
    ASSERT_TRUE(
        Orvane::Test::writeTestImage(mark, Orvane::Test::TestImageFormat::PNG32, 16, 16, [](int x, int) {
            // The left half is opaque red and the right half fully transparent, so one picture
            // tests both the blending and the places that must stay untouched.
            return x < 8 ? Orvane::Test::Rgba8{255, 0, 0, 255} : Orvane::Test::Rgba8{0, 0, 0, 0};
        }));
    c->addWatermark(mark, range(2.02, 1));
    ASSERT_TRUE(runJob(*c, 2).ok);
    const auto pictures = frames(out(), 64, 48);
    ASSERT_EQ(pictures.size(), 100u);
    struct Rgb {
        double r, g, b;
    };
    // The half value is the mean of gray and red: (128 + 255) / 2 = 191.5 for red and 128 / 2 = 64
    // for the other two.
    const Rgb gray{128, 128, 128}, half{191.5, 64, 64}, red{255, 0, 0};
    auto expected = [&](int k) {
        if (k <= 49 || k >= 77) {
            return gray;
        }
        return k == 50 || k == 76 ? half : red;
    };
    for (int k = 40; k < 90; ++k) {
        // Both points lie on row 24, outside any 16 x 16 corner, so red at column 12 also shows
        // that the mark is stretched over the picture. Column 52 falls in its transparent half.
        const uint8_t* left = pictures[static_cast<size_t>(k)].data() + (24 * 64 + 12) * 4;
        const uint8_t* right = pictures[static_cast<size_t>(k)].data() + (24 * 64 + 52) * 4;
        const Rgb want = expected(k);
        EXPECT_NEAR(left[0], want.r, 12) << "frame " << k;
        EXPECT_NEAR(left[1], want.g, 12) << "frame " << k;
        EXPECT_NEAR(left[2], want.b, 12) << "frame " << k;
        EXPECT_NEAR(right[0], 128, 12) << "frame " << k;
    }
}

TEST_F(CompositorExportTest, LoopedMusicFillsTheOutputWithoutGaps) {
    TestVideoParams params;
    params.fps = 25;
    params.frames = 250;
    auto c = QZVideoCompositor::create(video("silent.mp4", params), out());
    ASSERT_NE(c, nullptr);
    // The 4 s tone has to be laid down as 4 + 4 + 2 s to fill 10 s of video.
    c->addRepeatMusic(tone("music.wav", 4, 1000, 0.5), 0.5f);
    ASSERT_TRUE(runJob(*c, 0).ok);
    EXPECT_NEAR(std::atof(Orvane::Test::probeAudioEntry(out(), "stream", "duration").c_str()), 10.0, 0.03);
    const std::vector<float> sound = leftChannel(out());
    ASSERT_GT(sound.size(), 44100u * 9);
    // Amplitude 0.5 at volume 0.5 is 0.25, and 0.25 / sqrt(2) = 0.1768. The first 0.1 s is left
    // out, so the start of the encoded sound does not count.
    EXPECT_NEAR(rms(sound, 4410, 44100 * 9), 0.1768, 0.1768 * 0.05);
    // Windows of 882 samples are 20 ms, or 20 whole cycles of the tone, so a steady tone gives the
    // same level in each. About 6 ms of silence at a loop joint is enough to take a window below
    // 0.15. The scan stops at 9.9 s, short of the very end.
    for (size_t at = 4410; at + 882 <= 44100 * 99 / 10; at += 882) {
        ASSERT_GE(rms(sound, at, at + 882), 0.15) << "a gap at " << static_cast<double>(at) / 44100 << " s";
    }
}

TEST_F(CompositorExportTest, SourceAndMusicVolumesAndTheLastPiece) {
    const std::string input = dir.file("a440.mp4");
    // The source sound is kept as PCM in a QuickTime container, so its level is exact before the
    // job encodes it.
    ASSERT_TRUE(Orvane::Test::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=4", "-f",
                                         "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=4", "-c:v",
                                         "libx264", "-c:a", "pcm_s16le", "-f", "mov", input}));
    auto c = QZVideoCompositor::create(input, out());
    ASSERT_NE(c, nullptr);
    c->setSourceVolume(0.5f);
    c->addMusic(tone("k1.wav", 4, 1000, 0.5), sec(0), c->mTimeRange, 0.8f);
    ASSERT_TRUE(runJob(*c, 1).ok);
    const std::vector<float> sound = leftChannel(out());
    ASSERT_GT(sound.size(), 44100u * 3);
    // Source and music have different frequencies, so each level can be read from the mix: 0.5 *
    // 0.5 = 0.25 at 440 Hz and 0.5 * 0.8 = 0.40 at 1000 Hz. The span of 2 s from 0.5 s holds 880
    // and 2000 whole cycles, so neither tone leaks into the other's reading.
    EXPECT_NEAR(amplitudeAt(sound, 22050, 88200, 440), 0.25, 0.25 * 0.06);
    EXPECT_NEAR(amplitudeAt(sound, 22050, 88200, 1000), 0.40, 0.40 * 0.06);

    // 5 s looped on 10.05 s: the last 0.05 s piece is dropped.
    TestVideoParams params;
    params.fps = 20;
    params.frames = 201;
    auto longer = QZVideoCompositor::create(video("long.mp4", params), dir.file("loop.mp4"));
    ASSERT_NE(longer, nullptr);
    longer->addRepeatMusic(tone("five.wav", 5, 1000, 0.5), 1.0f);
    ASSERT_TRUE(runJob(*longer, 0).ok);
    // Two full loops end at 10.0 s. The tolerance of 0.03 is less than the 0.05 s piece, so a kept
    // piece would fail here.
    EXPECT_NEAR(std::atof(Orvane::Test::probeAudioEntry(dir.file("loop.mp4"), "stream", "duration").c_str()),
                10.0, 0.03);
}

TEST_F(CompositorExportTest, PresetsSetTheEncoder) {
    TestVideoParams params;
    params.width = 320;
    params.height = 240;
    params.frames = 25;
    // Detail in the picture gives the encoder something to save on, so the presets lead to clearly
    // different file sizes.
    params.textured = true;
    const std::string input = video("textured.mp4", params);
    // Settings text expected in the output, where x264 leaves its options in readable form.
    // Quality 7 lies outside the presets 0 to 3 used in these tests and must get the same crf as
    // 1.
    const struct {
        int quality;
        const char* settings;
    } rows[] = {{0, "subme=2"}, {0, "crf=28.0"}, {1, "subme=7"}, {1, "crf=23.0"},
                {2, "subme=8"}, {2, "crf=18.0"}, {7, "crf=23.0"}};
    std::vector<long> sizes;
    for (int quality : {0, 1, 2, 7}) {
        const std::string path = dir.file("q" + std::to_string(quality) + ".mp4");
        auto c = QZVideoCompositor::create(input, path);
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(runJob(*c, quality).ok) << quality;
        const std::string bytes = fileText(path);
        for (const auto& row : rows) {
            if (row.quality == quality) {
                EXPECT_NE(bytes.find(row.settings), std::string::npos) << quality << " " << row.settings;
            }
        }
        sizes.push_back(static_cast<long>(bytes.size()));
    }
    // The sizes follow the order of the loop, so entries 0 to 2 are the qualities 0 to 2.
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);
}

TEST_F(CompositorExportTest, PassthroughCopiesPacketsFromAKeyFrame) {
    TestVideoParams params;
    params.fps = 25;
    params.frames = 100;
    // One key frame every 25 pictures at 25 a second puts key frames at 0, 1, 2 and 3 s. A range
    // from 1 s can therefore be copied, while one from 0.5 s cannot.
    params.gopSize = 25;
    params.withAudio = true;
    const std::string input = video("gop25.mp4", params);
    auto c = QZVideoCompositor::create(input, out());
    ASSERT_NE(c, nullptr);
    c->setOutputRange(range(1, 2));
    c->setOutputMetaString("copied");
    ASSERT_TRUE(runJob(*c, 3).ok);
    const std::vector<std::string> original = packetHashes(input);
    const std::vector<std::string> copied = packetHashes(out());
    ASSERT_EQ(original.size(), 100u);
    ASSERT_EQ(copied.size(), 50u);
    for (size_t i = 0; i < copied.size(); ++i) {
        // The range from 1 s to 3 s covers input packets 25 to 74, which makes the 50 checked
        // above.
        EXPECT_EQ(copied[i], original[25 + i]) << "packet " << i;
    }
    EXPECT_EQ(probe(out(), "v").description, "copied");
    EXPECT_EQ(probe(out(), "a").codec, "aac");

    auto late = QZVideoCompositor::create(input, dir.file("late.mp4"));
    ASSERT_NE(late, nullptr);
    // A copy from 0.5 s would begin with pictures that refer to a key frame left out of the
    // output, so the job must encode instead, and with the settings of quality 2.
    late->setOutputRange(range(0.5, 2));
    LogCapture log;
    ASSERT_TRUE(runJob(*late, 3).ok);
    EXPECT_NE(log.stop().find("passthrough not possible: the range does not start on a key frame"),
              std::string::npos);
    EXPECT_EQ(probe(dir.file("late.mp4"), "v").frames, 50);
    EXPECT_NE(fileText(dir.file("late.mp4")).find("crf=18.0"), std::string::npos) << "encoded as highest";
}

// Runs four jobs that fail in different ways and checks when a second export is tried, what it
// keeps, and what is left on disk. Each row sets up the failure before finish and clears it again
// before the results are read.
TEST_F(CompositorExportTest, RetryReencodesOnceAfterTheWriterGivesOutPartWay) {
    TestVideoParams params;
    params.width = 64;
    params.height = 48;
    params.fps = 25;
    params.frames = 100;
    params.withAudio = true;
    const std::string input = video("in.mp4", params);
    const std::string mark = dir.file("mark.png");
    ASSERT_TRUE(Orvane::Test::writeTestImage(mark, Orvane::Test::TestImageFormat::PNG32, 4, 4, [](int, int) {
        return Orvane::Test::Rgba8{255, 0, 0, 255};
    }));
    // Listed before the first job, so a file left behind by any of the four shows up as a
    // difference.
    const std::vector<std::string> before = temporaryFiles();
    const struct {
        bool retry;
        int failures; // exports whose writer refuses output frame 10
        bool cutInput;
        bool ok;
        bool retried;
    } cases[] = {
        {false, 1, false, false, false}, // no retry asked
        {true, 1, false, true, true},    // retried, second export done
        {true, 2, false, false, true},   // the second export's writer gives out too
        {true, 0, true, false, false},   // input that cannot be read is not retried
    };
    int n = 0;
    for (const auto& row : cases) {
        // An earlier file under the name stays unless the job succeeds.
        const std::string target = dir.file("retry" + std::to_string(++n) + ".mp4");
        Orvane::Test::writeFileText(target, "earlier result");
        std::string source = input;
        if (row.cutInput) {
            // The cut is made on a copy, leaving the shared input whole. The temporary stream
            // closes at the end of its statement, so the full file is on disk when create opens
            // it.
            source = dir.file("cut.mp4");
            std::ofstream(source, std::ios::binary) << fileText(input);
        }
        auto c = QZVideoCompositor::create(source, target);
        ASSERT_NE(c, nullptr);
        if (row.cutInput) {
            // Cut short once opened: the index at its end is gone.
            const std::string whole = fileText(input);
            std::ofstream(source, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
        }
        c->setOutputRange(range(1, 2));
        c->setOutputMetaString("gone after a retry");
        c->addWatermark(mark);
        c->setNeedRetryWhenSomeError(row.retry);
        // The first number is the output frame to refuse, the second how many exports meet the
        // refusal. With 1, the retry's writer works; with 2, it fails as well.
        AssetExport::failWritersForTesting(10, row.failures);
        LogCapture log;
        const JobResult job = runJob(*c, 1);
        log.stop();
        AssetExport::failWritersForTesting(-1, 0);
        EXPECT_EQ(job.ok, row.ok) << n;
        EXPECT_EQ(job.calls, 1) << n;
        // In the row with the cut input the flag was set but no retry ran, so it must still be set
        // afterwards.
        EXPECT_EQ(c->retry, row.retry && !row.retried) << n << ": a retry clears it";
        EXPECT_EQ(temporaryFiles(), before) << "the retry file is removed";
        if (!row.retry) {
            EXPECT_EQ(c->errorText(), "cannot encode frame 10");
        }
        if (!row.ok) {
            EXPECT_EQ(Orvane::Test::readFileBytes(target), "earlier result");
            continue;
        }
        // Re-timed to the range, without watermark or description, with
        // the input's sound.
        const StreamInfo v = probe(target, "v");
        EXPECT_EQ(v.frames, 50);
        EXPECT_EQ(v.description, "");
        const auto pictures = frames(target, 64, 48);
        ASSERT_FALSE(pictures.empty());
        EXPECT_EQ(Orvane::Test::readIndexPattern(pictures[0].data(), 64, 48, 64 * 4), 25);
        // Index + 1 is the green channel at (8, 8): high for white, near 0 under the opaque red
        // mark.
        EXPECT_GT(pictures[0][(8 * 64 + 8) * 4 + 1], 128) << "white, not under the red watermark";
        EXPECT_NEAR(probe(target, "a").duration, 2.0, 0.05);
    }
}

TEST_F(CompositorExportTest, EveryFailureEndsWithOneCompletion) {
    TestVideoParams params;
    params.fps = 25;
    params.frames = 50;
    // With the index at the end of the file, keeping the first half loses it, which the last case
    // below relies on.
    params.fastStart = false;
    const std::string input = video("in.mp4", params);
    {
        // Nothing to export: the error comes before the export starts.
        auto c = QZVideoCompositor::create(input, out());
        // The input is 50 / 25 = 2 s long, so a range starting at 5 s holds no picture.
        c->setOutputRange(range(5, 1));
        LogCapture log;
        const JobResult job = runJob(*c, 1);
        EXPECT_FALSE(job.ok);
        EXPECT_EQ(job.calls, 1);
        EXPECT_NE(log.stop().find("Export video error: "), std::string::npos);
    }
    {
        // A GIF whose output cannot be made (no such folder); a 1 x 1 one,
        // refused here before, is written now with its side repeated.
        Orvane::Test::TestGifParams tiny;
        tiny.width = 4;
        tiny.height = 4;
        tiny.globalColors = {{255, 0, 0}, {0, 0, 0}};
        tiny.frames.resize(2);
        tiny.frames[0].delayCs = 10;
        tiny.frames[1].delayCs = 10;
        ASSERT_TRUE(Orvane::Test::writeTestGif(dir.file("tiny.gif"), tiny));
        auto c = QZVideoCompositor::create(dir.file("tiny.gif"), dir.file("no-such-folder/out.mp4"));
        ASSERT_NE(c, nullptr);
        LogCapture log;
        const JobResult job = runJob(*c, 1);
        EXPECT_FALSE(job.ok);
        EXPECT_EQ(job.calls, 1);
    }
    {
        // A file cut short after it was opened: no short output.
        const std::string cut = dir.file("cut.mp4");
        const std::string whole = fileText(input);
        std::ofstream(cut, std::ios::binary) << whole;
        auto c = QZVideoCompositor::create(cut, out());
        ASSERT_NE(c, nullptr);
        const std::string head = whole.substr(0, whole.size() / 2);
        std::ofstream(cut, std::ios::binary | std::ios::trunc) << head;
        // Taken after the cut file is written, so that file is in both listings and a leftover
        // would be the one difference.
        const std::vector<std::string> before = temporaryFiles(dir.path());
        LogCapture log;
        const JobResult job = runJob(*c, 1);
        EXPECT_FALSE(job.ok);
        EXPECT_EQ(job.calls, 1);
        // This also needs the first case to have left nothing, since it wrote to the same name.
        EXPECT_NE(access(out().c_str(), F_OK), 0) << "no short file";
        EXPECT_EQ(temporaryFiles(dir.path()), before) << "no part file left";
    }
}

TEST_F(CompositorExportTest, GifIsConvertedThenExported) {
    Orvane::Test::TestGifParams params;
    params.width = 64;
    params.height = 64;
    // GIF colour tables have a power of two entries; the unused black makes four.
    params.globalColors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        Orvane::Test::TestGifFrame frame;
        frame.fill = i;
        // The delays are 0.1, 0.2 and 0.3 s, 0.6 s in total.
        frame.delayCs = 10 * (i + 1);
        params.frames.push_back(frame);
    }
    ASSERT_TRUE(Orvane::Test::writeTestGif(dir.file("rgb.gif"), params));
    const std::vector<std::string> before = temporaryFiles();
    auto c = QZVideoCompositor::create(dir.file("rgb.gif"), out());
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(runJob(*c, 2).ok);
    // The video made from the GIF on the way must be gone once the job has ended.
    EXPECT_EQ(temporaryFiles(), before);
    // At the rate of the shortest frame (0.1 s), each shown for its delay.
    EXPECT_EQ(probe(out(), "v").rate, "10/1");
    const auto pictures = frames(out(), 64, 64);
    ASSERT_EQ(pictures.size(), 6u);
    const int colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // The GIF frame shown in each tenth of a second: one slot of red, two of green, three of blue.
    const int shown[6] = {0, 1, 1, 2, 2, 2};
    for (int k = 0; k < 6; ++k) {
        const uint8_t* p = pictures[static_cast<size_t>(k)].data() + (32 * 64 + 32) * 4;
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(p[ch], colours[shown[k]][ch], 12) << "frame " << k << " channel " << ch;
        }
    }

    // The caller's range survives the conversion.
    auto cut = QZVideoCompositor::create(dir.file("rgb.gif"), dir.file("cut.mp4"));
    ASSERT_NE(cut, nullptr);
    // From 0.2 s to 0.6 s leaves slots 2 to 5: the second half of green, then the three of blue.
    cut->setOutputRange(range(0.2, 0.4));
    ASSERT_TRUE(runJob(*cut, 2).ok);
    const auto kept = frames(dir.file("cut.mp4"), 64, 64);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_GT(kept[0][(32 * 64 + 32) * 4 + 1], 200) << "starts on the green frame";
}
