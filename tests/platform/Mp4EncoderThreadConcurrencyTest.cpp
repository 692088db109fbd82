// The encoder thread: frames handed over faster than they encode arrive in
// order with at most the queue's frames in memory, and a failure never
// leaves the producer waiting.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/Mp4EncoderThread.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"

using Orvane::Platform::Mp4EncoderThread;
using Orvane::Platform::Mp4VideoSettings;
using Orvane::Test::ScopedTempDir;

namespace {

Mp4VideoSettings smallVideo() {
    Mp4VideoSettings video;
    video.width = 64;
    video.height = 48;
    video.preset = "ultrafast";
    return video;
}

// Frames whose grey level follows their index.
void fill(uint8_t* pixels, const Mp4VideoSettings& video, int index) {
    // The grey level wraps at 256: frame 15 gives 255 and frame 16 gives 272 & 255 = 16.
    // Neighbouring frames therefore always differ.
    std::memset(pixels, (index * 17) & 0xFF, static_cast<size_t>(video.width) * video.height * 4);
}

// The number of video packets in an MP4 file ("stsz" sample count).
long long sampleCount(const std::string& path) {
    const std::string bytes = Orvane::Test::readFileBytes(path);
    // Finds the box by its type bytes and takes the first match, which serves here because these
    // files are opened with video settings alone.
    const size_t at = bytes.find("stsz");
    if (at == std::string::npos || at + 16 > bytes.size()) {
        return -1;
    }
    // After the 4 type bytes come 4 of version and flags and 4 of common sample size, so the count
    // starts 12 bytes on. It is 4 bytes long, most significant first, hence the check for 16 bytes
    // above.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at + 12;
    return (static_cast<long long>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

} // namespace

TEST(Mp4EncoderThread, EveryFrameArrivesThroughTheBoundedQueue) {
    ScopedTempDir dir("orvane-encoder-thread");
    const Mp4VideoSettings video = smallVideo();
    Mp4EncoderThread encoder(3);
    ASSERT_TRUE(encoder.open(dir.file("out.mp4"), video));
    for (int i = 0; i < 60; ++i) {
        // Each buffer acquired goes back through submitFrame. The pixels have to be written
        // between the two calls, since the encoder thread may read them from then on.
        uint8_t* pixels = encoder.acquireFrame();
        ASSERT_NE(pixels, nullptr);
        fill(pixels, video, i);
        ASSERT_TRUE(encoder.submitFrame(pixels, i % 2 == 0, i));
    }
    EXPECT_TRUE(encoder.finish());
    // The peak covers the whole run: 60 frames went through and no more than 3 were ever queued.
    EXPECT_LE(encoder.peakQueued(), 3);
    EXPECT_EQ(sampleCount(dir.file("out.mp4")), 60);
}

TEST(Mp4EncoderThread, AFailedFrameNeverBlocksTheProducer) {
    ScopedTempDir dir("orvane-encoder-thread");
    const Mp4VideoSettings video = smallVideo();
    Mp4EncoderThread encoder(2);
    ASSERT_TRUE(encoder.open(dir.file("bad.mp4"), video));
    Orvane::Test::LogCapture quiet;
    const auto start = std::chrono::steady_clock::now();
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        uint8_t* pixels = encoder.acquireFrame();
        // Has to hold after the failure as well: the producer still gets buffers and learns of the
        // trouble from submitFrame or finish.
        ASSERT_NE(pixels, nullptr);
        fill(pixels, video, i);
        // Frame 10 goes back in time: the writer refuses it.
        const int64_t index = i == 10 ? 3 : i;
        // The writer refuses frame 10 on the encoder thread, so some later frames may be accepted
        // before the failure is known here. That is why the check below asks for more than 0 and
        // not for an exact number.
        if (!encoder.submitFrame(pixels, true, index)) {
            ++refused;
        }
    }
    EXPECT_FALSE(encoder.finish());
    quiet.stop();
    EXPECT_TRUE(encoder.failed());
    EXPECT_GT(refused, 0) << "frames after the failure are refused";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // An encoder that never opened hands out no buffers.
    Mp4EncoderThread idle;
    EXPECT_EQ(idle.acquireFrame(), nullptr);
}

// Lent pixels are read in place and each comes back exactly once, whether
// it was encoded, or refused after a failure; waiting for them never hangs.
TEST(Mp4EncoderThread, LentPixelsComeBackOnceEachAfterSuccessAndFailure) {
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "succeeding");
        ScopedTempDir dir("orvane-encoder-thread");
        const Mp4VideoSettings video = smallVideo();
        Mp4EncoderThread encoder(2);
        ASSERT_TRUE(encoder.open(dir.file("lent.mp4"), video));
        Orvane::Test::LogCapture quiet;
        // Four buffers carry 30 frames, so the producer depends on getting them back.
        constexpr int kLentBuffers = 4;
        std::vector<std::vector<uint8_t>> buffers(
            kLentBuffers, std::vector<uint8_t>(static_cast<size_t>(video.width) * video.height * 4));
        std::vector<const uint8_t*> free;
        for (const std::vector<uint8_t>& buffer : buffers) {
            free.push_back(buffer.data());
        }
        std::map<const uint8_t*, int> out;
        int refused = 0;
        for (int i = 0; i < 30; ++i) {
            while (free.empty()) {
                for (const uint8_t* back : encoder.takeReturned(true)) {
                    ASSERT_EQ(out[back]--, 1) << "given back once";
                    free.push_back(back);
                }
            }
            const uint8_t* pixels = free.back();
            free.pop_back();
            std::memset(const_cast<uint8_t*>(pixels), (i * 17) & 0xFF, buffers[0].size());
            // Counted before the submit and whatever its answer: this encoder returns refused
            // buffers through takeReturned too, so they must not be put back in free here.
            ++out[pixels];
            const int64_t index = failing && i == 10 ? 3 : i;
            refused += encoder.submitLent(pixels, i % 2 == 0, index) ? 0 : 1;
        }
        // finish comes before the last collection. By then the encoder is done with each buffer,
        // so takeReturned can be called without waiting and must still bring back all that are
        // out.
        EXPECT_EQ(encoder.finish(), !failing);
        for (const uint8_t* back : encoder.takeReturned(false)) {
            EXPECT_EQ(out[back]--, 1);
        }
        quiet.stop();
        for (const auto& entry : out) {
            EXPECT_EQ(entry.second, 0) << "every lent buffer is back";
        }
        EXPECT_TRUE(encoder.takeReturned(true).empty()) << "nothing out: no wait";
        if (failing) {
            EXPECT_GT(refused, 0);
        } else {
            EXPECT_EQ(refused, 0);
            EXPECT_EQ(sampleCount(dir.file("lent.mp4")), 30);
        }
    }
}
