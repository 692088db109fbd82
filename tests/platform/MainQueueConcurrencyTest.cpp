/*
 * Runs the main queue in two forms: a ManualMainQueue whose tasks run when the test thread calls
 * runPending, runUntil or drain, and a default queue that runs them on a thread of its own. The
 * static dispatchAsync goes to whichever queue install put in place, and installing null brings
 * back a default one. That choice is shared state, so a test that installs its own queue puts null
 * back afterwards. runPending leaves tasks added during the run for the next call, while drain
 * runs those too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MainQueue.h"

using Orvane::Platform::MainQueue;
using Orvane::Platform::ManualMainQueue;

TEST(MainQueue, TasksFromManyThreadsRunInTheirOrderOnTheDrivingThread) {
    ManualMainQueue queue;
    constexpr int kThreads = 4;
    constexpr int kTasks = 200;
    std::vector<std::vector<int>> seen(kThreads);
    const std::thread::id driver = std::this_thread::get_id();
    std::atomic<bool> offThread{false};
    // A plain int, like the vectors in seen, because the tasks run on the driving thread alone;
    // the producers only post them.
    int ran = 0;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) {
                queue.async([&, t, i] {
                    if (std::this_thread::get_id() != driver) {
                        offThread = true;
                    }
                    seen[static_cast<size_t>(t)].push_back(i);
                    ++ran;
                });
            }
        });
    }
    // Drives the queue while the producers are still posting, until all 800 tasks have run. Order
    // is promised per producer only, so each has its own list.
    EXPECT_TRUE(queue.runUntil([&] { return ran == kThreads * kTasks; }, std::chrono::seconds(20)));
    for (std::thread& producer : producers) {
        producer.join();
    }
    EXPECT_FALSE(offThread);
    for (const auto& order : seen) {
        ASSERT_EQ(order.size(), static_cast<size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i) {
            EXPECT_EQ(order[static_cast<size_t>(i)], i);
        }
    }
}

TEST(MainQueue, PendingTasksAndTimeouts) {
    ManualMainQueue queue;
    int count = 0;
    queue.async([&] {
        ++count;
        queue.async([&] { count += 10; }); // waits for the next run
    });
    // A null task is dropped, not queued, which is why one task is pending below.
    queue.async(nullptr);
    EXPECT_EQ(queue.pendingCount(), 1u);
    EXPECT_EQ(queue.runPending(), 1u);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(queue.runPending(), 1u);
    EXPECT_EQ(count, 11);
    EXPECT_FALSE(queue.runUntil([] { return false; }, std::chrono::milliseconds(20)));

    auto own = std::make_shared<ManualMainQueue>();
    MainQueue::install(own);
    EXPECT_EQ(MainQueue::shared(), own);
    MainQueue::install(nullptr);
    EXPECT_NE(MainQueue::shared(), nullptr);
    EXPECT_NE(MainQueue::shared(), own);
}

TEST(MainQueue, DefaultQueueRunsTasksInOrderOnALibraryThread) {
    MainQueue::install(nullptr);
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::atomic<int> done{0};
    for (int i = 0; i < 20; ++i) {
        MainQueue::dispatchAsync([&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            done.fetch_add(1);
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The deadline lets a stuck queue fail the size check below instead of hanging the test.
    while (done.load() < 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Still needed after the wait: if the deadline passed, a task may be appending at this moment.
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
        EXPECT_EQ(threads[static_cast<size_t>(i)], threads[0]);
    }
    EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST(MainQueue, InstalledManualQueueWaitsForDrain) {
    auto own = std::make_shared<ManualMainQueue>();
    MainQueue::install(own);
    int count = 0;
    MainQueue::dispatchAsync([&] {
        ++count;
        // Queued while draining: the same drain runs it.
        MainQueue::dispatchAsync([&] { count += 10; });
    });
    EXPECT_EQ(count, 0);
    // Counts both the outer task and the one it queued, and count becomes 1 + 10.
    EXPECT_EQ(own->drain(), 2u);
    EXPECT_EQ(count, 11);
    EXPECT_EQ(own->drain(), 0u);
    MainQueue::install(nullptr);
}
