// The source manager: budget, windows and weights, what is preloaded, shared
// medium records and their keys, exact look-ups, eviction and decoding on
// request.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "composition/SourceTestSupport.h"
#include "composition/sources/AVSource.h"
#include "composition/sources/SourceManager.h"
#include "media/VideoFrameReader.h"
#include "support/gl/GLTestFixture.h"

namespace Orvane {
namespace Test {
namespace {

using Core::AVSource;
using Core::SourceData;
using Core::SourceManager;

class SourceManagerTest : public GLTestFixture {
protected:
    SourceManagerTest() : GLTestFixture(8, 8) {}

    static std::string secondVideo() {
        TestVideoParams params;
        params.frames = 30;
        params.codec = "mpeg4";
        params.firstIndex = 100;
        return cachedSourceVideo("index30.mp4", params);
    }
};

TEST_F(SourceManagerTest, BudgetIsAtLeastFiftyMebibytes) {
    struct Case {
        long long asked;
        long long budget;
        const char* line;
    };
    const Case cases[] = {
        {10000000, 52428800, "SourceManager enabled, cache size : 50M"},
        {0, 52428800, "SourceManager enabled, cache size : 50M"},
        {314572800, 314572800, "SourceManager enabled, cache size : 300M"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        SourceManager manager(c.asked);
        EXPECT_NE(log.stop().find(c.line), std::string::npos) << c.asked;
        EXPECT_EQ(manager.cacheSize(), c.budget);
        EXPECT_EQ(manager.preloadReserve(), c.budget / 4);
        EXPECT_EQ(manager.usedSize(), 0);
        EXPECT_EQ(manager.frameIndex(), -1);
    }
}

TEST_F(SourceManagerTest, WeighsTheWindowAndPreloadsOnlyTheFirstFiveFrames) {
    SourceWorld world;
    ScriptedSourceManager* sources =
        world.manager->enableSourceManager(0, [](long long frame, SourceTimes& t) {
            if (frame >= 0 && frame < 60) {
                t["a"].push_back(static_cast<double>(frame) / 30.0);
            }
        });
    AVSource* a = world.source(world.manager->createAVFileSource(twoSecondVideo(), "a", "", 0.0));
    ASSERT_TRUE(a->isValid());
    // Registered after the first weighting: move away and back to weigh it.
    sources->setFrameIndex(1);
    const int requests = sources->requests.load();
    sources->setFrameIndex(1);
    EXPECT_EQ(sources->requests.load(), requests) << "the same frame again does nothing";

    sources->waitForIdle();
    const SourceManager::MediumState state = sources->mediumState(sources->pathKeyOf("a"));
    // Frames 1..20 around P = 1: 2^20 + 2^19 + ... + 2^1.
    EXPECT_EQ(state.weight, (int64_t(1) << 21) - 2);
    std::vector<int64_t> expected;
    for (int f = 1; f <= 5; ++f) {
        expected.push_back(SourceManager::timeKey(f / 30.0));
    }
    EXPECT_EQ(state.loadTimes, expected);
    EXPECT_EQ(state.loadedTimes, expected) << "exactly the first five frames are preloaded";
    EXPECT_EQ(state.loadedBytes, 5 * 64 * 48 * 4);
    EXPECT_EQ(sources->usedSize(), sources->loadedBytes());
}

TEST_F(SourceManagerTest, CurrentFrameLeadsThePredictedWindow) {
    SourceWorld world;
    ScriptedSourceManager* sources =
        world.manager->enableSourceManager(0, [](long long frame, SourceTimes& t) {
            if (frame == 100) {
                t["b"].push_back(0.5);
            }
            if (frame == 200) {
                t["c1"].push_back(1.0);
                t["c2"].push_back(1.0);
            }
        });
    world.manager->createAVFileSource(secondVideo(), "b", "", 0.0);
    world.manager->createAVFileSource(twoSecondVideo(), "c1", "", 0.0);
    world.manager->createAVFileSource(twoSecondVideo(), "c2", "", 0.0);
    sources->setFrameIndex(100);
    sources->setPredictMode(Core::kJwPredictForwardJump);
    sources->setPredictIndex(200);
    // Frames 100, 197..206: frame 100 is 100 frames from P.
    const SourceManager::MediumState b = sources->mediumState(sources->pathKeyOf("b"));
    EXPECT_EQ(b.weight, 0);
    EXPECT_EQ(b.loadTimes, std::vector<int64_t>{500000}) << "the current frame is the first of the list";
    const SourceManager::MediumState c = sources->mediumState(sources->pathKeyOf("c1"));
    EXPECT_EQ(c.weight, 2 * 1048576) << "two keys at P";
    EXPECT_EQ(c.loadTimes, std::vector<int64_t>{1000000});
    EXPECT_EQ(sources->predictIndex(), 200);
    EXPECT_EQ(sources->frameIndex(), 100);
    sources->waitForIdle();
    EXPECT_TRUE(sources->mediumState(sources->pathKeyOf("b")).loadedTimes.empty())
        << "weight 0 is not preloaded";
}

TEST_F(SourceManagerTest, CachedSourceTimesUnlessRealTime) {
    SourceWorld world;
    ScriptedSourceManager* sources = world.manager->enableSourceManager(0, nullptr);
    sources->setRequestRealTime(false);
    sources->setFrameIndex(5); // window 5..24
    EXPECT_EQ(sources->requests.load(), 20 + 20);
    sources->setFrameIndex(6); // 6..25: one new frame
    EXPECT_EQ(sources->requests.load(), 41);
    sources->timeChanged();
    sources->setFrameIndex(7);
    EXPECT_EQ(sources->requests.load(), 61);
    sources->setRequestRealTime(true);
    sources->setFrameIndex(8);
    EXPECT_EQ(sources->requests.load(), 81);
}

TEST_F(SourceManagerTest, MediaAreSharedByPathAndKeyedByTheirFiles) {
    SourceWorld world;
    ScriptedSourceManager* sources = world.manager->enableSourceManager(0, nullptr);
    world.manager->createAVFileSource(twoSecondVideo(), "one", "", 0.0);
    world.manager->createAVFileSource(twoSecondVideo(), "two", "", 0.0);
    SourceData* shared = sources->sourceDataForKey("one");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(sources->sourceDataForKey("two"), shared);
    EXPECT_EQ(shared->mKeys.size(), 2u);
    EXPECT_EQ(sources->pathKeyOf("one"), twoSecondVideo());

    const std::string png = cachedSourceImage("key.png", TestImageFormat::PNG32, 2, 2, Rgba8(1, 2, 3, 255));
    const std::string bytes = readFileBytes(png);
    world.manager->createImageSourceFromMemory(bytes.data(), bytes.size(), "bytes0", "");
    world.manager->createImageSourceFromMemory(bytes.data(), bytes.size(), "bytes1", "");
    EXPECT_EQ(sources->pathKeyOf("bytes0"), "no_path_image_data_0");
    EXPECT_EQ(sources->pathKeyOf("bytes1"), "no_path_image_data_1");
    EXPECT_EQ(world.source("bytes0")->width(false), 2);

    std::vector<std::string> files(30, png);
    world.manager->createImageSequenceSource(files, "seq", "", 10.0);
    EXPECT_EQ(sources->pathKeyOf("seq"), png + "30");
    EXPECT_EQ(world.source("seq")->fileType(), Core::kAVFileTypeImageSequence);

    Core::VideoSequenceData data;
    data.mWidth = 64;
    data.mHeight = 48;
    data.mFps = 30.0;
    data.mVideos = {{twoSecondVideo(), 1.0}, {secondVideo(), 1.0}};
    world.manager->createVideoSequenceSource(data, "clips", nullptr);
    EXPECT_EQ(sources->pathKeyOf("clips"), "videos_" + twoSecondVideo() + "2");
    EXPECT_EQ(world.source("clips")->fileType(), Core::kAVFileTypeVideoSequence);

    // Deleting one key keeps the frames, deleting the last drops them but
    // keeps the record for the next source of the file.
    ASSERT_TRUE(sources->getDataFromManager("one", 0.5));
    world.manager->removeSource("one", true);
    EXPECT_EQ(sources->mediumState(twoSecondVideo()).loadedTimes.size(), 1u);
    world.manager->removeSource("two", true);
    EXPECT_TRUE(sources->mediumState(twoSecondVideo()).loadedTimes.empty());
    EXPECT_EQ(sources->usedSize(), 0);
    EXPECT_EQ(sources->sourceDataForPath(twoSecondVideo()), shared);
    world.manager->createAVFileSource(twoSecondVideo(), "three", "", 0.0);
    EXPECT_EQ(sources->sourceDataForKey("three"), shared);
}

TEST_F(SourceManagerTest, LooksFramesUpByExactMicrosecondsAndDecodesMisses) {
    SourceWorld world;
    ScriptedSourceManager* sources = world.manager->enableSourceManager(0, nullptr);
    world.manager->createAVFileSource(twoSecondVideo(), "v", "", 0.0);

    Core::QZPixelDataPtr early = sources->getDataFromManager("v", 1.4999999);
    ASSERT_TRUE(early);
    EXPECT_TRUE(early->mLoaded);
    Core::QZPixelDataPtr exact = sources->getDataFromManager("v", 1.5);
    ASSERT_TRUE(exact);
    EXPECT_NE(early.get(), exact.get()) << "1499999 is not 1500000: decoded again";
    EXPECT_EQ(sources->getDataFromManager("v", 1.5).get(), exact.get()) << "a hit is shared";
    EXPECT_NEAR(exact->mTime.seconds(), 1.5, 1e-6);
    EXPECT_EQ(exact->mWidth, 64);
    EXPECT_EQ(exact->mSize, 64 * 48 * 4);
    // Kept as a texture holds it: RGBA, bottom row first.
    EXPECT_TRUE(exact->mUpright);
    EXPECT_TRUE(exact->mRgbaOrder);
    EXPECT_EQ(readIndexPattern(exact->mData, 64, 48, 64 * 4, true), 45);
    const SourceManager::MediumState state = sources->mediumState(sources->pathKeyOf("v"));
    EXPECT_EQ(state.loadedTimes, (std::vector<int64_t>{1499999, 1500000}));
    EXPECT_EQ(sources->usedSize(), 2 * 64 * 48 * 4);

    LogCapture log;
    EXPECT_FALSE(sources->getDataFromManager("nobody", 0.0));
    EXPECT_NE(log.stop().find("Not Find Key From Source"), std::string::npos);

    sources->cleanLoadSource();
    EXPECT_EQ(sources->usedSize(), 0);
    EXPECT_EQ(sources->loadedBytes(), 0);
}

TEST_F(SourceManagerTest, MediaThatCannotBeReadStayInvalid) {
    SourceWorld world;
    ScriptedSourceManager* sources = world.manager->enableSourceManager(0, nullptr);
    const std::string junk = "not an image";
    LogCapture log;
    const std::string key = world.manager->createImageSourceFromMemory(junk.data(), junk.size(), "junk", "");
    const std::string text = sourceMediaPath("plain.txt");
    ASSERT_TRUE(writeFileText(text, "plain text"));
    world.manager->createAVFileSource(text, "text", "", 0.0);
    world.manager->createAVFileSource(sourceMediaPath("absent.png"), "absent", "", 0.0);
    const std::string out = log.stop();
    EXPECT_NE(out.find("Could not open file: no_path_image_data_0"), std::string::npos) << out;
    EXPECT_NE(out.find("Video not find or unsupport video format : " + text), std::string::npos) << out;
    EXPECT_NE(out.find("File not found: " + sourceMediaPath("absent.png")), std::string::npos) << out;

    EXPECT_FALSE(world.source(key)->isValid());
    EXPECT_FALSE(world.source("text")->isValid());
    EXPECT_FALSE(world.source("absent")->isValid());
    EXPECT_EQ(sources->sourceDataForKey("absent"), nullptr);
    LogCapture second;
    EXPECT_FALSE(sources->getDataFromManager("junk", 0.0));
    EXPECT_NE(second.stop().find("sourceData invaild : no_path_image_data_0"), std::string::npos);
}

TEST_F(SourceManagerTest, EvictionDropsTheLeastNeededMediaFirst) {
    // 3621 x 3621 as RGBA is just over 52428800 bytes: never preloaded,
    // decoded on request only; o = ceil(13.11 / 3) + 1 = 6, so under pressure
    // it stays with a weight of at least 2^14. Small images (o = 2) need 2^18.
    const int side = 3621;
    const std::string huge =
        cachedSourceImage("huge.jpg", TestImageFormat::JPEG, side, side, Rgba8(90, 0, 0, 255));
    const std::string far = cachedSourceImage("far.png", TestImageFormat::PNG32, 4, 4, Rgba8(1, 1, 1, 255));
    const std::string unused =
        cachedSourceImage("unused.png", TestImageFormat::PNG32, 4, 4, Rgba8(2, 2, 2, 255));
    SourceWorld world;
    // 60 MiB: the huge image fits, but leaves less free than the preload
    // reserve (a quarter of the budget).
    ScriptedSourceManager* sources =
        world.manager->enableSourceManager(60LL << 20, [](long long frame, SourceTimes& t) {
            if (frame <= 2) {
                t["near"].push_back(0.0); // at P
            }
            if (frame == 9) {
                t["far"].push_back(0.0); // 7 or 8 frames away
            }
        });
    world.manager->createAVFileSource(huge, "near", "", 0.0);
    world.manager->createAVFileSource(far, "far", "", 0.0);
    world.manager->createAVFileSource(unused, "unused", "", 0.0);
    sources->setFrameIndex(1);
    sources->waitForIdle();
    EXPECT_TRUE(sources->mediumState(sources->pathKeyOf("near")).loadedTimes.empty())
        << "too large to preload";
    EXPECT_EQ(sources->mediumState(sources->pathKeyOf("far")).loadedTimes.size(), 1u) << "preloaded";
    EXPECT_TRUE(sources->mediumState(sources->pathKeyOf("unused")).loadedTimes.empty()) << "weight 0";

    for (const char* key : {"near", "unused"}) {
        ASSERT_TRUE(sources->getDataFromManager(key, 0.0)) << key;
    }
    const int64_t image = int64_t(side) * side * 4;
    EXPECT_EQ(sources->usedSize(), image + 64 + 64) << "decoded on request and kept within the budget";
    // Over the budget: weight 0 goes first, then the far image; the near one
    // stays, and as the budget is still spent nothing is preloaded again.
    sources->setFrameIndex(2);
    sources->waitForIdle();
    EXPECT_EQ(sources->mediumState(sources->pathKeyOf("near")).loadedTimes.size(), 1u);
    EXPECT_TRUE(sources->mediumState(sources->pathKeyOf("far")).loadedTimes.empty());
    EXPECT_TRUE(sources->mediumState(sources->pathKeyOf("unused")).loadedTimes.empty());
    EXPECT_EQ(sources->usedSize(), image);
    EXPECT_EQ(sources->loadedBytes(), image);
}

// A frame decoded on request that the budget cannot hold is handed to the
// caller alone and not kept: one frame may show a medium at hundreds of
// times. Asked again, it is decoded again.
TEST_F(SourceManagerTest, FramesDecodedPastTheBudgetAreNotKept) {
    const int side = 3621; // just over the 50 MiB budget as RGBA
    const std::string huge =
        cachedSourceImage("huge.jpg", TestImageFormat::JPEG, side, side, Rgba8(90, 0, 0, 255));
    SourceWorld world;
    ScriptedSourceManager* sources =
        world.manager->enableSourceManager(0, [](long long, SourceTimes& t) { t["huge"].push_back(0.0); });
    world.manager->createAVFileSource(huge, "huge", "", 0.0);
    sources->setFrameIndex(1);
    sources->waitForIdle();
    for (int request = 1; request <= 2; ++request) {
        SCOPED_TRACE(request);
        const Core::QZPixelDataPtr frame = sources->getDataFromManager("huge", 0.0);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->mWidth, side);
        EXPECT_EQ(frame->mHeight, side);
        ASSERT_NE(frame->mData, nullptr);
        EXPECT_NEAR(frame->mData[2], 90, 4) << "the picture's red (B, G, R, A)";
        EXPECT_EQ(sources->usedSize(), 0);
        EXPECT_TRUE(sources->mediumState(sources->pathKeyOf("huge")).loadedTimes.empty());
        EXPECT_EQ(sources->missCount(), request) << "decoded at each request";
    }
}

TEST_F(SourceManagerTest, PreloadingKeepsAQuarterOfTheBudgetFree) {
    // 3300 x 3300 as RGBA is 43560000 bytes: inside the 50 MiB budget, but it
    // leaves less than a quarter of it free. o = ceil(10.89 / 3) + 1 = 5, so
    // such an image stays only with a weight of at least 2^15.
    const int side = 3300;
    const std::string big =
        cachedSourceImage("big.jpg", TestImageFormat::JPEG, side, side, Rgba8(0, 90, 0, 255));
    const int64_t bytes = int64_t(side) * side * 4;
    struct Case {
        long long neededAt;
        bool stays;
    };
    // P = 2: at P the weight is 2^20; 10 frames away it is 2^10.
    for (const Case& c : {Case{2, true}, Case{12, false}}) {
        SourceWorld world;
        const long long neededAt = c.neededAt;
        ScriptedSourceManager* sources =
            world.manager->enableSourceManager(0, [neededAt](long long frame, SourceTimes& t) {
                if (frame == neededAt) {
                    t["big"].push_back(0.0);
                }
            });
        world.manager->createAVFileSource(big, "big", "", 0.0);
        ASSERT_TRUE(sources->getDataFromManager("big", 0.0));
        ASSERT_EQ(sources->usedSize(), bytes);
        ASSERT_LT(sources->usedSize(), sources->cacheSize());
        ASSERT_GT(sources->usedSize() + sources->preloadReserve(), sources->cacheSize());
        sources->setFrameIndex(2);
        sources->waitForIdle();
        EXPECT_EQ(sources->usedSize(), c.stays ? bytes : 0) << "needed at " << c.neededAt;
        EXPECT_EQ(sources->loadedBytes(), sources->usedSize());
    }
}

// A medium's readers are items of the job's keeper, costly to make again:
// those a frame reads stay whatever the budget and however many there are,
// counted at the memory their decoders really take. A reader no frame reads
// goes for the budget, and the workers open none past what the budget holds.
TEST_F(SourceManagerTest, MediaAreKeptByTheJobsKeeper) {
    const std::string second = secondVideo();
    for (const size_t count : {size_t{2}, size_t{1}}) {
        SCOPED_TRACE(count);
        SourceWorld world;
        ScriptedSourceManager* sources = world.manager->enableSourceManager(0, nullptr);
        world.manager->createAVFileSource(twoSecondVideo(), "a", "", 0.0);
        world.manager->createAVFileSource(second, "b", "", 0.0);
        SourceData* a = sources->sourceDataForKey("a");
        SourceData* b = sources->sourceDataForKey("b");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // Before it opens, a reader is taken to hold eight 4:2:0 pictures.
        EXPECT_EQ(SourceManager::readerBytes(a), 12 * 64 * 48);
        Core::FrameKeeper* keeper = world.manager->frameKeeper();
        keeper->setBudget(SourceManager::readerBytes(a) / 2);
        keeper->setMaxCostlyItems(count);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            keeper->beginFrame();
            const double at = 0.5 + round / 30.0;
            const Core::QZPixelDataPtr fa = sources->getDataFromManager("a", at);
            const Core::QZPixelDataPtr fb = sources->getDataFromManager("b", at);
            keeper->endFrame();
            ASSERT_TRUE(fa && fb);
            EXPECT_EQ(readIndexPattern(fa->mData, 64, 48, 64 * 4, true), 15 + round);
            EXPECT_EQ(readIndexPattern(fb->mData, 64, 48, 64 * 4, true), 115 + round);
            EXPECT_EQ(a->mOpenReaders.load() + b->mOpenReaders.load(), 2);
        }
        // Each opened once, though their bytes pass the budget and their
        // count the keeper's count; counted at their open decoders' size.
        EXPECT_EQ(sources->readerCount(), 2);
        EXPECT_EQ(keeper->costlyBytes(), a->mProviderBytes.load() + a->mSyncBytes.load() +
                                             b->mProviderBytes.load() + b->mSyncBytes.load());
        EXPECT_GE(a->mProviderBytes.load() + a->mSyncBytes.load(),
                  Core::VideoFrameReader::pictureBytes(64, 48) * 4);
        // Two frames that read only "a": "b" is no longer shown and goes
        // for the budget.
        for (int frame = 0; frame < 2; ++frame) {
            keeper->beginFrame();
            EXPECT_TRUE(sources->getDataFromManager("a", 1.0 + frame / 30.0));
            keeper->endFrame();
        }
        EXPECT_EQ(a->mOpenReaders.load(), 1);
        EXPECT_EQ(b->mOpenReaders.load(), 0);
    }

