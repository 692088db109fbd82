// Host threads seek, start and pause while display-link ticks draw on the
// task thread and reports wait in the main queue.

#include <atomic>
#include <chrono>
#include <random>

#include "EditManagerFixture.h"
#include "platform/DisplayLinkClock.h"

using namespace Orvane::Test;

namespace {

using QZEditManagerConcurrencyTest = EditManagerFixture;

TEST_F(QZEditManagerConcurrencyTest, HostCallsRaceTicksWithoutLosingTheLastSeek) {
    // Real time, fast: ticks keep coming while the host threads call.
    clock = nullptr;
    auto made = options(kSize, kSize, 200);
    manager = QZEditManager::create(made);
    ASSERT_NE(manager, nullptr);
    manager->getPlayerView()->setPresenter(capture);
    manager->setDelegate(delegate);
    ASSERT_TRUE(QZEditManagerAccess::loadDocument(
        *manager, colourDocument(dir, kSize, kSize, 200, {{kRed, 0.5}, {kGreen, 0.5}})));
    ASSERT_TRUE(manager->start());

    std::atomic<bool> go{false};
    auto host = [&](unsigned seed) {
        std::mt19937 random(seed);
        while (!go.load()) {
            std::this_thread::yield();
        }
        for (int i = 0; i < 60; ++i) {
            switch (random() % 3) {
            case 0:
                EXPECT_TRUE(manager->seek(static_cast<float>(random() % 100) / 100.0f));
                break;
            case 1:
                EXPECT_TRUE(manager->start());
                break;
            default:
                EXPECT_TRUE(manager->pause());
                break;
            }
            queue->runPending();
            // Room for a few ticks between calls.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    };
    std::thread a(host, 1u);
    std::thread b(host, 2u);
    go = true;
    a.join();
    b.join();
    queue->drain();
    // On a loaded machine the calls can all fall between ticks: playing on,
    // the ticks must still come and be reported.
    EXPECT_TRUE(manager->seek(0.0f));
    EXPECT_TRUE(manager->start());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (delegate->frames().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        queue->drain();
    }
    EXPECT_FALSE(delegate->frames().empty());

    // Whatever ran before, a paused seek still lands and shows its frame.
    manager->pause();
    // A tick already under way when pause() came still steps once: let it end.
    QZEditManagerAccess::performOnTaskThread(*manager, [] {});
    EXPECT_TRUE(manager->seek(0.75f));
    EXPECT_EQ(engine()->currentFrame(), 150);
    EXPECT_TRUE(shown().near(kGreen, 2)) << shown();
    EXPECT_TRUE(manager->stop());
    queue->drain();
}

} // namespace

namespace {

// Two host threads stop a playing edit at once: the tear-down runs once,
// and each call returns with the edit torn down (the engine gone, a seek
// refused).
TEST_F(QZEditManagerConcurrencyTest, StopFromTwoThreadsAtOnceTearsDownOnce) {
    clock = nullptr;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        manager = QZEditManager::create(options(kSize, kSize, 50));
        ASSERT_NE(manager, nullptr);
        manager->getPlayerView()->setPresenter(capture);
        manager->setDelegate(delegate);
        ASSERT_TRUE(QZEditManagerAccess::loadDocument(*manager, colourDocument(dir, kSize, kSize, 50, {{kRed, 0.5}})));
        ASSERT_TRUE(manager->start());
        std::atomic<int> ready{0};
        auto host = [&]() {
            ++ready;
            while (ready.load() < 2) {
                std::this_thread::yield();
            }
            EXPECT_TRUE(manager->stop());
            EXPECT_EQ(engine(), nullptr);
        };
        std::thread a(host);
        std::thread b(host);
        a.join();
        b.join();
        EXPECT_FALSE(manager->seek(0.25f));
        EXPECT_TRUE(manager->stop());
        queue->drain();
        manager.reset();
    }
}

} // namespace
