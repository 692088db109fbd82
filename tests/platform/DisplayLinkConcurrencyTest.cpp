// The display link on real time, ticking onto a render thread while the
// host pauses, resumes and re-paces it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/RenderThread.h"
#include "foundation/Semaphore.h"
#include "platform/DisplayLink.h"

using Orvane::Core::RenderThread;
using Orvane::Platform::DisplayLink;

// The first tick blocks on release, so each later period ends while the thread is busy. What is
// counted is how many ticks the link posts in that state, not how fast it runs.
TEST(DisplayLinkConcurrency, BusyThreadGetsOneWaitingTickNotABacklog) {
    RenderThread thread;
    Orvane::Core::Semaphore entered(0);
    Orvane::Core::Semaphore release(0);
    std::atomic<int> ticks{0};
    std::atomic<bool> onTaskThread{true};
    const auto taskThread = thread.getThreadID();
    DisplayLink link(
        [&] {
            onTaskThread = onTaskThread && std::this_thread::get_id() == taskThread;
            if (ticks.fetch_add(1) == 0) {
                entered.signal();
                release.wait();
            }
        },
        [&](std::function<void()> task) { thread.async(task, false); }, 200);
    // Returns once the first tick is inside its callback, so that tick is surely counted as
    // running in the check below.
    entered.wait();
    // About 30 periods pass while the first tick holds the thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(link.queuedTicks(), 2u);  // the running tick and one waiting
    release.signal();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    link.setPaused(true);
    const int atPause = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The empty task runs after what was posted before it, so a tick still queued at the pause has
    // had its turn before the counts are compared.
    thread.sync([] {});
    EXPECT_EQ(ticks.load(), atPause);
    EXPECT_TRUE(onTaskThread.load());
}

TEST(DisplayLinkConcurrency, HostControlsWhileTicksRun) {
    RenderThread thread;
    std::atomic<int> ticks{0};
    // Declared after thread and ticks, so it is destroyed before the objects its two lambdas refer
    // to.
    auto link = std::make_unique<DisplayLink>([&] { ticks.fetch_add(1); },
                                              [&](std::function<void()> task) { thread.async(task, false); }, 500);
    for (int i = 0; i < 40; ++i) {
        // Even rounds pause and odd rounds resume, while the rate climbs from 400 to 439.
        link->setPaused(i % 2 == 0);
        link->setPreferredFramesPerSecond(400 + i);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    link->setPaused(false);
    const int before = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_GT(ticks.load(), before);
    link->invalidate();
    // Flushes ticks posted before invalidate, so the count read next must be final.
    thread.sync([] {});
    const int after = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    thread.sync([] {});
    EXPECT_EQ(ticks.load(), after);
}
