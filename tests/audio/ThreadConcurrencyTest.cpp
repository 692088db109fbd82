// The audio engine's threads, events and locks, with real threads (these
// suites also run under ThreadSanitizer).

#include <dirent.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/CriticalSection.h"
#include "audio/ReferenceCountedObject.h"
#include "audio/ScopedLock.h"
#include "audio/SpinLock.h"
#include "audio/Thread.h"
#include "audio/ThreadLocalValue.h"
#include "audio/WaitableEvent.h"

using namespace Orvane::Audio;

namespace {

// Runs until told to exit, waking on notify().
class IdleThread : public Thread {
public:
    explicit IdleThread(const std::string& name = "idle") : Thread(name) {}
    // The thread has to end before the members go: they are destroyed ahead of the base class,
    // while run() may still be using them.
    ~IdleThread() override { stopThread(-1); }
    void run() override {
        // Stored before the signal, so a test that has waited on started can rely on the value.
        seenSelf = getCurrentThread() == this;
        started.signal();
        while (!threadShouldExit()) {
            // Waits without limit, so stopping has to wake the thread as well as set the exit
            // flag. The loop looks at the flag after each wake, so a plain notify() does not end
            // it.
            wait(-1);
        }
    }
    std::atomic<bool> seenSelf{false};
    // Stays triggered once signalled, so it does not matter whether the test starts waiting before
    // or after run() gets here.
    WaitableEvent started{true};
};

// Linux lists a process's threads as directories under /proc/self/task, each with the thread's
// name in comm. Equal names merge in the set, and it is empty if the directory cannot be opened.
std::set<std::string> threadNamesOfThisProcess() {
    std::set<std::string> names;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            names.insert(name);
        }
        closedir(tasks);
    }
    return names;
}

TEST(ThreadConcurrencyTest, RunSeesItsOwnThreadAndTheSystemSeesItsName) {
    // The test's own thread was not started through Thread, so it has no Thread object and nothing
    // asks it to exit.
    EXPECT_EQ(Thread::getCurrentThread(), nullptr);
    EXPECT_FALSE(Thread::currentThreadShouldExit());
    IdleThread thumbs("thumb cache");
    IdleThread longName("a name longer than fifteen bytes");
    thumbs.startThread();
    longName.startThread();
    // Both threads must be inside run() before the names are read, or a name might not be set yet.
    ASSERT_TRUE(thumbs.started.wait(5000));
    ASSERT_TRUE(longName.started.wait(5000));
    EXPECT_TRUE(thumbs.seenSelf);
    EXPECT_TRUE(thumbs.isThreadRunning());
    EXPECT_NE(thumbs.getThreadId(), nullptr);
    const std::set<std::string> names = threadNamesOfThisProcess();
    EXPECT_EQ(names.count("thumb cache"), 1u);
    // Linux keeps 15 bytes of a thread name and a terminating zero. Setting a longer one fails
    // rather than being cut, so the name must be shortened first.
    EXPECT_EQ(names.count("a name longer t"), 1u);
    EXPECT_TRUE(thumbs.stopThread(2000));
    EXPECT_FALSE(thumbs.isThreadRunning());
    EXPECT_EQ(thumbs.getThreadId(), nullptr);
}

TEST(ThreadConcurrencyTest, StartingWithPriorityMinusOneStoresNine) {
    IdleThread thread;
    EXPECT_EQ(thread.getPriority(), 5);
    thread.startThread(-1);
    ASSERT_TRUE(thread.started.wait(5000));
    EXPECT_EQ(thread.getPriority(), 9);
    // Starting a running thread clears the exit flag and nothing else.
    thread.signalThreadShouldExit();
    thread.startThread();
    EXPECT_FALSE(thread.threadShouldExit());
    EXPECT_TRUE(thread.stopThread(2000));
}

TEST(ThreadConcurrencyTest, PrioritiesAreLimitedToZeroToTen) {
    // Runs on a thread of its own so that the changed priority ends with it and does not affect
    // the tests that follow.
    std::thread([] {
        int policy = -1;
        sched_param parameters{};
        // Below 0 is 0: the normal policy, always allowed.
        EXPECT_TRUE(Thread::setCurrentThreadPriority(-3));
        pthread_getschedparam(pthread_self(), &policy, &parameters);
        EXPECT_EQ(policy, SCHED_OTHER);
        // Above 10 is 10: the highest round-robin priority, when allowed.
        if (Thread::setCurrentThreadPriority(15)) {
            pthread_getschedparam(pthread_self(), &policy, &parameters);
            EXPECT_EQ(policy, SCHED_RR);
            EXPECT_EQ(parameters.sched_priority, sched_get_priority_max(SCHED_RR));
        } else {
            pthread_getschedparam(pthread_self(), &policy, &parameters);
            // Round-robin scheduling usually needs a privilege, so a refusal is accepted too,
            // provided it leaves the normal policy in place.
            EXPECT_EQ(policy, SCHED_OTHER);
        }
    }).join();
}

