// What a compositor reads from its input and how its settings change it:
// videos made with the test writers (rates, start offsets, audio streams,
// turns), GIFs (delays, missing control blocks) and files of other kinds.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "postprocess/QZVideoCompositor.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestGif.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"

using Orvane::Test::LogCapture;
using Orvane::Test::ScopedTempDir;
using Orvane::Test::TestGifFrame;
using Orvane::Test::TestGifParams;
using Orvane::Test::TestVideoParams;

namespace {

// Rounds to whole microseconds, so 0.5 becomes 500000/1000000. It compares equal to the same time
// in whatever timescale the compositor holds it.
MediaTime seconds(double s) {
    return MediaTime::fromSeconds(s, 1000000);
}

// Each test gets a new fixture and so its own temporary folder, which holds both the inputs and
// the output name. Within one test, inputs need different names or the later one is written over
// the earlier.
class QZVideoCompositorTest : public ::testing::Test {
protected:
    std::string video(const std::string& name, const TestVideoParams& params) {
        const std::string path = dir.file(name);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void. After a failed write the path is still returned, and the test goes on to
        // fail at the compositor as well.
        EXPECT_TRUE(Orvane::Test::writeTestVideo(path, params)) << name;
        return path;
    }

    // Full-screen frames with the given delays (hundredths; -1: no control
    // block).
    std::string gif(const std::string& name, const std::vector<int>& delays, int width = 8, int height = 6) {
        TestGifParams params;
        params.width = width;
        params.height = height;
        params.globalColors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
        for (size_t i = 0; i < delays.size(); ++i) {
            TestGifFrame frame;
            // Neighbouring frames get different values, running 0, 1, 2, 0 and so on.
            frame.fill = static_cast<int>(i % 3);
            // -1 and 0 are different inputs: -1 writes a frame with no control block at all, while
            // 0 writes a block whose delay is zero. The delay stored for -1 is only a placeholder.
            frame.delayCs = delays[i] < 0 ? 0 : delays[i];
            frame.withControlBlock = delays[i] >= 0;
            params.frames.push_back(frame);
        }
        const std::string path = dir.file(name);
        EXPECT_TRUE(Orvane::Test::writeTestGif(path, params)) << name;
        return path;
    }

    std::string output() const { return dir.file("out.mp4"); }

    ScopedTempDir dir{"orvane-compositor"};
};

} // namespace

TEST_F(QZVideoCompositorTest, VideoFrameRateAndItsLowering) {
    TestVideoParams params;
    // About 29.97 frames a second, which the compositor must read as the whole rate 30.
    params.fps = 30000.0 / 1001.0;
    params.frames = 6;
    const std::string path = video("ntsc.mp4", params);
    // Only a positive rate below the video's own changes anything: 24 is taken, 60 would raise it
    // and is not, and 0 and -5 are ignored.
    const struct {
        int asked;
        int result;
    } cases[] = {{30, 30}, {60, 30}, {24, 24}, {0, 30}, {-5, 30}};
    for (const auto& c : cases) {
        // A new compositor for each case, because a lowered rate stays: after 24, the cases that
        // expect 30 would otherwise start from 24.
        auto compositor = QZVideoCompositor::create(path, output());
        ASSERT_NE(compositor, nullptr);
        EXPECT_EQ(compositor->mFrameRate, 30);
        compositor->setOutputFrameRate(c.asked);
        EXPECT_EQ(compositor->mFrameRate, c.result) << c.asked;
        EXPECT_FALSE(compositor->isGif);
        EXPECT_EQ(compositor->mRenderSize, (QZSize{64, 48}));
        EXPECT_EQ(compositor->gifSize, (QZSize{0, 0}));
    }
}

