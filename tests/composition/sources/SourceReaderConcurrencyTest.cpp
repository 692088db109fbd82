// The source manager's readers while its workers decode: a frame the cache
// does not hold is decoded with the preload reader when no worker holds it,
// so a clip played from its start opens one decoder; and whatever the order
// of the requests (from the start, the last frame first, seeks back and
// forth), each frame served is the one a decoder of its own gives for that
// time. Frames leaving the cache hand their buffers to later frames only
// once nobody holds them. Run under ThreadSanitizer by the concurrency configuration.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "composition/SourceTestSupport.h"
#include "composition/sources/SourceManager.h"
#include "media/QZPixelData.h"
#include "media/VideoSourceProvider.h"
#include "support/gl/GLTestFixture.h"

namespace Orvane {
namespace Test {
namespace {

constexpr int kReaderClipFrames = 30;
constexpr double kReaderClipFps = 30.0;

class SourceReaderConcurrencyTest : public GLTestFixture {
protected:
    SourceReaderConcurrencyTest() : GLTestFixture(8, 8) {}

    // 64 x 48, frame k carries index k. H.264 reorders frames (B-frames)
    // and decodes on frame threads; MPEG-4 with short groups does neither.
    static std::string readerClip(const std::string& codec) {
        TestVideoParams params;
        params.frames = kReaderClipFrames;
        params.fps = kReaderClipFps;
        params.codec = codec;
        params.gopSize = codec == "mpeg4" ? 5 : 12;
        return cachedSourceVideo("reader-" + codec + ".mp4", params);
    }