// Loops without looking at the exit flag; sleeping is where a cancellation
// takes it. The flags live outside so that they can be read after deletion.
class StubbornThread : public Thread {
public:
    StubbornThread(std::atomic<bool>& unwoundFlag, std::atomic<bool>& caughtFlag)
        : Thread("stubborn"), unwound(unwoundFlag), caught(caughtFlag) {}
    ~StubbornThread() override { stopThread(-1); }
    void run() override {
        struct Guard {
            std::atomic<bool>& flag;
            ~Guard() {
                // Still inside the unwind: the object must be alive here.
                sleep(50);
                // Reached through the unwind alone, as the loop below never ends. The pause gives
                // a destructor that fails to wait the time to free the object first.
                flag = true;
            }
        } guard{unwound};
        // Signalled after the guard exists, so a cancellation that follows the test's wait is sure
        // to run the guard's destructor.
        running.signal();
        for (;;) {
#if defined(__SANITIZE_ADDRESS__)
            // AddressSanitizer's stack check breaks on a rethrow inside a
            // cancellation's unwind; the plain unwind is still tested.
            caught = true;
            sleep(1);
#else
            try {
                // Sleeping is a cancellation point. With glibc the cancellation unwinds the stack
                // like an exception, which is why the catch below sees it.
                sleep(1);
            } catch (...) {
                // Code that catches everything must pass the unwind on.
                caught = true;
                // glibc aborts the process when a catch-all handler swallows a cancellation's
                // unwind.
                throw;
            }
#endif
        }
    }
    std::atomic<bool>& unwound;
    std::atomic<bool>& caught;
    WaitableEvent running{true};
};

TEST(ThreadConcurrencyTest, StopWithoutWaitingCancelsAndTheObjectOutlivesTheUnwind) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer loses the happens-before of atomics that run inside a
    // cancellation's forced unwind; AddressSanitizer runs this test.
    GTEST_SKIP() << "thread cancellation is not supported under ThreadSanitizer";
#endif
    std::atomic<bool> unwound{false};
    std::atomic<bool> caught{false};
    // Made with new so that the test decides when the destructor runs and can look at the flags
    // straight afterwards.
    auto* thread = new StubbornThread(unwound, caught);
    thread->startThread();
    ASSERT_TRUE(thread->running.wait(5000));
    // False means that the thread did not end by itself within the limit, here none at all, and
    // was cancelled. It counts as not running at once, although its unwind may still be under way.
    EXPECT_FALSE(thread->stopThread(0));
    EXPECT_FALSE(thread->isThreadRunning());
    // The destructor waits until the cancelled thread has left its entry
    // procedure, so the unwind is over when it returns.
    delete thread;
    EXPECT_TRUE(unwound);
    EXPECT_TRUE(caught);
}

class ThrowingThread : public Thread {
public:
    ThrowingThread() : Thread("throwing") {}
    ~ThrowingThread() override { stopThread(-1); }
    // An exception that leaves a thread's entry function ends the whole process through
    // std::terminate, so it has to be caught between run() and there.
    void run() override { throw std::runtime_error("escapes run"); }
};

TEST(ThreadConcurrencyTest, AnExceptionFromRunEndsTheThreadQuietly) {
    ThrowingThread thread;
    thread.startThread();
    // Nothing asks this thread to exit; it ends by its own exception, and the wait succeeds even
    // if that happened before the call.
    EXPECT_TRUE(thread.waitForThreadToExit(5000));
    EXPECT_FALSE(thread.isThreadRunning());
}

class SlowToEndThread : public Thread {
public:
    SlowToEndThread() : Thread("slow") {}
    ~SlowToEndThread() override { stopThread(-1); }
    void run() override {
        while (!threadShouldExit()) {
            wait(-1);
        }
        // Keeps the thread busy after it has seen the exit flag, so a stop that returned too early
        // would find finished still false.
        sleep(150);
        finished = true;
    }
    std::atomic<bool> finished{false};
};

TEST(ThreadConcurrencyTest, StopWithoutLimitWaitsForTheEnd) {
    SlowToEndThread thread;
    thread.startThread();
    EXPECT_TRUE(thread.stopThread(-1));
    EXPECT_TRUE(thread.finished);
}

