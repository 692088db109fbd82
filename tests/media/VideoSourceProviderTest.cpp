#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "MediaTestUtil.h"
#include "media/VideoSourceProvider.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

// Index carried by the frame the provider hands out; -2 without a frame.
int currentIndex(VideoSourceProvider& provider) {
    FrameData data(provider.getCurrentFrameData());
    if (!data) {
        return -2;
    }
    const VideoSourceMetadata& m = provider.getMetadata();
    return readIndexPattern(data.get(), m.mWidth, m.mHeight, m.mWidth * 4);
}

bool readAt(VideoSourceProvider& provider, double seconds) {
    return provider.readFrame(nullptr, TimeUnit(seconds, 30.0));
}

} // namespace

TEST(VideoSourceProvider, MetadataOfGeneratedFiles) {
    struct Case {
        const char* name;
        int width, height;
        double fps;
        int frames;
        const char* codec;
        bool audio;
        int rotation;
        double expectedRotation;
    };
    const Case cases[] = {
        {"plain.mp4", 64, 48, 30.0, 60, "libx264", false, 0, 0.0},
        {"rot90.mp4", 64, 48, 30.0, 15, "libx264", false, 90, 90.0},
        {"rotm90.mov", 48, 64, 30.0, 15, "libx264", false, -90, -90.0},
        {"rot270.mp4", 48, 64, 30.0, 15, "libx264", false, 270, -90.0},
        {"audio.mp4", 32, 32, 25.0, 50, "libx264", true, 0, 0.0},
        {"mpeg4.mkv", 40, 30, 24.0, 24, "mpeg4", false, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestVideoParams params;
        params.width = c.width;
        params.height = c.height;
        params.fps = c.fps;
        params.frames = c.frames;
        params.codec = c.codec;
        params.withAudio = c.audio;
        params.rotation = c.rotation;
        const std::string path = cachedVideo(c.name, params);
        VideoSourceProvider provider(path, nullptr);
        ASSERT_TRUE(provider.isValid());
        VideoSourceMetadata m = provider.getMetadata();
        EXPECT_TRUE(m.mHasVideo);
        EXPECT_EQ(m.mHasAudio, c.audio);
        EXPECT_EQ(m.mColorFormat, ColorFormatRGBA);
        EXPECT_EQ(provider.outputColorFormat(), ColorFormatRGBA);
        EXPECT_EQ(m.mWidth, c.width);
        EXPECT_EQ(m.mHeight, c.height);
        EXPECT_DOUBLE_EQ(m.mFrameRate, c.fps);
        const double expectedDuration = c.frames / c.fps;
        EXPECT_NEAR(m.mDuration, expectedDuration, 0.05);
        EXPECT_NEAR(m.mDurationTime.seconds(), m.mDuration, 1e-6);
        EXPECT_EQ(m.mFrameCount, 0) << "the count is derived, not read";
        EXPECT_EQ(m.getFrameCount(), c.frames);
        EXPECT_DOUBLE_EQ(m.mRotation, c.expectedRotation);
        EXPECT_GT(m.mDataRate, 0);
        EXPECT_EQ(provider.getFilePath(), path);
    }
}

TEST(VideoSourceProvider, TwoFrameWindow) {
    VideoSourceProvider provider(indexVideo(), nullptr);
    ASSERT_TRUE(provider.isValid());
    EXPECT_EQ(provider.getCurrentFrameData(), nullptr) << "no frame before the first read";

    // The first read fills the pair with frames 0 and 1.
    EXPECT_TRUE(readAt(provider, 0.0));
    EXPECT_EQ(currentIndex(provider), 0);
    EXPECT_DOUBLE_EQ(provider.getCurrentTimeStamp().seconds(), 0.0);
    // Inside the pair: nothing new.
    EXPECT_FALSE(readAt(provider, 0.02));
    EXPECT_EQ(currentIndex(provider), 0);
    // Half a second ahead reads forward.
    EXPECT_TRUE(readAt(provider, 0.51));
    EXPECT_EQ(currentIndex(provider), 15);
    EXPECT_NEAR(provider.getCurrentTimeStamp().seconds(), 0.5, 1e-6);
    EXPECT_FALSE(readAt(provider, 0.52));
    // Backwards restarts reading before the target.
    EXPECT_TRUE(readAt(provider, 0.11));
    EXPECT_EQ(currentIndex(provider), 3);
    // More than a second ahead restarts too (past a key frame).
    EXPECT_TRUE(readAt(provider, 1.5));
    EXPECT_EQ(currentIndex(provider), 45);
    // Past the end: clamped to the duration, which the last frame covers.
    EXPECT_TRUE(readAt(provider, 5.0));
    EXPECT_EQ(currentIndex(provider), 59);
    EXPECT_FALSE(readAt(provider, 100.0));
    EXPECT_EQ(currentIndex(provider), 59);
    // Negative times are clamped to 0.
    EXPECT_TRUE(readAt(provider, -3.0));
    EXPECT_EQ(currentIndex(provider), 0);
}

TEST(VideoSourceProvider, ReadNextFrameStepsInPresentationOrder) {
    VideoSourceProvider provider(indexVideo(), nullptr);
    for (int i = 0; i < 58; ++i) {
        ASSERT_TRUE(provider.readNextFrame(nullptr)) << i;
        ASSERT_EQ(currentIndex(provider), i);
        ASSERT_NEAR(provider.getCurrentTimeStamp().seconds(), i / 30.0, 1e-5);
    }
    // The pair reaches frames 58 and 59, then the last frame alone stays.
    EXPECT_TRUE(provider.readNextFrame(nullptr));
    EXPECT_EQ(currentIndex(provider), 58);
    EXPECT_TRUE(provider.readNextFrame(nullptr));
    EXPECT_EQ(currentIndex(provider), 59);
    EXPECT_FALSE(provider.readNextFrame(nullptr));
    EXPECT_EQ(currentIndex(provider), 59);
}

// The last frame of a clip is shown at its own time, whether it is reached by
// reading on, by a seek or from a cold reader, with and without B-frames.
TEST(VideoSourceProvider, LastFrameIsShownAtItsTime) {
    for (const char* codec : {"libx264", "mpeg4"}) {
        SCOPED_TRACE(codec);
        TestVideoParams params;
        params.fps = 25.0;
        params.frames = 75;
        params.codec = codec;
        params.gopSize = 12;
        const std::string path = cachedVideo(std::string("last75-") + codec + ".mp4", params);
        {
            VideoSourceProvider provider(path, nullptr);
            for (int frame = 60; frame < 75; ++frame) {
                provider.readFrame(nullptr, TimeUnit(static_cast<long long>(frame), 25.0));
                ASSERT_EQ(currentIndex(provider), frame);
            }
            EXPECT_NEAR(provider.getCurrentTimeStamp().seconds(), 74 / 25.0, 1e-5);
            // Back from the end, then to it again.
            provider.readFrame(nullptr, TimeUnit(70LL, 25.0));
            EXPECT_EQ(currentIndex(provider), 70);
            provider.readFrame(nullptr, TimeUnit(74LL, 25.0));
            EXPECT_EQ(currentIndex(provider), 74);
        }
        VideoSourceProvider cold(path, nullptr);
        EXPECT_TRUE(cold.readFrame(nullptr, TimeUnit(74LL, 25.0)));
        EXPECT_EQ(currentIndex(cold), 74);
        VideoSourceProvider pastEnd(path, nullptr);
        EXPECT_TRUE(pastEnd.readFrame(nullptr, TimeUnit(80LL, 25.0)));
        EXPECT_EQ(currentIndex(pastEnd), 74);
    }
}

TEST(VideoSourceProvider, CopyIsPackedBgraWhateverTheLineSize) {
    // Odd sizes: the decoder pads its lines, the copy must not. Lines that
    // are no whole number of the converter's 64-byte blocks, small (one
    // thread) and large (several threads, one slice each), must neither run
    // past the copy's end nor into the next slice.
    const struct {
        const char* name;
        int width, height;
        const char* codec;
    } sizes[] = {{"odd.mkv", 33, 17, "ffv1"}, {"line160.mp4", 40, 18, "libx264"}, {"slices.mp4", 648, 362, "libx264"}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.name);
        TestVideoParams params;
        params.width = c.width;
        params.height = c.height;
        params.frames = 5;
        params.codec = c.codec;
        params.firstIndex = 0xA5;
        VideoSourceProvider provider(cachedVideo(c.name, params), nullptr);
        ASSERT_TRUE(provider.isValid());
        ASSERT_EQ(provider.getMetadata().mWidth, c.width);
        // Matroska keeps milliseconds: aim inside the frame, not at its edge.
        ASSERT_TRUE(readAt(provider, 2.5 / 30.0));
        FrameData data(provider.getCurrentFrameData());
        ASSERT_TRUE(data);
        EXPECT_EQ(readIndexPattern(data.get(), c.width, c.height, c.width * 4), 0xA5 + 2);
        // Compare every pixel with the pattern drawn for that index (lossy
        // coding blurs the cell edges a little).
        std::vector<uint8_t> expected(static_cast<size_t>(c.width) * c.height * 4);
        drawIndexPattern(expected.data(), c.width, c.height, c.width * 4, 4, 0xA5 + 2);
        const int tolerance = std::string(c.codec) == "ffv1" ? 8 : 40;
        int mismatches = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            mismatches += std::abs(int(expected[i]) - int(data.get()[i])) > tolerance;
        }
        EXPECT_EQ(mismatches, 0);

        // The upright copy (what the source cache keeps) is the same picture
        // in RGBA with the bottom row first, pixel for pixel.
        std::vector<uint8_t> upright(expected.size() + 64, 0x5A);
        ASSERT_TRUE(provider.copyCurrentFrameUpright(upright.data()));
        int differing = 0;
        for (int y = 0; y < c.height; ++y) {
            const uint8_t* bgra = data.get() + static_cast<size_t>(y) * c.width * 4;
            const uint8_t* rgba = upright.data() + static_cast<size_t>(c.height - 1 - y) * c.width * 4;
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* p = bgra + x * 4;
                const uint8_t* q = rgba + x * 4;
                differing += p[0] != q[2] || p[1] != q[1] || p[2] != q[0] || p[3] != q[3];
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(upright[expected.size()], 0x5A) << "written past the frame";
    }

    // Without a frame, or without pixels to write to, nothing is copied.
    {
        TestVideoParams params;
        params.frames = 2;
        VideoSourceProvider unread(cachedVideo("upright-unread.mp4", params), nullptr);
        std::vector<uint8_t> pixels(static_cast<size_t>(params.width) * params.height * 4);
        EXPECT_FALSE(unread.copyCurrentFrameUpright(pixels.data()));
        ASSERT_TRUE(unread.readNextFrame(nullptr));
        EXPECT_FALSE(unread.copyCurrentFrameUpright(nullptr));
        EXPECT_TRUE(unread.copyCurrentFrameUpright(pixels.data()));
    }

    // Channel order B, G, R, A, for limited-range frames and for large
    // full-range ones (converted by several threads).
    const struct {
        const char* name;
        int width, height;
        const char* codec;
    } reds[] = {{"red.mp4", 32, 16, "libx264"}, {"red-full.mkv", 640, 360, "mjpeg"}};
    for (const auto& c : reds) {
        SCOPED_TRACE(c.name);
        TestVideoParams red;
        red.width = c.width;
        red.height = c.height;
        red.codec = c.codec;
        red.frames = 3;
        red.solidColor = 0xFF0000;
        VideoSourceProvider redProvider(cachedVideo(c.name, red), nullptr);
        ASSERT_TRUE(redProvider.readNextFrame(nullptr));
        FrameData pixels(redProvider.getCurrentFrameData());
        ASSERT_TRUE(pixels);
        for (int y : {0, c.height / 2, c.height - 1}) {
            const unsigned char* p = pixels.get() + (static_cast<size_t>(y) * c.width + c.width / 2) * 4;
            EXPECT_LE(p[0], 12) << y;
            EXPECT_LE(p[1], 12) << y;
            EXPECT_GE(p[2], 240) << y;
            EXPECT_EQ(p[3], 255) << y;
        }
    }
}

