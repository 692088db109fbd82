#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Semaphore.h"

using namespace Orvane::Core;

namespace {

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
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(passed.load());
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
        std::this_thread::sleep_for(std::chrono::milliseconds(40)); // let it block
    }
    for (int i = 0; i < 3; ++i) {
        semaphore.signal();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

TEST(SemaphoreTest, NoUnitIsLostUnderContention) {
    Semaphore items(0);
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
        items.wait();
    }
    for (std::thread& thread : producers) {
        thread.join();
    }
    EXPECT_EQ(counter, 4 * kPerThread);
}

} // namespace