    // A worker opens a reader only while the keeper's budget holds it.
    for (const bool room : {true, false}) {
        SCOPED_TRACE(room ? "room" : "no room");
        SourceWorld world;
        ScriptedSourceManager* sources = world.manager->enableSourceManager(
            0, [](long long frame, SourceTimes& t) { t["a"].push_back(static_cast<double>(frame) / 30.0); });
        world.manager->createAVFileSource(twoSecondVideo(), "a", "", 0.0);
        world.manager->frameKeeper()->setBudget(room ? int64_t{1} << 30 : 1000);
        sources->setFrameIndex(1);
        sources->waitForIdle();
        EXPECT_EQ(sources->readerCount(), room ? 1 : 0);
        EXPECT_EQ(sources->loadedBytes() > 0, room);
        const Core::QZPixelDataPtr frame = sources->getDataFromManager("a", 1 / 30.0);
        ASSERT_TRUE(frame);
        EXPECT_EQ(readIndexPattern(frame->mData, 64, 48, 64 * 4, true), 1);
    }
}

TEST_F(SourceManagerTest, RemovingEverythingLeavesNothing) {
    SourceWorld world;
    ScriptedSourceManager* sources = world.manager->enableSourceManager(
        0, [](long long frame, SourceTimes& t) { t["v"].push_back(static_cast<double>(frame % 60) / 30.0); });
    world.manager->createAVFileSource(twoSecondVideo(), "v", "", 0.0);
    sources->setFrameIndex(3);
    sources->waitForIdle();
    EXPECT_GT(sources->usedSize(), 0);
    sources->removeAllSource();
    EXPECT_EQ(sources->usedSize(), 0);
    EXPECT_EQ(sources->frameIndex(), 0);
    EXPECT_EQ(sources->sourceDataForKey("v"), nullptr);
    LogCapture log;
    EXPECT_FALSE(sources->getDataFromManager("v", 0.0));
    EXPECT_NE(log.stop().find("Not Find Key From Source"), std::string::npos);
    // The source registers again when it reloads.
    world.source("v")->setMainMediaFile(twoSecondVideo());
    EXPECT_NE(sources->sourceDataForKey("v"), nullptr);
    EXPECT_TRUE(sources->getDataFromManager("v", 0.0));
}

} // namespace
} // namespace Test
} // namespace Orvane
