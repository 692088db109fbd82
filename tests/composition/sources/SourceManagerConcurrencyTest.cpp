// The source manager while its workers decode real videos: random window
// moves from the render thread, decodes on request and source updates at the
// same time. Run under ThreadSanitizer by the concurrency configuration.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "composition/SourceTestSupport.h"
#include "composition/sources/AVSource.h"
#include "composition/sources/SourceManager.h"
#include "media/QZPixelData.h"
#include "support/gl/GLTestFixture.h"

namespace Orvane {
namespace Test {
namespace {

using Core::SourceManager;

// The tests share this clip maker and one script of needed times. Each enables the manager before
// it creates its sources, then drives it from the test's thread while workers decode, and waits
// for idle before comparing the byte counts.
class SourceManagerConcurrencyTest : public GLTestFixture {
protected:
    SourceManagerConcurrencyTest() : GLTestFixture(8, 8) {}

    // The first index shifts the number drawn into each picture, so clips made with 0, 40 and 80
    // hold separate ranges of 30 numbers.
    static std::string video(const std::string& name, int width, int height, int firstIndex) {
        TestVideoParams params;
        params.width = width;
        params.height = height;
        params.frames = 30;
        params.codec = "mpeg4";
        params.gopSize = 10;
        params.firstIndex = firstIndex;
        return cachedSourceVideo(name, params);
    }

