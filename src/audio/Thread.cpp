#include "audio/Thread.h"

#include <cxxabi.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <exception>
#include <new>

#include "audio/ReferenceCountedObject.h"
#include "audio/ScopedLock.h"
#include "audio/SpinLock.h"
#include "audio/ThreadLocalValue.h"
#include "audio/Time.h"
#include "foundation/Log.h"

namespace Orvane {
namespace Audio {

namespace {

// The process-wide record of which Thread runs on which system thread.
struct CurrentThreadHolder : public ReferenceCountedObject {
    ThreadLocalValue<Thread*> value;
};

ReferenceCountedObjectPtr<CurrentThreadHolder> getCurrentThreadHolder() {
    static SpinLock creationLock;
    // Kept for the life of the process: system threads may outlive any
    // object that would own it.
    static CurrentThreadHolder* holder = nullptr;
    const GenericScopedLock<SpinLock> lock(creationLock);
    if (holder == nullptr) {
        holder = new CurrentThreadHolder();
        holder->incReferenceCount();
    }
    return ReferenceCountedObjectPtr<CurrentThreadHolder>(holder);
}

void* toHandle(pthread_t thread) {
    return reinterpret_cast<void*>(thread);
}

pthread_t fromHandle(void* handle) {
    return reinterpret_cast<pthread_t>(handle);
}

pthread_once_t gUnwinderOnce = PTHREAD_ONCE_INIT;

// Run under pthread_once: its throw unwinds the C library's frame.
void throwThroughLibrary() {
    throw 0;
}

} // namespace

// Runs the parts of a thread's life that must happen however it ends:
// normally, by an exception, or by the forced unwind of a cancellation.
struct ThreadEntry {
    explicit ThreadEntry(Thread& owner) : thread(owner), holder(getCurrentThreadHolder()) {
        holder->value = &thread;
    }
    ~ThreadEntry() {
        holder->value.releaseCurrentThreadStorage();
        // Only this thread's own handle: a new thread may already have been
        // started on the object after a cancellation.
        void* self = toHandle(pthread_self());
        void* expected = self;
        thread.mThreadHandle.compare_exchange_strong(expected, nullptr);
        expected = self;
        thread.mThreadId.compare_exchange_strong(expected, nullptr);
        // The last touch of the object.
        thread.mEntriesActive.fetch_sub(1);
    }
    ThreadEntry(const ThreadEntry&) = delete;
    ThreadEntry& operator=(const ThreadEntry&) = delete;

    static void* proc(void* userData) {
        static_cast<Thread*>(userData)->threadEntryPoint();
        return nullptr;
    }

