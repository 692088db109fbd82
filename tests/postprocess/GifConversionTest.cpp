// GIFs written into H.264 files by the compositor's frame writer, read back
// by the ffprobe tool (layout, times, brand, encoder settings) and decoded by
// the ffmpeg tool (colours).

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "postprocess/QZVideoCompositor.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestGif.h"

using Orvane::Test::ScopedTempDir;
using Orvane::Test::TestGifColor;
using Orvane::Test::TestGifFrame;
using Orvane::Test::TestGifParams;

namespace {

// Runs the command through the shell and returns its standard output. A pipe that can't be opened
// gives an empty string, and the exit status is dropped, so callers judge by the text.
std::string commandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            // Appending by count keeps zero bytes, which the raw pixels read by frameColour are
            // full of.
            text.append(buffer, count);
        }
        pclose(pipe);
    }
    return text;
}

// The defaults stand for a failed probe: an empty codec and zero sizes make the tests'
// expectations fail without a crash.
struct Probe {
    std::string codec;
    int width = 0;
    int height = 0;
    double duration = 0;
    std::string brand;
    std::vector<double> frameTimes;
};

// Paths come from the test's own temporary folder.
Probe probeConverted(const std::string& path) {
    rapidjson::Document doc;
    doc.Parse(commandOutput("ffprobe -v error -select_streams v:0 -show_streams -show_format -show_entries "
                            "frame=pts_time -of json '" + path + "'")
                  .c_str());
    Probe p;
    // rapidjson asserts on a lookup in a value of the wrong type, so the shape is checked before
    // anything is read.
    if (!doc.IsObject() || !doc.HasMember("streams") || doc["streams"].Empty()) {
        return p;
    }
    const auto& stream = doc["streams"][0];
    p.codec = stream["codec_name"].GetString();
    p.width = stream["width"].GetInt();
    p.height = stream["height"].GetInt();
    // ffprobe writes durations and frame times as JSON strings, but width and height as numbers,
    // hence atof here and GetInt above.
    p.duration = std::atof(stream["duration"].GetString());
    // Tags are optional in ffprobe's output; without them the brand stays empty.
    if (doc["format"].HasMember("tags") && doc["format"]["tags"].HasMember("major_brand")) {
        p.brand = doc["format"]["tags"]["major_brand"].GetString();
    }
    for (const auto& frame : doc["frames"].GetArray()) {
        p.frameTimes.push_back(std::atof(frame["pts_time"].GetString()));
    }
    return p;
}

// Plain ints leave room for -1 as a mark for a missing frame and let differences go below zero.
struct Rgb {
    int r, g, b;
};

// The colour at the centre of decoded frame `index`, by the ffmpeg tool.
Rgb frameColour(const std::string& path, int width, int height, int index) {
    // The backslash keeps ffmpeg from taking the comma inside eq() as the start of the next
    // filter. Indexes count decoded frames from 0.
    const std::string rgb = commandOutput("ffmpeg -v error -i '" + path + "' -vf 'select=eq(n\\," +
                                          std::to_string(index) +
                                          ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    // rgb24 packs 3 bytes a pixel without row padding. For 320 x 240 the centre is (120 * 320 +
    // 160) * 3 = byte 115680, so width must be the converted file's real width.
    const size_t at = (static_cast<size_t>(height / 2) * width + width / 2) * 3;
    if (rgb.size() < at + 3) {
        return {-1, -1, -1};
    }
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data() + at);
    return {p[0], p[1], p[2]};
}

// Runs the writer and waits for its block; counts the calls.
struct WriteResult {
    bool ok = false;
    int calls = 0;
};

// If the output can't be set up, the writer isn't started and the result keeps ok false with 0
// calls. Otherwise this blocks until the writer's block has run, with no time limit.
WriteResult convert(QZVideoCompositor& compositor, const std::string& path) {
    WriteResult result;
    if (!compositor.initWithOutputURL(path)) {
        return result;
    }
    std::mutex mutex;
    std::condition_variable done;
    compositor.writerBuffer([&](bool ok) {
        // The block may run on another thread. Notifying while the lock is held keeps the waiter
        // from returning, and so from destroying these locals, before notify_all is done.
        std::lock_guard<std::mutex> lock(mutex);
        result.ok = ok;
        ++result.calls;
        done.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a block that has already run before the wait begins.
    done.wait(lock, [&] { return result.calls > 0; });
    return result;
}

class GifConversionTest : public ::testing::Test {
protected:
    std::string gif(const std::string& name, const TestGifParams& params) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(Orvane::Test::writeTestGif(path, params)) << name;
        return path;
    }

    // Makes one solid frame per delay, cycling red, green, blue through the first three palette
    // entries. Delays are in hundredths of a second, so {10, 20, 30} means 0.1, 0.2 and 0.3 s.
    static TestGifParams solidFrames(int width, int height, const std::vector<int>& delaysCs) {
        TestGifParams params;
        params.width = width;
        params.height = height;
        params.globalColors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
        for (size_t i = 0; i < delaysCs.size(); ++i) {
            TestGifFrame frame;
            frame.fill = static_cast<int>(i % 3);
            frame.delayCs = delaysCs[i];
            params.frames.push_back(frame);
        }
        return params;
    }

    ScopedTempDir dir{"orvane-gif2mp4"};
};

} // namespace