TEST_F(QZVideoCompositorTest, TimeRangesFromTheTrackAndTheirClamping) {
    TestVideoParams params;
    params.fps = 10;
    // 80 frames at 10 a second last 8 s, the track length behind the numbers below.
    params.frames = 80;
    params.gopSize = 0;
    const std::string eight = video("eight.mp4", params);
    // The same 8 s of pictures now run from 0.5 s to 8.5 s.
    params.startSeconds = 0.5;
    params.withAudio = true; // the container starts at 0 with the sound
    const std::string late = video("late.mp4", params);

    auto compositor = QZVideoCompositor::create(eight, output());
    ASSERT_NE(compositor, nullptr);
    EXPECT_EQ(compositor->mTimeRange, MediaTimeRange(seconds(0), seconds(8)));
    // Asks for 2 s to 12 s. The track ends at 8 s, so the duration is cut to 6 s and the start is
    // kept.
    compositor->setOutputRange(MediaTimeRange(seconds(2), seconds(10)));
    EXPECT_EQ(compositor->mTimeRange, MediaTimeRange(seconds(2), seconds(6)));
    // A second range clamps to the track again, not to the first range.
    compositor->setOutputRange(MediaTimeRange(seconds(0), seconds(4)));
    compositor->setOutputRange(MediaTimeRange(seconds(2), seconds(10)));
    EXPECT_EQ(compositor->mTimeRange, MediaTimeRange(seconds(2), seconds(6)));
    // A range inside the track stays; one starting past its end lasts 0.
    compositor->setOutputRange(MediaTimeRange(seconds(1), seconds(3)));
    EXPECT_EQ(compositor->mTimeRange, MediaTimeRange(seconds(1), seconds(3)));
    // Starts 1 s after the track's end. Only the duration is checked, so the start such a range
    // ends up with is left open here.
    compositor->setOutputRange(MediaTimeRange(seconds(9), seconds(1)));
    EXPECT_EQ(compositor->mTimeRange.duration, seconds(0));

    auto delayed = QZVideoCompositor::create(late, output());
    ASSERT_NE(delayed, nullptr);
    // The range must follow the video track and not the container, which would give a start of 0.
    EXPECT_EQ(delayed->mTimeRange.start, seconds(0.5));
    EXPECT_EQ(delayed->mTimeRange.duration, seconds(8));
    delayed->setOutputRange(MediaTimeRange(seconds(2), seconds(10)));
    // The end is start plus duration, 8.5 s, which leaves 6.5 s after 2 s. Taking the duration
    // alone as the end would give 6 s.
    EXPECT_EQ(delayed->mTimeRange, MediaTimeRange(seconds(2), seconds(6.5)));
}

TEST_F(QZVideoCompositorTest, AudioTrackVolumes) {
    TestVideoParams params;
    params.frames = 6;
    params.withAudio = true;
    params.audioStreams = 2;
    auto compositor = QZVideoCompositor::create(video("two.mp4", params), output());
    ASSERT_NE(compositor, nullptr);
    ASSERT_EQ(compositor->mAudioTracks.size(), 2u);
    EXPECT_EQ(compositor->mAudioTracks[0].sampleRate, 44100);
    EXPECT_EQ(compositor->mAudioTracks[0].channels, 2);
    // One volume for each audio stream of the source, in front of whatever is added later.
    EXPECT_EQ(compositor->mVolumes, (std::vector<float>{1.0f, 1.0f}));
    compositor->mVolumes.push_back(0.8f); // a music piece's volume
    compositor->setSourceVolume(0.5f);
    // The source volume reaches only the entries that belong to the source's two streams. An entry
    // appended behind them keeps its value, so the order of the list matters.
    EXPECT_EQ(compositor->mVolumes, (std::vector<float>{0.5f, 0.5f, 0.8f}));

    params.withAudio = false;
    auto silent = QZVideoCompositor::create(video("silent.mp4", params), output());
    ASSERT_NE(silent, nullptr);
    silent->mVolumes.push_back(0.8f);
    silent->setSourceVolume(0.5f);
    // Without source audio the first entry is already an added one, so changing the source volume
    // must leave it alone.
    EXPECT_EQ(silent->mVolumes, (std::vector<float>{0.8f}));
}