    Thread& thread;
    ReferenceCountedObjectPtr<CurrentThreadHolder> holder;
};

Thread::Thread(const std::string& threadName, size_t threadStackSize)
    : mThreadName(threadName), mThreadStackSize(threadStackSize) {}

Thread::~Thread() {
    stopThread(-1);
    waitForEntryToLeave();
}

void Thread::waitForEntryToLeave() const {
    if (getCurrentThread() == this) {
        return; // the entry is the caller's own
    }
    while (mEntriesActive.load() > 0) {
        sleep(1);
    }
}

// The forced unwind of a cancellation carries no exception object, which
// the undefined-behaviour checker would take for a null reference.
#if defined(__GNUC__)
__attribute__((no_sanitize("undefined")))
#endif
void Thread::threadEntryPoint() {
    const ThreadEntry entry(*this);
    if (!mThreadName.empty()) {
        setCurrentThreadName(mThreadName);
    }
    if (mStartSuspensionEvent.wait(10000)) {
        if (mAffinityMask != 0) {
            setCurrentThreadAffinityMask(mAffinityMask);
        }
        try {
            run();
        } catch (abi::__forced_unwind&) {
            // A cancellation unwinds the stack; swallowing it would abort.
            throw;
        } catch (const std::bad_alloc&) {
            // Memory that cannot be had ends the process as on any other
            // thread, rather than leaving the thread's work (a sound)
            // silently undone.
            std::terminate();
        } catch (...) {
        }
    }
}

void Thread::loadUnwinder() {
    static const bool loaded = [] {
        try {
            pthread_once(&gUnwinderOnce, throwThroughLibrary);
        } catch (int) {
        }
        return true;
    }();
    static_cast<void>(loaded);
}

void Thread::launchThread() {
    // Cancelling the thread (stopThread) needs the unwinder.
    loadUnwinder();
    mThreadHandle = nullptr;
    // A signal left over from a launch that failed must not let the new
    // thread run before its handle is stored.
    mStartSuspensionEvent.reset();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (mThreadStackSize != 0) {
        // A size the system refuses leaves its default.
        pthread_attr_setstacksize(&attributes, mThreadStackSize);
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle = 0;
    mEntriesActive.fetch_add(1);
    if (pthread_create(&handle, &attributes, ThreadEntry::proc, this) == 0) {
        mThreadId = toHandle(handle);
        mThreadHandle = toHandle(handle);
    } else {
        mEntriesActive.fetch_sub(1);
    }
    pthread_attr_destroy(&attributes);
}

void Thread::startThread() {
    const GenericScopedLock<CriticalSection> lock(mStartStopLock);
    mShouldExit = 0;
    if (mThreadHandle.load() == nullptr) {
        launchThread();
        if (mThreadHandle.load() != nullptr) {
            setThreadPriority(mThreadHandle, mPriority);
        }
        mStartSuspensionEvent.signal();
    }
}

void Thread::startThread(int priority) {
    const GenericScopedLock<CriticalSection> lock(mStartStopLock);
    if (mThreadHandle.load() == nullptr) {
        mPriority = priority == -1 ? 9 : priority;
        startThread();
    } else {
        setPriority(priority);
    }
}

bool Thread::stopThread(int timeOutMs) {
    const GenericScopedLock<CriticalSection> lock(mStartStopLock);
    if (isThreadRunning()) {
        signalThreadShouldExit();
        notify();
        if (timeOutMs != 0) {
            waitForThreadToExit(timeOutMs);
        }
        if (isThreadRunning()) {
            pthread_cancel(fromHandle(mThreadHandle.load()));
            closeThreadHandle();
            return false;
        }
    }
    if (timeOutMs < 0) {
        // Waiting without limit includes a thread cancelled earlier that is
        // still unwinding through run(): a subclass that stops its thread
        // this way in its destructor frees nothing under it.
        waitForEntryToLeave();
    }
    return true;
}

void Thread::closeThreadHandle() {
    mThreadId = nullptr;
    mThreadHandle = nullptr;
}

void Thread::signalThreadShouldExit() {
    mShouldExit = 1;
}

bool Thread::threadShouldExit() const {
    return mShouldExit.load() != 0;
}

bool Thread::waitForThreadToExit(int timeOutMs) const {
    const int64_t start = Time::currentTimeMillis();
    while (isThreadRunning()) {
        if (timeOutMs >= 0 && Time::currentTimeMillis() > start + timeOutMs) {
            return false;
        }
        sleep(2);
    }
    return true;
}

bool Thread::isThreadRunning() const {
    return mThreadHandle.load() != nullptr;
}

Thread::ThreadID Thread::getThreadId() const noexcept {
    return mThreadId.load();
}

bool Thread::setPriority(int priority) {
    if (priority == -1) {
        priority = 9;
    }
    if (getCurrentThreadId() == getThreadId()) {
        return setCurrentThreadPriority(priority);
    }
    const GenericScopedLock<CriticalSection> lock(mStartStopLock);
    if (isThreadRunning() && !setThreadPriority(mThreadHandle, priority)) {
        return false;
    }
    mPriority = priority;
    return true;
}

void Thread::setAffinityMask(uint32_t affinityMask) {
    mAffinityMask = affinityMask;
}

void Thread::notify() const {
    mDefaultEvent.signal();
}

bool Thread::wait(int timeOutMs) const {
    return mDefaultEvent.wait(timeOutMs);
}

Thread* Thread::getCurrentThread() {
    return getCurrentThreadHolder()->value.get();
}

bool Thread::currentThreadShouldExit() {
    Thread* current = getCurrentThread();
    return current != nullptr && current->threadShouldExit();
}

Thread::ThreadID Thread::getCurrentThreadId() {
    return toHandle(pthread_self());
}

void Thread::sleep(int milliseconds) {
    struct timespec duration;
    duration.tv_sec = milliseconds / 1000;
    duration.tv_nsec = (milliseconds % 1000) * 1000000L;
    nanosleep(&duration, nullptr);
}

void Thread::yield() {
    sched_yield();
}

bool Thread::setCurrentThreadPriority(int priority) {
    return setThreadPriority(nullptr, priority);
}

void Thread::setCurrentThreadName(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void Thread::setCurrentThreadAffinityMask(uint32_t) {}

bool Thread::setThreadPriority(void* threadHandle, int priority) {
    priority = std::clamp(priority, 0, 10);
    const pthread_t thread = threadHandle != nullptr ? fromHandle(threadHandle) : pthread_self();
    struct sched_param parameters;
    int policy = 0;
    if (pthread_getschedparam(thread, &policy, &parameters) != 0) {
        return false;
    }
    policy = priority == 0 ? SCHED_OTHER : SCHED_RR;
    const int minPriority = sched_get_priority_min(policy);
    const int maxPriority = sched_get_priority_max(policy);
    parameters.sched_priority = minPriority + (maxPriority - minPriority) * priority / 10;
    if (pthread_setschedparam(thread, policy, &parameters) == 0) {
        return true;
    }
    if (policy == SCHED_RR) {
        // Without the right to real-time scheduling the thread keeps the
        // normal policy; say so once.
        static std::atomic<bool> reported{false};
        if (!reported.exchange(true)) {
            Core::JWLogInfo("Audio threads keep the normal scheduling policy: real-time priority refused");
        }
    }
    return false;
}

} // namespace Audio
} // namespace Orvane
