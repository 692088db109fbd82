/*
 * Checks the order, waiting and shutdown rules of a thread that runs posted tasks, where async
 * returns at once and sync waits for its task. Tests that need a filled queue first park the
 * thread on a Gate, post their tasks behind it and then open it. A final non-removable async task
 * that signals a Semaphore marks the point where the queue has been worked off. Where another
 * thread must already be blocked inside a call, a short pause gives it time to get there.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#include "foundation/RenderThread.h"
#include "foundation/Semaphore.h"

using namespace Orvane::Core;

namespace {

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Keeps the render thread busy with a non-removable async task until opened.
struct Gate {
    // Signalled from inside the blocking task, so it tells that the thread is occupied and not
    // merely that a task was queued.
    Semaphore started{0};
    Semaphore open{0};
    // The task captures this, so the Gate has to outlive it. Tests declare the Gate after the
    // thread, which destroys it first, so they must open it and see the task end before leaving
    // the scope.
    void block(RenderThread& thread) {
        thread.async(
            [this] {
                started.signal();
                open.wait();
            },
            false);
        // Without this wait the gate task could still be queued when the test goes on, and a sync
        // posted next would overtake it.
        started.wait();
    }
};

TEST(RenderThreadTest, ThreadIdentifierIsTheNewThreads) {
    RenderThread thread;
    const RenderThreadId id = thread.getThreadID();
    EXPECT_NE(id, RenderThreadGetThreadID());
    RenderThreadId inside;
    // sync returns only after the task has run, so inside can be read afterwards without a lock.
    thread.sync([&] { inside = RenderThreadGetThreadID(); });
    EXPECT_EQ(inside, id);

    // Several early callers all get the identifier.
    RenderThread fresh;
    // Sized up front so that callers write to separate elements and the vector does not reallocate
    // under them.
    std::vector<RenderThreadId> seen(4);
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&, i] { seen[i] = fresh.getThreadID(); });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    for (const RenderThreadId& s : seen) {
        EXPECT_EQ(s, fresh.getThreadID());
    }
}

TEST(RenderThreadTest, AsyncRunsInOrderAndSyncWaits) {
    RenderThread thread;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
        // Tasks 0, 2 and 4 are removable, 1 and 3 are not; the flag must not affect the running
        // order.
        thread.async([&order, i] { order.push_back(i); }, i % 2 == 0);
    }
    bool ran = false;
    Semaphore drained(0);
    // A sync overtakes queued async tasks, so it could not prove that they have run. This task is
    // queued last and signals when its turn comes.
    thread.async([&] { drained.signal(); }, false);
    drained.wait();
    thread.sync([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(thread.hasTask());
    EXPECT_FALSE(thread.hasAsyncTasks());
}

TEST(RenderThreadTest, SyncFromTheThreadItselfRunsInline) {
    RenderThread thread;
    std::vector<int> steps;
    thread.sync([&] {
        steps.push_back(1);
        thread.sync([&] { steps.push_back(2); }); // would deadlock if queued
        steps.push_back(3);
    });
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));

    Semaphore done(0);
    thread.async(
        [&] {
            // The inline rule must also hold inside an async task: a queued sync would wait for
            // the very task that is waiting for it.
            thread.sync([&] { steps.push_back(4); });
            done.signal();
        },
        false);
    done.wait();
    EXPECT_EQ(steps.back(), 4);
}

TEST(RenderThreadTest, SyncGoesBeforeQueuedAsyncTasks) {
    RenderThread thread;
    Gate gate;
    gate.block(thread);
    std::mutex mutex;
    std::vector<char> order;
    thread.async([&] { std::lock_guard<std::mutex> l(mutex); order.push_back('a'); }, false);
    std::thread caller([&] { thread.sync([&] { std::lock_guard<std::mutex> l(mutex); order.push_back('s'); }); });
    // Gives the caller time to enter sync. If the gate opened earlier, 'a' could run before 's'
    // was even posted.
    pause(30);
    gate.open.signal();
    caller.join();
    // The caller's return only shows that 's' has run; 'a' may still be pending, so the queue is
    // drained before order is read.
    Semaphore drained(0);
    thread.async([&] { drained.signal(); }, false);
    drained.wait();
    EXPECT_EQ(order, (std::vector<char>{'s', 'a'}));
}

TEST(RenderThreadTest, ClearAsyncQueueDropsRemovableOnly) {
    for (bool waitForRunning : {false, true}) {
        SCOPED_TRACE(waitForRunning);
        RenderThread thread;
        Gate gate;
        gate.block(thread);
        // The tasks add 1, 10 and 100, so the sum tells which of them ran. Dropping the two
        // removable ones leaves exactly 10.
        std::atomic<int> ran{0};
        thread.async([&] { ran += 1; }, true);
        thread.async([&] { ran += 10; }, false);
        thread.async([&] { ran += 100; }, true);
        EXPECT_TRUE(thread.hasAsyncTasks());
        if (waitForRunning) {
            // The clear waits for the running task, which is opened meanwhile.
            std::thread opener([&] {
                pause(30);
                gate.open.signal();
            });
            thread.clearAsyncQueue(true);
            opener.join();
        } else {
            // Must return while the gate is still closed. If it waited for the running task, the
            // signal on the next line would never be reached.
            thread.clearAsyncQueue(false);
            gate.open.signal();
        }
        Semaphore drained(0);
        thread.async([&] { drained.signal(); }, false);
        drained.wait();
        EXPECT_EQ(ran.load(), 10);
    }
}

TEST(RenderThreadTest, ClearAsyncQueueOnTheThreadItself) {
    RenderThread thread;
    Gate gate;
    gate.block(thread);
    std::atomic<int> ran{0};
    // Runs on the render thread itself. The gate holds it back until the two tasks after it are
    // queued, so there is a removable one to drop and a non-removable one to keep.
    thread.async([&] { thread.clearAsyncQueue(false); }, false);
    thread.async([&] { ran += 1; }, true);
    thread.async([&] { ran += 10; }, false);
    gate.open.signal();
    Semaphore drained(0);
    thread.async([&] { drained.signal(); }, false);
    drained.wait();
    EXPECT_EQ(ran.load(), 10);
}

TEST(RenderThreadTest, ClearAllTaskRunsWaitingSyncAndDropsQueue) {
    RenderThread thread;
    Gate gate;
    gate.block(thread);
    std::atomic<int> queuedRan{0};
    for (int i = 0; i < 3; ++i) {
        // Only the first task is removable, yet none may run: clearAllTask ignores the flag,
        // unlike clearAsyncQueue.
        thread.async([&] { ++queuedRan; }, i == 0);
    }
    std::atomic<bool> syncRan{false};
    std::atomic<bool> syncReturned{false};
    std::thread caller([&] {
        thread.sync([&] { syncRan = true; });
        syncReturned = true;
    });
    pause(30); // the caller waits in sync
    std::atomic<bool> cleared{false};
    std::thread clearer([&] {
        thread.clearAllTask();
        cleared = true;
    });
    pause(30);
    EXPECT_FALSE(cleared.load()); // waits for the synchronous task in flight
    gate.open.signal();
    caller.join();
    clearer.join();
    EXPECT_TRUE(syncRan.load());
    EXPECT_TRUE(syncReturned.load());
    // A sync and an async task after the clearing show that the thread still accepts work and give
    // leftover tasks a chance to show up in queuedRan.
    thread.sync([] {});
    Semaphore drained(0);
    thread.async([&] { drained.signal(); }, false);
    drained.wait();
    EXPECT_EQ(queuedRan.load(), 0);
}

// Destroying the thread releases synchronous callers whose tasks never ran.
TEST(RenderThreadTest, DestructionReleasesWaitingSyncCallers) {
    auto thread = std::make_unique<RenderThread>();
    Gate gate;
    gate.block(*thread);
    std::atomic<int> syncRan{0};
    std::atomic<int> returned{0};
    std::vector<std::thread> callers;
    // The destroyer thread resets the unique_ptr while the callers use the object, so they take a
    // copy of the plain pointer instead of reading the unique_ptr.
    RenderThread* raw = thread.get();
    for (int i = 0; i < 2; ++i) {
        callers.emplace_back([&, raw] {
            raw->sync([&] { ++syncRan; });
            ++returned;
        });
    }
    // The queued closure holds a second reference, so a count of 1 at the end shows that the
    // closure itself was destroyed.
    auto token = std::make_shared<int>(0);
    thread->async([token] {}, false);
    pause(50); // both callers are inside sync
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        thread.reset();
        destroyed = true;
    });
    pause(50); // the destructor has set the stop flag and waits for the running task
    EXPECT_FALSE(destroyed.load());
    gate.open.signal();
    destroyer.join();
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_TRUE(destroyed.load());
    // Both callers came back although syncRan stays 0: they were released, not served.
    EXPECT_EQ(returned.load(), 2);
    EXPECT_EQ(syncRan.load(), 0);
    EXPECT_EQ(token.use_count(), 1); // queued task destroyed unrun
}

TEST(RenderThreadTest, DestructionOfIdleThreads) {
    {
        RenderThread thread;
        thread.sync([] {});
    }
    {
        RenderThread immediately; // destroyed before it may even have started
    }
    // There is no value to compare; the test passes by getting here without a hang or crash.
    SUCCEED();
}

} // namespace

TEST(RenderThreadTest, OSNameIsCutToWhatTheSystemKeeps) {
    RenderThread thread;
    EXPECT_TRUE(thread.setOSName("com.qz.videoEdit.task"));
    // Linux keeps 15 characters plus the terminator, so the 21 characters given are cut after
    // "videoEdi".
    EXPECT_EQ(thread.osName(), "com.qz.videoEdi");
    std::string seenInside;
    // Asks the system from inside the thread, which checks the real thread name and not just the
    // string that osName returns.
    thread.sync([&] {
        char name[16] = {0};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        seenInside = name;
    });
    EXPECT_EQ(seenInside, "com.qz.videoEdi");
    EXPECT_TRUE(thread.setOSName("short"));
    EXPECT_EQ(thread.osName(), "short");
}
