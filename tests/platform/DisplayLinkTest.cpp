// The display link on a manual clock, with ticks queued on a hand-driven
// "task thread".

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "platform/DisplayLink.h"

using Orvane::Platform::DisplayLink;
using Orvane::Platform::ManualDisplayLinkClock;

namespace {

class DisplayLinkTest : public testing::Test {
protected:
    std::unique_ptr<DisplayLink> makeLink(int fps) {
        return std::make_unique<DisplayLink>([this] { onTick(); },
                                             [this](std::function<void()> task) { queue.push_back(std::move(task)); },
                                             fps, clock);
    }
    // Runs what the task thread has queued; answers how many tasks ran.
    size_t runQueue() {
        size_t ran = 0;
        while (!queue.empty()) {
            auto task = std::move(queue.front());
            queue.pop_front();
            task();
            ++ran;
        }
        return ran;
    }
    void onTick() {
        ++ticks;
        // Periods that end while this tick draws.
        const int periods = periodsDuringNextTick;
        periodsDuringNextTick = 0;
        clock->advance(periods);
    }

    std::shared_ptr<ManualDisplayLinkClock> clock = std::make_shared<ManualDisplayLinkClock>();
    std::deque<std::function<void()>> queue;
    int ticks = 0;
    int periodsDuringNextTick = 0;
};

} // namespace

TEST_F(DisplayLinkTest, RunsAtTheRateAndNeverBuildsABacklog) {
    auto link = makeLink(20);
    EXPECT_TRUE(clock->isRunning());
    EXPECT_EQ(clock->period(), std::chrono::milliseconds(50));

    clock->advance(1);
    EXPECT_EQ(queue.size(), 1u);
    // Ten periods pass while the thread is busy: still one tick waiting.
    clock->advance(10);
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(runQueue(), 1u);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(link->queuedTicks(), 1u);

    // A period that ends while the tick draws queues the next one.
    periodsDuringNextTick = 3;
    clock->advance(1);
    EXPECT_EQ(runQueue(), 2u);
    EXPECT_EQ(ticks, 3);

    link->setPreferredFramesPerSecond(25);
    EXPECT_EQ(clock->period(), std::chrono::milliseconds(40));
    link->setPreferredFramesPerSecond(0);
    EXPECT_EQ(link->preferredFramesPerSecond(), 60);
}

TEST_F(DisplayLinkTest, PauseDropsAQueuedTickAndResumeStartsClean) {
    auto link = makeLink(20);
    clock->advance(1);
    link->setPaused(true);
    EXPECT_TRUE(link->isPaused());
    EXPECT_FALSE(clock->isRunning());
    runQueue();
    EXPECT_EQ(ticks, 0);
    clock->advance(5);
    EXPECT_TRUE(queue.empty());

    link->setPaused(false);
    clock->advance(1);
    runQueue();
    EXPECT_EQ(ticks, 1);

    // A tick the task thread dropped unrun does not hold the link up after
    // a pause and resume.
    clock->advance(1);
    queue.clear();
    clock->advance(1);
    EXPECT_TRUE(queue.empty());
    link->setPaused(true);
    link->setPaused(false);
    clock->advance(1);
    EXPECT_EQ(runQueue(), 1u);
    EXPECT_EQ(ticks, 2);
}

TEST_F(DisplayLinkTest, InvalidatedLinkNeverTicksAgain) {
    auto link = makeLink(30);
    clock->advance(1);
    link->invalidate();
    EXPECT_FALSE(link->isValid());
    EXPECT_FALSE(clock->isRunning());
    link->setPaused(false);
    link->setPreferredFramesPerSecond(10);
    clock->advance(3);
    runQueue();
    EXPECT_EQ(ticks, 0);

    // A queued tick outlives its link harmlessly.
    auto second = makeLink(30);
    clock->advance(1);
    second.reset();
    EXPECT_EQ(runQueue(), 1u);
    EXPECT_EQ(ticks, 0);
}

TEST_F(DisplayLinkTest, WithoutATargetOrDispatchItIsInvalidFromTheStart) {
    DisplayLink noTarget(nullptr, [](std::function<void()>) {}, 20, clock);
    EXPECT_FALSE(noTarget.isValid());
    EXPECT_FALSE(clock->isRunning());
    DisplayLink noDispatch([] {}, nullptr, 20, clock);
    EXPECT_FALSE(noDispatch.isValid());
}