    // Each key needs one time per frame, in different orders.
    static void script(long long frame, SourceTimes& times) {
        // Windows near frame 0 reach below it, and % keeps the sign in C++, so frame -1 would
        // otherwise ask for a negative time.
        if (frame < 0) {
            return;
        }
        // Frame 16 needs picture 16 of "a", 2 of "b" (32 mod 30) and 23 of "c". The times stay
        // below 1 s however large the frame number grows.
        times["a"].push_back(static_cast<double>(frame % 30) / 30.0);
        times["b"].push_back(static_cast<double>((frame * 2) % 30) / 30.0);
        times["c"].push_back(static_cast<double>((frame + 7) % 30) / 30.0);
    }
};

// One frame takes 1272 * 720 * 4 = 3663360 bytes, so 14 fit into 52428800 and the 15 wanted by
// three media do not.
TEST_F(SourceManagerConcurrencyTest, RandomWindowMovesStayWithinTheBudget) {
    // Frames of 3.5 MB: three media of five frames each exceed the 50 MiB
    // budget. 1272 wide: a line of 5088 bytes is not a multiple of the
    // colour converter's block, which it must not write past.
    const std::string paths[] = {video("c720a.mp4", 1272, 720, 0), video("c720b.mp4", 1272, 720, 40),
                                 video("c720c.mp4", 1272, 720, 80)};
    SourceWorld world(1272, 720);
    // Asking for 0 gives the smallest budget, 50 MiB, which the frame sizes here are chosen to
    // exceed.
    ScriptedSourceManager* sources = world.manager->enableSourceManager(0, script);
    const char* keys[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        world.manager->createAVFileSource(paths[i], keys[i], "", 0.0);
    }
    const int64_t frameBytes = Core::QZPixelData::frameSize(1272, 720, Core::ColorFormatRGBA);

    // The fixed seed repeats the same moves in each run; only the timing of the workers differs.
    std::mt19937 random(1234);
    for (int i = 0; i < 1000; ++i) {
        const unsigned op = random() % 8;
        if (op < 4) {
            sources->setFrameIndex(static_cast<long long>(random() % 120));
        } else if (op < 7) {
            sources->setPredictIndex(static_cast<long long>(random() % 120));
        } else {
            // Values 0 to 7 go past the six modes that have a window, so the window also becomes
            // empty while workers are busy.
            sources->setPredictMode(static_cast<Core::JwAssetTimeSeekPredictMode>(random() % 8));
        }
        // Without a pause the moves could follow each other faster than any decode finishes. 5 ms
        // after each hundred lets workers store frames between bursts.
        if (i % 100 == 99) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Workers must be done first, or a frame stored between the two reads below would make the
    // counts differ.
    sources->waitForIdle();
    EXPECT_EQ(sources->usedSize(), sources->loadedBytes());
    // One frame above the budget is tolerated, no more.
    EXPECT_LE(sources->usedSize(), sources->cacheSize() + frameBytes);
    // Guards the two checks above, which would also hold if nothing had been loaded.
    EXPECT_GT(sources->usedSize(), 0);
}

// Each round picks one of six actions at random, so window moves, direct requests and texture
// updates meet preloading at arbitrary points.
TEST_F(SourceManagerConcurrencyTest, RenderThreadDecodesAndUploadsWhileWorkersPreload) {
    const std::string paths[] = {video("c180a.mp4", 320, 180, 0), video("c180b.mp4", 320, 180, 40),
                                 video("c180c.mp4", 320, 180, 80)};
    SourceWorld world(320, 180);
    ScriptedSourceManager* sources = world.manager->enableSourceManager(0, script);
    const char* keys[] = {"a", "b", "c"};
    std::vector<Core::AVSource*> list;
    std::vector<Core::RenderAVLayer*> layers;
    for (int i = 0; i < 3; ++i) {
        list.push_back(world.source(world.manager->createAVFileSource(paths[i], keys[i], "", 0.0)));
        layers.push_back(world.addLayer(list.back()));
    }

    std::mt19937 random(99);
    for (int i = 0; i < 1000; ++i) {
        const long long frame = static_cast<long long>(random() % 90);
        switch (random() % 6) {
        case 0:
            sources->setFrameIndex(frame);
            break;
        case 1:
            sources->setPredictIndex(frame);
            break;
        case 2:
            sources->setPredictMode(static_cast<Core::JwAssetTimeSeekPredictMode>(random() % 8));
            break;
        case 3:
            sources->setRequestRealTime((random() % 2) == 0);
            // Makes the manager ask the script again for the whole window instead of using the
            // times it remembers.
            sources->timeChanged();
            break;
        case 4:
            // The time is built by the same division as in the script, so its microsecond key can
            // match a preloaded frame exactly.
            EXPECT_TRUE(sources->getDataFromManager(keys[random() % 3], static_cast<double>(frame % 30) / 30.0));
            break;
        default: {
            const size_t k = random() % 3;
            // Frames go up to 89 though the clips have 30 pictures, so a time past the end must
            // still show a real picture and not the transparent texture.
            list[k]->update(layers[k], Core::TimeUnit(frame, 30.0), true);
            EXPECT_NE(list[k]->glTexture().id, TestRenderManager::kTransparentName);
            break;
        }
        }
    }
    sources->waitForIdle();
    EXPECT_EQ(sources->usedSize(), sources->loadedBytes());
    expectNoGLError("updates");
}

TEST_F(SourceManagerConcurrencyTest, UnpacedPlaybackIsServedByThePreloaderWithTheRightFrames) {
    // Sequential playback as fast as the render thread can ask: requests
    // for frames a worker is decoding wait for it, and every frame shown is
    // the one asked for.
    const std::string path = video("c180seq.mp4", 320, 180, 0);
    SourceWorld world(320, 180);
    ScriptedSourceManager* sources = world.manager->enableSourceManager(0, [](long long frame, SourceTimes& times) {
        // Keeps windows that run past the clip from asking for frames it does not have.
        if (frame >= 0 && frame < 30) {
            times["v"].push_back(static_cast<double>(frame) / 30.0);
        }
    });
    Core::AVSource* source = world.source(world.manager->createAVFileSource(path, "v", "", 0.0));
    Core::RenderAVLayer* layer = world.addLayer(source);
    for (long long frame = 0; frame < 30; ++frame) {
        source->update(layer, Core::TimeUnit(frame, 30.0), true);
        const std::vector<Rgba8> pixels = readTexture(source->glTexture().id, 320, 180);
        // The row order passed on follows the texture's flipped flag, so the number is read
        // correctly either way up.
        EXPECT_EQ(readIndexPattern(reinterpret_cast<const uint8_t*>(pixels.data()), 320, 180, 320 * 4,
                                   !source->glTexture().flipped),
                  frame);
        // The window moves only after the frame was shown, so the next request comes while a
        // worker may still be decoding it. The last call passes 30, for which the script needs
        // nothing.
        sources->setFrameIndex(frame + 1);
    }
    sources->waitForIdle();
    EXPECT_GT(sources->hitCount(), sources->missCount());
    // A request that waits for a worker's decode counts as a hit, so waits cannot outnumber hits.
    EXPECT_LE(sources->preloadWaitCount(), sources->hitCount());
    EXPECT_EQ(sources->usedSize(), sources->loadedBytes());
}

} // namespace
} // namespace Test
} // namespace Orvane