TEST(VideoSourceProvider, AudioOnlyFileHasNoVideoTrack) {
    const std::string path = mediaPath("tone.m4a");
    ASSERT_TRUE(writeTestAudio(path, 0.5));
    LogCapture log;
    VideoSourceProvider provider(path, nullptr);
    const std::string text = log.stop();
    EXPECT_NE(text.find("[ERROR] [QZJWSdk] no video track: " + path + "\n"), std::string::npos) << text;
    EXPECT_FALSE(provider.isValid());
    EXPECT_TRUE(provider.getMetadata().mHasAudio);
    EXPECT_FALSE(provider.getMetadata().mHasVideo);
    EXPECT_EQ(provider.outputColorFormat(), ColorFormatNone);
    EXPECT_FALSE(readAt(provider, 0.0));
    EXPECT_FALSE(provider.readNextFrame(nullptr));
    EXPECT_EQ(provider.getCurrentFrameData(), nullptr);
}

TEST(VideoSourceProvider, OneFrameVideoShowsItsFrameAndNeverLoops) {
    TestVideoParams params;
    params.frames = 1;
    params.firstIndex = 7;
    const std::string path = cachedVideo("single.mp4", params);
    const auto start = std::chrono::steady_clock::now();
    {
        VideoSourceProvider provider(path, nullptr);
        ASSERT_TRUE(provider.isValid());
        EXPECT_TRUE(readAt(provider, 0.5));
        EXPECT_EQ(currentIndex(provider), 7);
        EXPECT_FALSE(readAt(provider, 0.0)) << "the single frame covers every time";
        EXPECT_FALSE(provider.readNextFrame(nullptr));
        EXPECT_EQ(currentIndex(provider), 7);
    }
    {
        VideoSourceProvider provider(path, nullptr);
        EXPECT_TRUE(provider.readNextFrame(nullptr));
        EXPECT_EQ(currentIndex(provider), 7);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(VideoSourceProvider, TimesBeyond32BitMicroseconds) {
    // One frame every 2000 s: 8000 s in all, far past 2^31 microseconds.
    TestVideoParams params;
    params.fps = 0.0005;
    params.frames = 4;
    params.gopSize = 1;
    const std::string path = cachedVideo("long.mp4", params);
    VideoSourceProvider provider(path, nullptr);
    ASSERT_TRUE(provider.isValid());
    VideoSourceMetadata m = provider.getMetadata();
    EXPECT_NEAR(m.mDuration, 8000.0, 1.0);
    EXPECT_GT(m.mDurationTime.frame(), 2147483647LL);
    EXPECT_TRUE(provider.readFrame(nullptr, TimeUnit(4500.0, 30.0)));
    EXPECT_EQ(currentIndex(provider), 2);
    EXPECT_NEAR(provider.getCurrentTimeStamp().seconds(), 4000.0, 1e-3);
    EXPECT_FALSE(provider.readFrame(nullptr, TimeUnit(5999.0, 30.0)));
    EXPECT_TRUE(provider.readFrame(nullptr, TimeUnit(2500.0, 30.0)));
    EXPECT_EQ(currentIndex(provider), 1);
}

TEST(VideoSourceProvider, UnknownDurationTakesAnyTime) {
    // A raw H.264 stream carries no duration: times are not clamped to it,
    // yet a huge one must neither overflow the microsecond arithmetic nor
    // lose the stream.
    TestVideoParams params;
    params.frames = 20;
    params.firstIndex = 3;
    VideoSourceProvider provider(cachedVideo("raw.h264", params), nullptr);
    ASSERT_TRUE(provider.isValid());
    ASSERT_EQ(provider.getMetadata().mDuration, 0.0);
    EXPECT_TRUE(provider.readFrame(nullptr, TimeUnit(1e300, 30.0)));
    EXPECT_EQ(currentIndex(provider), 3 + 19) << "the last frame";
    EXPECT_TRUE(provider.isValid());
}

// A WebM whose VP9 or VP8 track keeps an alpha channel beside the picture
// ("alpha_mode" 1) is read with it: the provider says it has alpha and the
// frame's alpha is the encoded one, not opaque. A yuv420p VP9 stays opaque.
TEST(VideoSourceProvider, WebmAlphaChannelIsDecoded) {
    struct Case {
        const char* name;
        const char* encode;
        bool alpha;
    };
    const Case cases[] = {
        {"alpha-vp9.webm", "-c:v libvpx-vp9 -pix_fmt yuva420p", true},
        {"alpha-vp8.webm", "-c:v libvpx -pix_fmt yuva420p -auto-alt-ref 0", true},
        {"opaque-vp9.webm", "-c:v libvpx-vp9 -pix_fmt yuv420p", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mediaPath(c.name);
        // Red at 50 % over nothing, 32 x 16, lossless enough for a flat frame.
        const std::string command = "ffmpeg -v error -y -f lavfi -i 'color=c=red@0.5:s=32x16:r=10,format=yuva420p' "
                                    "-frames:v 3 " +
                                    std::string(c.encode) + " -b:v 0 -crf 10 '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        VideoSourceProvider provider(path, nullptr);
        ASSERT_TRUE(provider.isValid());
        EXPECT_EQ(provider.getMetadata().mHasAlpha, c.alpha);
        ASSERT_TRUE(provider.readFrame(nullptr, TimeUnit()));
        FrameData data(provider.getCurrentFrameData());
        ASSERT_NE(data, nullptr);
        // B, G, R, A at the centre.
        const unsigned char* p = data.get() + (8 * 32 + 16) * 4;
        EXPECT_NEAR(p[3], c.alpha ? 128 : 255, 3);
        EXPECT_NEAR(p[2], 255, 6);
        EXPECT_NEAR(p[1], 0, 6);
        EXPECT_NEAR(p[0], 0, 6);
    }
}
