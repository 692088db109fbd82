#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/CriticalSection.h"
#include "audio/WaitableEvent.h"

namespace Orvane {
namespace Audio {

// A system thread owned by an object: run() is its body, which polls
// threadShouldExit() and returns when it is set. Priorities go from 0
// (normal scheduling) to 10 (highest round-robin real-time priority).
class Thread {
public:
    using ThreadID = void*;

    explicit Thread(const std::string& threadName, size_t threadStackSize = 0);
    // Waits without limit for the thread to end.
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    virtual void run() = 0;

    void startThread();
    // -1 means 9.
    void startThread(int priority);
    // A time-out of 0 cancels a running thread at once, a negative one waits
    // without limit (also for a cancelled thread to finish unwinding); false
    // when the thread had to be cancelled.
    bool stopThread(int timeOutMs);
    void signalThreadShouldExit();
    bool threadShouldExit() const;
    bool waitForThreadToExit(int timeOutMs) const;
    bool isThreadRunning() const;
    ThreadID getThreadId() const noexcept;
    const std::string& getThreadName() const noexcept { return mThreadName; }

    // -1 means 9. False when the system refuses the change (the stored
    // priority then stays).
    bool setPriority(int priority);
    int getPriority() const noexcept { return mPriority.load(); }
    // Stored and applied at start; thread affinity has no effect here.
    void setAffinityMask(uint32_t affinityMask);

    void notify() const;
    bool wait(int timeOutMs) const;

    // The Thread running the calling thread; null for threads not started
    // through a Thread.
    static Thread* getCurrentThread();
    static bool currentThreadShouldExit();
    static ThreadID getCurrentThreadId();
    static void sleep(int milliseconds);
    static void yield();
    static bool setCurrentThreadPriority(int priority);
    // The system keeps at most 15 bytes of a name.
    static void setCurrentThreadName(const std::string& name);
    static void setCurrentThreadAffinityMask(uint32_t affinityMask);
    // A null handle means the calling thread.
    static bool setThreadPriority(void* threadHandle, int priority);
    // Loads the C library's unwinder (libgcc_s) once per process, as the
    // first thread starts (a program may call it sooner, while memory is
    // sure): the C library loads it the first time a cancellation or an
    // exception unwinds one of its own frames, and aborts the process when
    // it cannot, for want of memory say.
    static void loadUnwinder();

protected:
    // Waits until no entry procedure runs on this object any more, a
    // cancelled one still unwinding included. A subclass whose run() uses
    // its own members calls it after stopping, before they go.
    void waitForEntryToLeave() const;

private:
    friend struct ThreadEntry;
    void launchThread();
    void threadEntryPoint();
    void closeThreadHandle();

    const std::string mThreadName;
    std::atomic<void*> mThreadHandle{nullptr};
    std::atomic<ThreadID> mThreadId{nullptr};
    CriticalSection mStartStopLock;
    WaitableEvent mStartSuspensionEvent;
    WaitableEvent mDefaultEvent;
    std::atomic<int> mPriority{5};
    const size_t mThreadStackSize;
    std::atomic<uint32_t> mAffinityMask{0};
    std::atomic<int> mShouldExit{0};
    // Set while an entry procedure runs on this object (even one that was
    // cancelled and is still unwinding), so that the destructor can wait
    // until nothing touches the object any more.
    std::atomic<int> mEntriesActive{0};
};

} // namespace Audio
} // namespace Orvane
