#include "foundation/RenderThread.h"

#include <pthread.h>

namespace Orvane {
namespace Core {

RenderThreadId RenderThreadGetThreadID() {
    return std::this_thread::get_id();
}

RenderThread::RenderThread()
    : mPrivate(std::make_unique<DeThreadPrivateDataS>()),
      mSyncDone(0),
      mSyncSlotLock(1),
      mSyncCallersLock(1),
      mQueueLock(1),
      mRunLock(1),
      mWake(0),
      mStop(false) {
    mPrivate->owner = this;
    mThread = std::thread(&RenderThread::threadFunctionS, static_cast<void*>(mPrivate.get()));
}

RenderThread::~RenderThread() {
    {
        std::lock_guard<std::mutex> lock(mSlotMutex);
        mStop.store(true);
    }
    mWake.signal();
    if (mThread.joinable()) {
        mThread.join();
    }
    // The thread has ended. A synchronous task it never ran is dropped and its
    // caller released; callers still waiting for their turn see the stop flag.
    {
        std::lock_guard<std::mutex> lock(mSlotMutex);
        if (mSyncTask) {
            mSyncTask = nullptr;
            mSyncDone.signal();
            mSyncSlotLock.signal();
        }
    }
    {
        std::unique_lock<std::mutex> lock(mSlotMutex);
        mCallersGone.wait(lock, [this] { return mActiveSyncCallers == 0; });
    }
}

void* RenderThread::threadFunctionS(void* privateData) {
    DeThreadPrivateDataS* data = static_cast<DeThreadPrivateDataS*>(privateData);
    data->threadId = RenderThreadGetThreadID();
    data->startedSignal.signal();
    data->started.store(true);
    data->owner->threadLoop();
    return nullptr;
}

void RenderThread::threadLoop() {
    while (!mStop.load()) {
        mWake.wait();
        std::function<void()> syncTask;
        {
            std::lock_guard<std::mutex> lock(mSlotMutex);
            syncTask.swap(mSyncTask);
        }
        if (syncTask) {
            // Run from a local copy: nothing may destroy the running task.
            syncTask();
            syncTask = nullptr;
            mSyncDone.signal();
            mSyncSlotLock.signal();
            continue;
        }
        std::function<void()> asyncTask;
        mQueueLock.wait();
        if (!mAsyncTasks.empty()) {
            asyncTask = std::move(mAsyncTasks.front().first);
            mAsyncTasks.pop_front();
        }
        mQueueLock.signal();
        if (asyncTask) {
            mRunLock.wait();
            asyncTask();
            asyncTask = nullptr;
            mRunLock.signal();
        }
    }
}

bool RenderThread::onThread() {
    return mPrivate->started.load() && mPrivate->threadId == RenderThreadGetThreadID();
}

RenderThreadId RenderThread::getThreadID() {
    if (!mPrivate->started.load()) {
        // Pass the start signal on, so every early caller is released.
        mPrivate->startedSignal.wait();
        mPrivate->startedSignal.signal();
    }
    return mPrivate->threadId;
}

bool RenderThread::setOSName(const std::string& name) {
    // Longer names are refused outright by the system, not cut.
    const std::string kept = name.substr(0, 15);
    return ::pthread_setname_np(mThread.native_handle(), kept.c_str()) == 0;
}

std::string RenderThread::osName() {
    char name[16] = {0};
    if (::pthread_getname_np(mThread.native_handle(), name, sizeof(name)) != 0) {
        return std::string();
    }
    return name;
}

void RenderThread::sync(const std::function<void()>& task) {
    if (onThread()) {
        if (task) {
            task();
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mSlotMutex);
        if (mStop.load()) {
            return;
        }
        ++mActiveSyncCallers;
    }
    mSyncCallersLock.wait();
    mSyncSlotLock.wait();
    bool handedIn = false;
    {
        std::lock_guard<std::mutex> lock(mSlotMutex);
        if (!mStop.load() && task) {
            mSyncTask = task;
            handedIn = true;
        }
    }
    if (handedIn) {
        mWake.signal();
        mSyncDone.wait(); // the thread (or the destructor) releases the slot lock
    } else {
        mSyncSlotLock.signal();
    }
    mSyncCallersLock.signal();
    {
        std::lock_guard<std::mutex> lock(mSlotMutex);
        --mActiveSyncCallers;
        mCallersGone.notify_all();
    }
}

void RenderThread::async(const std::function<void()>& task, bool removable) {
    mQueueLock.wait();
    mAsyncTasks.emplace_back(task, removable);
    mQueueLock.signal();
    mWake.signal();
}

bool RenderThread::hasTask() {
    return hasAsyncTasks();
}

bool RenderThread::hasAsyncTasks() {
    mQueueLock.wait();
    const bool any = !mAsyncTasks.empty();
    mQueueLock.signal();
    return any;
}

void RenderThread::clearAsyncQueue(bool waitForRunning) {
    std::deque<std::pair<std::function<void()>, bool>> dropped;
    auto rebuild = [this, &dropped] {
        std::deque<std::pair<std::function<void()>, bool>> kept;
        for (auto& entry : mAsyncTasks) {
            (entry.second ? dropped : kept).push_back(std::move(entry));
        }
        mAsyncTasks.swap(kept);
    };
    if (onThread()) {
        // The thread holds no queue lock while it runs a task, so taking it here
        // is safe and keeps other threads' async() out during the rebuild.
        mQueueLock.wait();
        rebuild();
        mQueueLock.signal();
        return;
    }
    mQueueLock.wait();
    if (waitForRunning) {
        mRunLock.wait();
    }
    rebuild();
    if (waitForRunning) {
        mRunLock.signal();
    }
    mQueueLock.signal();
}

void RenderThread::clearAllTask() {
    std::deque<std::pair<std::function<void()>, bool>> dropped;
    std::function<void()> droppedSync;
    if (onThread()) {
        {
            std::lock_guard<std::mutex> lock(mSlotMutex);
            droppedSync.swap(mSyncTask);
        }
        if (droppedSync) {
            // A caller on another thread waits for this task: release it.
            mSyncDone.signal();
            mSyncSlotLock.signal();
        }
        mQueueLock.wait();
        mAsyncTasks.swap(dropped);
        mQueueLock.signal();
        return;
    }
    // Drop what is queued now, before waiting for a synchronous task in flight:
    // otherwise the thread could take queued tasks while this call waits. The
    // queue lock is held alone here, so the lock order is kept.
    mQueueLock.wait();
    mAsyncTasks.swap(dropped);
    mQueueLock.signal();

    mSyncSlotLock.wait();
    {
        std::lock_guard<std::mutex> lock(mSlotMutex);
        droppedSync.swap(mSyncTask);
    }
    std::deque<std::pair<std::function<void()>, bool>> droppedLater;
    mQueueLock.wait();
    mRunLock.wait();
    mAsyncTasks.swap(droppedLater);
    mRunLock.signal();
    mQueueLock.signal();
    mSyncSlotLock.signal();
}

void RenderThread::threadJoin() {
    if (mThread.joinable() && !onThread()) {
        mThread.join();
    }
}

} // namespace Core
} // namespace Orvane
