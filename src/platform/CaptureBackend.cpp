/*
 * Runs a camera session's tasks on one thread, in the order posted, and passes frames and errors
 * to the owner's callbacks. post appends tasks under the queue mutex; queueLoop takes them off the
 * front and runs each with that mutex released, so a task may post another. A second mutex guards
 * the callbacks. Once shutdownQueue has begun, post drops what it is given.
 */
#include "platform/CaptureBackend.h"

#include <pthread.h>

#include <utility>

namespace Orvane {
namespace Platform {

CaptureBackend::~CaptureBackend() {
    shutdownQueue();
}

void CaptureBackend::setFrameCallback(FrameCallback callback) {
    std::lock_guard<std::mutex> lock(mCallbackMutex);
    mFrameCallback = std::move(callback);
}

void CaptureBackend::setErrorCallback(ErrorCallback callback) {
    std::lock_guard<std::mutex> lock(mCallbackMutex);
    mErrorCallback = std::move(callback);
}

bool CaptureBackend::lockForConfiguration(std::string& /*error*/) {
    return true;
}

void CaptureBackend::post(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mQueueMutex);
    if (mQueueStopping) {
        return;
    }
    if (!mQueueThread.joinable()) {
        mQueueThread = std::thread([this] { queueLoop(); });
    }
    mTasks.push_back(std::move(task));
    mQueueWake.notify_one();
}

void CaptureBackend::deliver(const CaptureFrame* frame) {
    // The callback runs under the lock so that clearing it (the owner going
    // away) waits for a delivery in progress.
    std::lock_guard<std::mutex> lock(mCallbackMutex);
    if (mFrameCallback) {
        mFrameCallback(frame);
    }
}

void CaptureBackend::reportError(const std::string& message) {
    // This mutex is held while the callback runs and is not recursive, so a callback must not set
    // either callback itself.
    std::lock_guard<std::mutex> lock(mCallbackMutex);
    if (mErrorCallback) {
        mErrorCallback(message);
    }
}

void CaptureBackend::shutdownQueue() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mQueueStopping = true;
        mQueueWake.notify_all();
        // Moved out so the join happens without the mutex, which queueLoop needs to finish. A
        // second call finds no thread to join.
        thread = std::move(mQueueThread);
    }
    if (thread.joinable()) {
        thread.join();
    }
}

void CaptureBackend::queueLoop() {
    pthread_setname_np(pthread_self(), "cameraQueue");
    std::unique_lock<std::mutex> lock(mQueueMutex);
    for (;;) {
        mQueueWake.wait(lock, [this] { return mQueueStopping || !mTasks.empty(); });
        // Empty after the wait means stopping; tasks posted earlier have run by then.
        if (mTasks.empty()) {
            return;
        }
        std::function<void()> task = std::move(mTasks.front());
        mTasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

} // namespace Platform
} // namespace Orvane