TEST_F(GifConversionTest, FramesKeepTheirDelays) {
    auto compositor = QZVideoCompositor::create(gif("rgb.gif", solidFrames(320, 240, {10, 20, 30})), dir.file("o.mp4"));
    ASSERT_NE(compositor, nullptr);
    const std::string out = dir.file("rgb.mp4");
    const WriteResult result = convert(*compositor, out);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.calls, 1);

    const Probe p = probeConverted(out);
    EXPECT_EQ(p.codec, "h264");
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    // The sum of the delays, 0.1 + 0.2 + 0.3. The last frame's delay counts too, though no frame
    // follows to mark its end.
    EXPECT_NEAR(p.duration, 0.6, 0.001);
    // Brands are four characters long, so the trailing space belongs to the value.
    EXPECT_EQ(p.brand, "M4V ");
    ASSERT_EQ(p.frameTimes.size(), 3u);
    // A frame starts at the sum of the delays before it: 0, 0.1, then 0.1 + 0.2.
    const double times[] = {0.0, 0.1, 0.3};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(p.frameTimes[i], times[i], 0.0005) << i;
    }
    // x264 writes its settings into the stream: an average of
    // 320 x 240 x 15 x 0.25 = 288000 bit/s.
    EXPECT_NE(Orvane::Test::readFileBytes(out).find("bitrate=288 "), std::string::npos);

    const Rgb expected[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < 3; ++i) {
        const Rgb c = frameColour(out, 320, 240, i);
        // H.264 is lossy and the colours pass through YUV, so a channel may be off by up to 10.
        EXPECT_NEAR(c.r, expected[i].r, 10) << i;
        EXPECT_NEAR(c.g, expected[i].g, 10) << i;
        EXPECT_NEAR(c.b, expected[i].b, 10) << i;
    }
}

TEST_F(GifConversionTest, SingleFrameLastsItsDelay) {
    auto compositor = QZVideoCompositor::create(gif("one.gif", solidFrames(64, 48, {50})), dir.file("o.mp4"));
    ASSERT_NE(compositor, nullptr);
    const std::string out = dir.file("one.mp4");
    EXPECT_TRUE(convert(*compositor, out).ok);
    const Probe p = probeConverted(out);
    EXPECT_EQ(p.frameTimes.size(), 1u);
    // With a single frame there is no gap between frames to measure, so the length has to come
    // from its delay of 50 hundredths.
    EXPECT_NEAR(p.duration, 0.5, 0.001);

    // An icon-sized GIF converts too: its bit rate is held at the encoder's
    // smallest.
    auto icon = QZVideoCompositor::create(gif("icon.gif", solidFrames(8, 8, {50})), dir.file("i.mp4"));
    ASSERT_NE(icon, nullptr);
    // By the rule of the first test, 8 x 8 x 15 x 0.25 is a mere 240 bit/s.
    EXPECT_TRUE(convert(*icon, dir.file("icon.mp4")).ok);
    EXPECT_EQ(probeConverted(dir.file("icon.mp4")).width, 8);
}

TEST_F(GifConversionTest, ZeroDelayFramesShowForATenthOfASecond) {
    // Frame 1's delay of 0 shows it for 0.1 s, as the layers show it.
    auto compositor = QZVideoCompositor::create(gif("zero.gif", solidFrames(64, 48, {10, 0, 20})), dir.file("o.mp4"));
    ASSERT_NE(compositor, nullptr);
    const std::string out = dir.file("zero.mp4");
    EXPECT_TRUE(convert(*compositor, out).ok);
    const Probe p = probeConverted(out);
    ASSERT_EQ(p.frameTimes.size(), 3u);
    EXPECT_NEAR(p.frameTimes[1], 0.1, 0.0005);
    // Frame 2 starts after 0.1 s and the 0.1 s given to the zero delay. Taken literally, the zero
    // would put frames 1 and 2 both at 0.1 s.
    EXPECT_NEAR(p.frameTimes[2], 0.2, 0.0005);
    EXPECT_NEAR(p.duration, 0.4, 0.001);
    EXPECT_NEAR(frameColour(out, 64, 48, 1).g, 255, 10);
    EXPECT_NEAR(frameColour(out, 64, 48, 2).b, 255, 10);
}

