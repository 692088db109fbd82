/*
 * Checks a pool of worker threads that takes tasks by priority and can be stopped and started
 * again. Blockers occupies the workers, so that tasks added afterwards stay queued while a test
 * sorts, stops or clears the queue. Opening the gates frees the workers, and semaphores signalled
 * by the tasks tell the test when results can be read. Tasks refer to locals of the test, so these
 * must live until the tasks have ended or been dropped.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Semaphore.h"
#include "foundation/ThreadPool.h"

using namespace Orvane::Core;

namespace {

// Occupies pool workers until opened, one gate per worker.
class Blockers {
public:
    // Queues count tasks that each hold a worker until their own gate opens. The tasks use this
    // object and its gates, so it must outlive them.
    explicit Blockers(ThreadPool& pool, int count) : mStarted(0), mCount(count) {
        for (int i = 0; i < count; ++i) {
            mGates.push_back(std::make_unique<Semaphore>(0));
        }
        for (int i = 0; i < count; ++i) {
            // The task keeps the Semaphore's own address, which stays valid however the vector
            // stores its pointers.
            Semaphore* gate = mGates[i].get();
            pool.addTask({kTaskPriorityHighest, [this, gate] {
                              mStarted.signal();
                              gate->wait();
                              // Counted after the gate, so the total tells how many blocking tasks
                              // ran to their end, not how many began.
                              ++mFinished;
                          }});
        }
    }
    // Once this returns with count equal to kWorkerCount, no worker is left for other tasks,
    // because a blocked task cannot give its worker back.
    void waitAllStarted() {
        for (int i = 0; i < mCount; ++i) {
            mStarted.wait();
        }
    }
    // The index must lie below the count given to the constructor; it is not checked.
    void open(int index) { mGates[index]->signal(); }
    void openAll() {
        for (int i = 0; i < mCount; ++i) {
            open(i);
        }
    }
    std::atomic<int> mFinished{0};

private:
    Semaphore mStarted;
    int mCount;
    std::vector<std::unique_ptr<Semaphore>> mGates;
};

TEST(ThreadPoolTest, TakesSmallestPriorityFirst) {
    ThreadPool pool;
    pool.start();
    Blockers blockers(pool, ThreadPool::kWorkerCount);
    blockers.waitAllStarted();

    std::mutex mutex;
    std::vector<int> order;
    Semaphore done(0);
    // Added in mixed order, so that neither insertion order nor its reverse gives the expected
    // result.
    for (int priority : {5, 0, 2, 4, 1}) {
        pool.addTask({static_cast<taskPriorityE>(priority), [&, priority] {
                          {
                              std::lock_guard<std::mutex> lock(mutex);
                              order.push_back(priority);
                          }
                          done.signal();
                      }});
    }
    blockers.open(0); // a single free worker takes the queue one by one
    for (int i = 0; i < 5; ++i) {
        done.wait();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 4, 5}));
    // Gate 0 was opened before and gets a second unit that nobody takes.
    blockers.openAll();
    // Blockers is declared after the pool and so is destroyed first; stopping here ends the tasks
    // that still use it.
    pool.stop();
}

TEST(ThreadPoolTest, TasksAddedBeforeStartRunAfterStart) {
    ThreadPool pool;
    std::atomic<int> ran{0};
    Semaphore done(0);
    for (int i = 0; i < 5; ++i) {
        pool.addTask([&] {
            ++ran;
            done.signal();
        });
    }
    // Leaves time for a task to run too early, which would show in the check below.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ran.load(), 0);
    pool.start();
    pool.start(); // a second start does nothing
    for (int i = 0; i < 5; ++i) {
        done.wait();
    }
    EXPECT_EQ(ran.load(), 5);
}

TEST(ThreadPoolTest, StopLeavesQueuedTasksForTheNextStart) {
    ThreadPool pool;
    pool.start();
    Blockers blockers(pool, ThreadPool::kWorkerCount);
    blockers.waitAllStarted();
    std::atomic<int> queuedRan{0};
    Semaphore queuedDone(0);
    for (int i = 0; i < 4; ++i) {
        pool.addTask([&] {
            ++queuedRan;
            queuedDone.signal();
        });
    }
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        pool.stop();
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(stopped.load()); // waits for the running tasks
    blockers.openAll();
    stopper.join();
    // Stop let the running tasks finish, yet the workers freed by that did not go on to the four
    // queued ones.
    EXPECT_EQ(blockers.mFinished.load(), ThreadPool::kWorkerCount);
    EXPECT_EQ(queuedRan.load(), 0);

    pool.start();
    for (int i = 0; i < 4; ++i) {
        queuedDone.wait();
    }
    EXPECT_EQ(queuedRan.load(), 4);
}

TEST(ThreadPoolTest, RemoveAllTaskDropsQueuedAndSparesRunning) {
    ThreadPool pool;
    pool.start();
    Blockers blockers(pool, ThreadPool::kWorkerCount);
    blockers.waitAllStarted();
    auto token = std::make_shared<int>(0);
    std::atomic<int> queuedRan{0};
    for (int i = 0; i < 6; ++i) {
        pool.addTask([&queuedRan, token] { ++queuedRan; });
    }
    // One reference here and one in each of the six queued closures make seven; the pool keeps no
    // further copies.
    EXPECT_EQ(token.use_count(), 7);
    pool.removeAllTask();
    EXPECT_EQ(token.use_count(), 1); // the dropped tasks were destroyed
    blockers.openAll();

    Semaphore after(0);
    // Shows that the pool still works after the clearing, on a worker freed by the opened gates.
    pool.addTask([&] { after.signal(); });
    after.wait();
    pool.stop();
    EXPECT_EQ(blockers.mFinished.load(), ThreadPool::kWorkerCount);
    EXPECT_EQ(queuedRan.load(), 0);
}

TEST(ThreadPoolTest, DestructorStopsARunningPool) {
    std::atomic<int> ran{0};
    {
        ThreadPool pool;
        pool.start();
        Semaphore done(0);
        pool.addTask([&] {
            ++ran;
            done.signal();
        });
        // The semaphore dies before the pool at the end of the block, so the task that signals it
        // must have done so by then.
        done.wait();
        // These tasks capture nothing, so it does not matter how many are still queued when the
        // destructor runs.
        for (int i = 0; i < 10; ++i) {
            pool.addTask([] {});
        }
    }
    EXPECT_EQ(ran.load(), 1);
}

} // namespace