TEST_F(QZVideoCompositorTest, TurnedVideoTransformAndSize) {
    // A point maps to (a x + c y + tx, b x + d y + ty). For 90 that is (48 - y, x): the corner (0,
    // 0) goes to (48, 0) and (64, 48) goes to (0, 64). The offsets bring the turned picture back
    // into positive coordinates, and quarter turns swap width and height.
    const struct {
        int rotation;
        QZAffineTransform transform;
        QZSize size;
    } cases[] = {
        {0, {1, 0, 0, 1, 0, 0}, {64, 48}},
        {90, {0, 1, -1, 0, 48, 0}, {48, 64}},
        {-90, {0, -1, 1, 0, 0, 64}, {48, 64}},
        {180, {-1, 0, 0, -1, 64, 48}, {64, 48}},
    };
    for (const auto& c : cases) {
        TestVideoParams params;
        params.frames = 3;
        params.rotation = c.rotation;
        auto compositor = QZVideoCompositor::create(video("turn" + std::to_string(c.rotation) + ".mp4", params), output());
        ASSERT_NE(compositor, nullptr) << c.rotation;
        const QZAffineTransform& t = compositor->mRenderTransform;
        EXPECT_EQ(t, c.transform) << c.rotation << ": " << t.a << " " << t.b << " " << t.c << " " << t.d << " "
                                  << t.tx << " " << t.ty;
        EXPECT_EQ(compositor->mRenderSize, c.size) << c.rotation;
    }
    // A transform set before the video is read stays.
    TestVideoParams params;
    params.frames = 3;
    params.rotation = 90;
    auto compositor = QZVideoCompositor::create(video("turnset.mp4", params), output());
    ASSERT_NE(compositor, nullptr);
    // A doubling, which none of the rotations above could produce, so a transform worked out again
    // from the file would show up as a difference.
    compositor->mRenderTransform = QZAffineTransform{2, 0, 0, 2, 0, 0};
    ASSERT_TRUE(compositor->initWithVideo(dir.file("turnset.mp4")));
    EXPECT_EQ(compositor->mRenderTransform, (QZAffineTransform{2, 0, 0, 2, 0, 0}));
}

TEST_F(QZVideoCompositorTest, GifDurationSizeAndRate) {
    // Delays are in hundredths of a second, durations in microseconds. In the second case the
    // missing delay counts as 10, so 10 + 10 + 30 gives 500000. The shortest shown delay is 10 in
    // each case, hence 10 frames a second.
    const struct {
        const char* name;
        std::vector<int> delays;
        int64_t micros;
        // The rate that shows the shortest frame.
        int rate;
    } cases[] = {
        {"delays.gif", {10, 20, 30}, 600000, 10},
        {"missing.gif", {10, -1, 30}, 500000, 10}, // the second counts the first's delay
        {"firstmissing.gif", {-1, 20}, 300000, 10}, // a first frame without counts 0.1 s
        {"zeros.gif", {0, 0, 30}, 500000, 10}, // a delay of 0 shows 0.1 s
    };
    for (const auto& c : cases) {
        auto compositor = QZVideoCompositor::create(gif(c.name, c.delays, 10, 7), output());
        ASSERT_NE(compositor, nullptr) << c.name;
        EXPECT_TRUE(compositor->isGif);
        EXPECT_EQ(compositor->mTimeRange.start, MediaTime(0, 1000000)) << c.name;
        // Count and timescale are checked separately, because equality would also accept the same
        // duration in another timescale.
        EXPECT_EQ(compositor->mTimeRange.duration.value, c.micros) << c.name;
        EXPECT_EQ(compositor->mTimeRange.duration.timescale, 1000000);
        EXPECT_EQ(compositor->gifSize, (QZSize{10, 7}));
        EXPECT_EQ(compositor->mRenderSize, compositor->gifSize);
        EXPECT_EQ(compositor->mFrameRate, c.rate) << c.name;
        // 12 is above the GIF's rate and must change nothing. It is tried before 3, since after 3
        // the original rate could no longer be seen.
        compositor->setOutputFrameRate(12);
        EXPECT_EQ(compositor->mFrameRate, c.rate) << "only lowered";
        compositor->setOutputFrameRate(3);
        EXPECT_EQ(compositor->mFrameRate, 3);
        EXPECT_TRUE(compositor->mRenderTransform.isIdentity());
    }
}