TEST_F(GifConversionTest, TransparentBecomesBlackAndOddSizesLoseAnEdge) {
    TestGifParams params = solidFrames(33, 17, {10, 10});
    params.frames[0].transparent = 0; // red is see-through in the first frame
    params.frames[1].fill = 1;
    // In GIF, disposal 2 clears the frame's area to the background once it has been shown.
    params.frames[1].disposal = 2;
    auto compositor = QZVideoCompositor::create(gif("clear.gif", params), dir.file("o.mp4"));
    ASSERT_NE(compositor, nullptr);
    const std::string out = dir.file("clear.mp4");
    Orvane::Test::LogCapture log;
    EXPECT_TRUE(convert(*compositor, out).ok);
    EXPECT_NE(log.stop().find("odd picture size 33x17"), std::string::npos);
    const Probe p = probeConverted(out);
    // 33 x 17 is cut down to even numbers, since the usual 4:2:0 H.264 stores colour for blocks of
    // 2 x 2 pixels.
    EXPECT_EQ(p.width, 32);
    EXPECT_EQ(p.height, 16);
    const Rgb c = frameColour(out, 32, 16, 0);
    // About 10 a channel is left for coding loss; red showing through would add up to some 255.
    EXPECT_LE(c.r + c.g + c.b, 30) << c.r << " " << c.g << " " << c.b;
}

TEST_F(GifConversionTest, CancelledWriteLeavesNoFile) {
    auto compositor =
        QZVideoCompositor::create(gif("long.gif", solidFrames(64, 48, std::vector<int>(200, 4))), dir.file("o.mp4"));
    ASSERT_NE(compositor, nullptr);
    const std::string out = dir.file("long.mp4");
    ASSERT_TRUE(compositor->initWithOutputURL(out));
    // The cancel comes after the set-up but before writing starts, so it has to be remembered
    // until writerBuffer runs. The 200 frames of 0.04 s would otherwise make 8 s of video.
    compositor->cancelWriting();
    std::mutex mutex;
    std::condition_variable done;
    int calls = 0;
    // Starts as true, so the false expected below can only come from the block.
    bool result = true;
    Orvane::Test::LogCapture log;
    compositor->writerBuffer([&](bool ok) {
        std::lock_guard<std::mutex> lock(mutex);
        result = ok;
        ++calls;
        done.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    // Has no timeout: a cancelled write must still call its block, or the test hangs here.
    done.wait(lock, [&] { return calls > 0; });
    EXPECT_FALSE(result);
    EXPECT_TRUE(Orvane::Test::readFileBytes(out).empty());
}

TEST_F(GifConversionTest, WriterThatCannotOpenReportsFalse) {
    auto compositor = QZVideoCompositor::create(gif("w.gif", solidFrames(8, 8, {10})), dir.file("o.mp4"));
    ASSERT_NE(compositor, nullptr);
    Orvane::Test::LogCapture log;
    // The parent folders don't exist, so the writer can't create its file.
    const WriteResult result = convert(*compositor, dir.file("no/such/folder.mp4"));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(log.stop().find("[DEBUG] [QZJWSdk] QZVideoCompositor: fail to add asset writer input"),
              std::string::npos);
    // The block still reports once when the writer was never set up.
    std::mutex mutex;
    std::condition_variable done;
    int calls = 0;
    bool ok = true;
    compositor->writerBuffer([&](bool r) {
        std::lock_guard<std::mutex> guard(mutex);
        ok = r;
        ++calls;
        done.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    // A failed set-up must not swallow the report, as a caller waiting like this would never wake.
    done.wait(lock, [&] { return calls > 0; });
    EXPECT_FALSE(ok);
}

TEST(QZPixelBuffer, AlphaWeightsTheColour) {
    const uint8_t rgba[] = {200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 128};
    const auto buffer = QZVideoCompositor::pixelBufferFromImage(rgba, 3, 1);
    ASSERT_NE(buffer, nullptr);
    // Colour is scaled by alpha / 255 and the result made opaque, as if laid over black. At alpha
    // 128, 200 * 128 / 255 = 100.4 becomes 100, 100 becomes 50 and 50 becomes 25; alpha 0 gives
    // black.
    const uint8_t expected[] = {200, 100, 50, 255, 0, 0, 0, 255, 100, 50, 25, 255};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(buffer[i], expected[i]) << i;
    }
    Orvane::Test::LogCapture log;
    // Null pixels give a null buffer and an error in the log, not a crash.
    EXPECT_EQ(QZVideoCompositor::pixelBufferFromImage(nullptr, 3, 1), nullptr);
    EXPECT_NE(log.stop().find("[ERROR] [QZJWSdk] Invalid parameter not satisfying"), std::string::npos);
}