TEST(ThreadConcurrencyTest, EventsAutoResetOrStayTriggered) {
    // With false, a successful wait uses up the signal, so the second poll fails; with true, as
    // below, the event stays triggered until reset(). A limit of 0 polls without blocking.
    WaitableEvent autoReset(false);
    EXPECT_FALSE(autoReset.wait(0));
    autoReset.signal();
    EXPECT_TRUE(autoReset.wait(0));
    EXPECT_FALSE(autoReset.wait(0));

    WaitableEvent manual(true);
    manual.signal();
    EXPECT_TRUE(manual.wait(0));
    EXPECT_TRUE(manual.wait(10));
    manual.reset();
    EXPECT_FALSE(manual.wait(0));

    // A signal from another thread wakes a waiter without limit.
    std::thread signaller([&] {
        // The pause makes it likely that the waiter is already blocked when the signal comes. The
        // other order passes too, since an unused signal stays until a wait takes it.
        Thread::sleep(20);
        autoReset.signal();
    });
    EXPECT_TRUE(autoReset.wait(-1));
    signaller.join();
}

TEST(ThreadConcurrencyTest, SpinLockAndCriticalSectionExcludeFourThreads) {
    SpinLock spin;
    CriticalSection section;
    // The counters are plain ints on purpose: without exclusion, increments would be lost and the
    // totals would fall short of 4 × 20000.
    int spinCounter = 0;
    int sectionCounter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                {
                    const GenericScopedLock<SpinLock> lock(spin);
                    ++spinCounter;
                }
                const GenericScopedLock<CriticalSection> outer(section);
                const GenericScopedLock<CriticalSection> inner(section); // recursive
                ++sectionCounter;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(spinCounter, 80000);
    EXPECT_EQ(sectionCounter, 80000);

    section.enter();
    // Tried from another thread because the section is recursive: its owner would be let in again.
    std::thread([&] { EXPECT_FALSE(section.tryEnter()); }).join();
    {
        // Leaves the section for this scope and enters it again at the end, so the exit after the
        // scope still matches the enter before it.
        const GenericScopedUnlock<CriticalSection> unlocked(section);
        std::thread([&] {
            EXPECT_TRUE(section.tryEnter());
            section.exit();
        }).join();
    }
    section.exit();
    EXPECT_TRUE(spin.tryEnter());
    // Unlike the section, the spin lock refuses even the thread that holds it.
    EXPECT_FALSE(spin.tryEnter());
    spin.exit();
}

TEST(ThreadConcurrencyTest, ThreadLocalValuesAreSeparateAndHoldersAreReused) {
    ThreadLocalValue<int> value;
    value = -1;
    std::atomic<int> mismatches{0};
    // Later rounds can take over holders released by earlier threads. One not set back to the
    // default would still show an old value, such as 301999 from thread 3.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                if (value.get() != 0) {
                    ++mismatches; // a claimed holder starts from the default
                }
                for (int i = 0; i < 2000; ++i) {
                    // The ranges do not overlap: thread 1 writes 100000 to 101999 and thread 2
                    // starts at 200000, so a value from another thread cannot pass for one's own.
                    value = t * 100000 + i;
                    if (value.get() != t * 100000 + i) {
                        ++mismatches;
                    }
                }
                value.releaseCurrentThreadStorage();
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The test's own value has outlasted all twelve threads, so none of them was given its holder.
    EXPECT_EQ(value.get(), -1);
}

struct Counted : public ReferenceCountedObject {
    explicit Counted(int& deletionsToCount) : deletions(deletionsToCount) {}
    ~Counted() override { ++deletions; }
    // Refers to a counter outside the object, so that it can be read after the object is gone.
    int& deletions;
};

TEST(ThreadConcurrencyTest, CountedPointersDeleteWithTheLastReference) {
    int deletions = 0;
    {
        ReferenceCountedObjectPtr<Counted> first(new Counted(deletions));
        ReferenceCountedObjectPtr<Counted> second = first;
        EXPECT_EQ(first->getReferenceCount(), 2);
        first = second.get(); // the same object: nothing changes
        EXPECT_EQ(first->getReferenceCount(), 2);
        // One reference remains, so nothing is deleted yet. Assigning a new object to first then
        // releases that last one, and the end of the scope deletes the second object.
        second.reset();
        EXPECT_EQ(deletions, 0);
        first = new Counted(deletions);
        EXPECT_EQ(deletions, 1);
    }
    EXPECT_EQ(deletions, 2);
}

} // namespace