    // Frames 0..n-1 as a decoder of their own shows them, read in order, as
    // the cache keeps them (RGBA, bottom row first).
    static std::vector<std::vector<uint8_t>> ownDecoderFrames(const std::string& path) {
        Core::VideoSourceProvider provider(path, nullptr);
        std::vector<std::vector<uint8_t>> frames;
        for (long long f = 0; f < kReaderClipFrames; ++f) {
            // The middle of the microsecond the cache keys the frame by.
            const double key =
                static_cast<double>(Core::SourceManager::timeKey(static_cast<double>(f) / kReaderClipFps));
            provider.readFrame(nullptr, Core::TimeUnit((key + 0.5) / 1000000.0, 1000000.0));
            frames.emplace_back(64 * 48 * 4);
            EXPECT_TRUE(provider.copyCurrentFrameUpright(frames.back().data()));
        }
        return frames;
    }
};

TEST_F(SourceReaderConcurrencyTest, FramesAreTheClipsOwnInAnyOrderAndPlayingOpensOneReader) {
    struct Order {
        const char* name;
        std::vector<long long> frames;
        // Readers the manager may open: playing from the start needs one (0:
        // not counted; a window the clip is not in drops its readers).
        long long readers;
    };
    std::vector<long long> fromStart;
    for (long long f = 0; f < kReaderClipFrames; ++f) {
        fromStart.push_back(f);
    }
    const Order orders[] = {
        {"from the start", fromStart, 1},
        {"last frame first, then seeks", {29, 0, 1, 2, 15, 14, 28, 29, 3}, 0},
    };
    for (const std::string& codec : std::vector<std::string>{"libx264", "mpeg4"}) {
        const std::string path = readerClip(codec);
        const std::vector<std::vector<uint8_t>> expected = ownDecoderFrames(path);
        for (long long f = 0; f < kReaderClipFrames; ++f) {
            ASSERT_EQ(readIndexPattern(expected[static_cast<size_t>(f)].data(), 64, 48, 64 * 4, true), f)
                << codec;
        }
        for (const Order& order : orders) {
            SCOPED_TRACE(codec + ", " + order.name);
            SourceWorld world(64, 48, kReaderClipFps);
            ScriptedSourceManager* sources =
                world.manager->enableSourceManager(0, [](long long frame, SourceTimes& times) {
                    if (frame >= 0 && frame < kReaderClipFrames) {
                        times["clip"].push_back(static_cast<double>(frame) / kReaderClipFps);
                    }
                });
            world.manager->createAVFileSource(path, "clip", "", 0.0);
            // As a render moves on: the window follows each frame drawn.
            for (long long frame : order.frames) {
                sources->setFrameIndex(frame);
                Core::QZPixelDataPtr got =
                    sources->getDataFromManager("clip", static_cast<double>(frame) / kReaderClipFps);
                ASSERT_TRUE(got) << frame;
                ASSERT_TRUE(got->mRgbaOrder && got->mUpright) << frame;
                const std::vector<uint8_t>& own = expected[static_cast<size_t>(frame)];
                EXPECT_EQ(std::memcmp(got->mData, own.data(), own.size()), 0) << "frame " << frame;
                sources->setFrameIndex(frame + 1);
            }
            sources->waitForIdle();
            if (order.readers > 0) {
                EXPECT_EQ(sources->readerCount(), order.readers);
            }
            EXPECT_EQ(sources->usedSize(), sources->loadedBytes());
        }
    }
}

TEST_F(SourceReaderConcurrencyTest, AFrameHandedToAnotherThreadKeepsItsBytesWhileBuffersAreReused) {
    // The render thread plays the clip three times over and hands each frame
    // to a second thread, which reads it and lets it go, often after the
    // cache has let go on a worker. Only the last owner returns the buffer
    // to the pool, so no later frame is decoded into bytes still being read.
    const std::string path = readerClip("mpeg4");
    const std::vector<std::vector<uint8_t>> expected = ownDecoderFrames(path);
    constexpr long long kPlays = 3;
    Core::QZPixelDataPtr survivor;
    {
        SourceWorld world(64, 48, kReaderClipFps);
        ScriptedSourceManager* sources =
            world.manager->enableSourceManager(0, [](long long frame, SourceTimes& times) {
                if (frame >= 0) {
                    times["clip"].push_back(static_cast<double>(frame % kReaderClipFrames) / kReaderClipFps);
                }
            });
        world.manager->createAVFileSource(path, "clip", "", 0.0);

        std::mutex handMutex;
        std::condition_variable handed;
        std::deque<std::pair<long long, Core::QZPixelDataPtr>> hand;
        bool done = false;
        int mismatches = 0;
        std::thread reader([&] {
            for (;;) {
                std::pair<long long, Core::QZPixelDataPtr> item;
                {
                    std::unique_lock<std::mutex> lock(handMutex);
                    handed.wait(lock, [&] { return done || !hand.empty(); });
                    if (hand.empty()) {
                        return;
                    }
                    item = std::move(hand.front());
                    hand.pop_front();
                }
                const std::vector<uint8_t>& own =
                    expected[static_cast<size_t>(item.first % kReaderClipFrames)];
                if (std::memcmp(item.second->mData, own.data(), own.size()) != 0) {
                    ++mismatches;
                }
                item.second.reset();
            }
        });
        for (long long frame = 0; frame < kPlays * kReaderClipFrames; ++frame) {
            sources->setFrameIndex(frame);
            Core::QZPixelDataPtr got = sources->getDataFromManager(
                "clip", static_cast<double>(frame % kReaderClipFrames) / kReaderClipFps);
            ASSERT_TRUE(got) << frame;
            if (frame == 5) {
                survivor = got;
            }
            {
                std::lock_guard<std::mutex> lock(handMutex);
                hand.emplace_back(frame, std::move(got));
            }
            handed.notify_one();
            sources->setFrameIndex(frame + 1);
        }
        {
            std::lock_guard<std::mutex> lock(handMutex);
            done = true;
        }
        handed.notify_one();
        reader.join();
        sources->waitForIdle();
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(sources->usedSize(), sources->loadedBytes()) << "kept buffers are not cache bytes";
        EXPECT_LE(sources->framePool().keptCount(), sources->framePool().capacity());
    }
    // A frame outlives the manager; the frames the manager held gave their
    // buffers back, up to the pool's bound.
    ASSERT_TRUE(survivor && survivor->mPool);
    EXPECT_EQ(std::memcmp(survivor->mData, expected[5].data(), expected[5].size()), 0);
    EXPECT_GT(survivor->mPool->keptCount(), 0u);
    EXPECT_LE(survivor->mPool->keptCount(), survivor->mPool->capacity());
}

} // namespace
} // namespace Test
} // namespace Orvane
