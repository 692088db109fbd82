/*
 * Checks a counting semaphore: how units are taken and added, in which order blocked threads wake,
 * and that units survive contention. The tests poll waiting() through eventually to learn that a
 * thread is really blocked before they signal. This makes the order of arrivals known without
 * fixed sleeps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Semaphore.h"

using namespace Orvane::Core;

namespace {

// Waits until `done` holds; the bound only stops a hang.
template <typename Condition>
bool eventually(Condition done) {
    // The steady clock is not moved by changes of the system time, so the bound stays 30 seconds.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST(SemaphoreTest, CountsUnits) {
    Semaphore semaphore(2);
    semaphore.wait();
    semaphore.wait(); // both initial units taken without blocking
    semaphore.signal(0);
    semaphore.signal(-4); // nothing
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        semaphore.wait();
        passed = true;
    });
    // A blocked waiter also proves that signal(0) and signal(-4) added nothing, since a spare unit
    // would have let it through.
    ASSERT_TRUE(eventually([&] { return semaphore.waiting() == 1; }));
    EXPECT_FALSE(passed.load());
    // One of the three units frees the waiter; the other two stay for the waits below, which would
    // hang if units were lost.
    semaphore.signal(3);
    waiter.join();
    EXPECT_TRUE(passed.load());
    semaphore.wait();
    semaphore.wait(); // the two remaining units
}

// Waiters are woken last-in first-out.
TEST(SemaphoreTest, WakesMostRecentWaiterFirst) {
    Semaphore semaphore(0);
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] {
            semaphore.wait();
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
        });
        // The next thread starts only when this one is blocked, which fixes the arrival order as
        // 0, 1, 2.
        ASSERT_TRUE(eventually([&] { return semaphore.waiting() == i + 1; }));
    }
    for (int i = 0; i < 3; ++i) {
        semaphore.signal();
        // The woken thread records itself before the next one is woken.
        ASSERT_TRUE(eventually([&] {
            // The woken thread may be appending at this moment, so the size is read under the same
            // mutex.
            std::lock_guard<std::mutex> lock(mutex);
            return order.size() == static_cast<size_t>(i + 1);
        }));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

TEST(SemaphoreTest, NoUnitIsLostUnderContention) {
    Semaphore items(0);
    // Starts with one unit and so serves as a mutex around the plain int counter; a second unit
    // let in by mistake could lose increments.
    Semaphore lock(1);
    int counter = 0;
    constexpr int kPerThread = 2000;
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                lock.wait();
                ++counter;
                lock.signal();
                items.signal();
            }
        });
    }
    for (int i = 0; i < 4 * kPerThread; ++i) {
        // Takes 4 * 2000 = 8000 units, one for each increment. A lost unit would leave this loop
        // blocked.
        items.wait();
    }
    for (std::thread& thread : producers) {
        thread.join();
    }
    EXPECT_EQ(counter, 4 * kPerThread);
}

} // namespace
