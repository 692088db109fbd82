#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "foundation/Semaphore.h"

namespace Orvane {
namespace Core {

using RenderThreadId = std::thread::id;

// System identifier of the calling thread.
RenderThreadId RenderThreadGetThreadID();

class RenderThread;

// Data shared with the thread at start-up.
struct DeThreadPrivateDataS {
    std::atomic<bool> started{false};
    RenderThreadId threadId;
    Semaphore startedSignal{0};
    RenderThread* owner = nullptr;
};

// A dedicated thread that runs tasks synchronously (the caller waits) or
// asynchronously (queued, first in first out).
class RenderThread {
public:
    RenderThread();
    // Stops the thread; queued tasks are destroyed unrun, and a synchronous
    // caller whose task was not run is released.
    virtual ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    RenderThreadId getThreadID();

    // Gives the thread a name the system shows (debuggers, /proc), cut to
    // the 15 bytes the system keeps. False when the system refuses it.
    bool setOSName(const std::string& name);
    // The name the system holds for the thread; empty when unknown.
    std::string osName();

    // Runs the task on the thread and returns when it has run (or when the
    // thread is destroyed first). On the thread itself runs it directly.
    void sync(const std::function<void()>& task);
    void async(const std::function<void()>& task, bool removable);

    bool hasTask();
    bool hasAsyncTasks();

    // Drops queued tasks whose removable flag is set, keeping the others in order.
    // With waitForRunning, a running asynchronous task finishes first.
    void clearAsyncQueue(bool waitForRunning);
    // Empties the synchronous slot and drops every queued task.
    void clearAllTask();

    void threadJoin();

    static void* threadFunctionS(void* privateData);

private:
    bool onThread();
    void threadLoop();

    std::unique_ptr<DeThreadPrivateDataS> mPrivate;
    std::thread mThread;
    Semaphore mSyncDone;
    Semaphore mSyncSlotLock;
    Semaphore mSyncCallersLock;
    Semaphore mQueueLock;
    Semaphore mRunLock;
    Semaphore mWake;
    std::function<void()> mSyncTask;
    std::deque<std::pair<std::function<void()>, bool>> mAsyncTasks;
    std::atomic<bool> mStop;

    // Guards the synchronous slot against the destructor, which releases a
    // caller whose task was never run, and counts the callers inside sync()
    // so the members outlive them.
    std::mutex mSlotMutex;
    std::condition_variable mCallersGone;
    int mActiveSyncCallers = 0;
};

} // namespace Core
} // namespace Orvane