TEST_F(QZVideoCompositorTest, InputsThatAreNeitherVideoNorGif) {
    ASSERT_TRUE(Orvane::Test::writeTestImage(dir.file("still.png"), Orvane::Test::TestImageFormat::PNG32, 4, 4,
                                             [](int, int) { return Orvane::Test::Rgba8{10, 20, 30, 255}; }));
    ASSERT_TRUE(Orvane::Test::writeFileBytes(dir.file("empty.gif"), "", 0));
    const std::string good = gif("good.gif", {10, 10});
    const std::string bytes = Orvane::Test::readFileBytes(good);
    // The signature takes 6 bytes and the screen descriptor 7, so 12 bytes stop one short of the
    // descriptor's end. The file is still recognised as a GIF and fails later, at its duration,
    // unlike the empty file, which fails on its type.
    ASSERT_TRUE(Orvane::Test::writeFileBytes(dir.file("cut.gif"), bytes.data(), 12));
    const struct {
        std::string path;
        std::vector<std::string> lines;
    } cases[] = {
        {dir.file("still.png"),
         {"[INFO] [QZJWSdk] file has no video track", "[WARN] [QZJWSdk] file type error"}},
        {dir.file("empty.gif"), {"[WARN] [QZJWSdk] file type error"}},
        {dir.file("cut.gif"), {"[WARN] [QZJWSdk] gif duration error"}},
        {dir.file("missing.mp4"), {"[INFO] [QZJWSdk] file has no video track"}},
        {dir.path(), {"[INFO] [QZJWSdk] file has no video track"}},
    };
    for (const auto& c : cases) {
        // A capture for each case, started before the compositor is created, so that a line logged
        // by an earlier case cannot satisfy a later one.
        LogCapture log;
        EXPECT_EQ(QZVideoCompositor::create(c.path, output()), nullptr) << c.path;
        const std::string text = log.stop();
        // Each listed line must appear somewhere in the log. Other lines may be there too, and the
        // order is not checked.
        for (const std::string& line : c.lines) {
            EXPECT_NE(text.find(line), std::string::npos) << c.path << " lacks " << line << " in:\n" << text;
        }
    }
}

TEST_F(QZVideoCompositorTest, LargeGifWarnsAndOpens) {
    const std::string path = gif("large.gif", {10, 10});
    std::string bytes = Orvane::Test::readFileBytes(path);
    // Padding after the trailer: read past by every GIF reader.
    bytes.resize(25000000, '\0');
    ASSERT_TRUE(Orvane::Test::writeFileBytes(path, bytes.data(), bytes.size()));
    LogCapture log;
    auto compositor = QZVideoCompositor::create(path, output());
    // The size brings a warning, not a refusal.
    EXPECT_NE(compositor, nullptr);
    EXPECT_NE(log.stop().find("[WARN] [QZJWSdk] gif is too large"), std::string::npos);
}

TEST_F(QZVideoCompositorTest, OutputIsLeftAloneAtCreation) {
    const std::string out = output();
    // An existing file makes any early truncation or removal visible, both when creation succeeds
    // and when it fails on an input that does not exist.
    ASSERT_TRUE(Orvane::Test::writeFileText(out, "earlier result"));
    EXPECT_NE(QZVideoCompositor::create(gif("keep.gif", {10}), out), nullptr);
    EXPECT_EQ(QZVideoCompositor::create(dir.file("none.gif"), out), nullptr);
    EXPECT_EQ(Orvane::Test::readFileBytes(out), "earlier result");
}

TEST(QZVideoCompositorSniff, ContentTypeFromFirstBytes) {
    // WebP needs 12 bytes: "RIFF", four bytes of size, then "WEBP". With 11 bytes, or with "WAVE"
    // in that place, there is no type. The RIFF samples contain zero bytes, so their lengths are
    // given; otherwise the string would end at the first zero.
    const struct {
        std::string data;
        std::optional<std::string> type;
    } cases[] = {
        {"GIF89a", "gif"},
        {"II*\0", "tiff"},
        {"MM\0*", "tiff"},
        {"\x89PNG", "png"},
        {"\xFF\xD8\xFF", "jpeg"},
        {std::string("RIFF\x10\0\0\0WEBP", 12), "webp"},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"},
        {std::string("RIFF\x10\0\0\0WEB", 11), std::nullopt},
        {std::string("RIFF\x10\0\0\0WAVE", 12), std::nullopt},
        {std::string("\0\0\0\x18", 4), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const uint8_t*>(c.data.data());
        EXPECT_EQ(QZVideoCompositor::contentTypeWithImageData(data, c.data.size()), c.type) << c.data;
        // An empty optional never equals a string, so samples without a type are expected not to
        // be GIFs.
        EXPECT_EQ(QZVideoCompositor::isGifWithImageData(data, c.data.size()), c.type == std::string("gif"));
    }
    // A null pointer gives no type even when the length claims there are bytes.
    EXPECT_EQ(QZVideoCompositor::contentTypeWithImageData(nullptr, 4), std::nullopt);
}
