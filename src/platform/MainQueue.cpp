/*
 * Hands tasks to one process-wide queue that runs them first in, first out. dispatchAsync finds
 * the current queue through shared(), which falls back to a thread-backed queue made on first need
 * when none is installed. In both queue classes a mutex guards the deque, a condition variable
 * signals arrivals, and tasks run with the mutex released, so a task may queue another. The
 * thread-backed queue runs tasks on its own; the manual one only inside runPending, drain or
 * runUntil, on the calling thread.
 */
#include "platform/MainQueue.h"

#include <thread>
#include <utility>

namespace Orvane {
namespace Platform {

namespace {

// The default queue: one library thread runs the tasks in order.
class ThreadMainQueue : public MainQueue {
public:
    ThreadMainQueue() : mThread(&ThreadMainQueue::run, this) {}
    ~ThreadMainQueue() override {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
        }
        mArrived.notify_all();
        if (mThread.joinable()) {
            mThread.join();
        }
    }

    void async(std::function<void()> task) override {
        if (!task) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mTasks.push_back(std::move(task));
        }
        mArrived.notify_one();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mMutex);
        while (true) {
            mArrived.wait(lock, [this] { return mStopping || !mTasks.empty(); });
            // Stopping is tested before the tasks, so those still queued at destruction are
            // dropped without running.
            if (mStopping) {
                return;
            }
            std::function<void()> task = std::move(mTasks.front());
            mTasks.pop_front();
            lock.unlock();
            task();
            // Destroys the captures while the mutex is released: a captured object's destructor
            // may call async, which would deadlock under the lock.
            task = nullptr;
            lock.lock();
        }
    }

    std::mutex mMutex;
    std::condition_variable mArrived;
    std::deque<std::function<void()>> mTasks;
    bool mStopping = false;
    // Declared last, so the mutex, condition and deque that run() uses exist before the thread
    // starts.
    std::thread mThread;
};

std::mutex gSharedMutex;
std::shared_ptr<MainQueue> gShared;
// The library queue outlives a host queue installed over it, and the process
// too: never destroyed, its thread is never joined at exit, where a task
// could still be running against other objects being torn down.
std::shared_ptr<MainQueue>* gLibraryQueue = nullptr;

} // namespace

std::shared_ptr<MainQueue> MainQueue::shared() {
    std::lock_guard<std::mutex> lock(gSharedMutex);
    if (gShared == nullptr) {
        // Kept apart from gShared, so going back from a host queue reuses the same thread instead
        // of starting a second.
        if (gLibraryQueue == nullptr) {
            gLibraryQueue = new std::shared_ptr<MainQueue>(std::make_shared<ThreadMainQueue>());
        }
        gShared = *gLibraryQueue;
    }
    return gShared;
}

void MainQueue::dispatchAsync(std::function<void()> task) {
    shared()->async(std::move(task));
}

void MainQueue::install(std::shared_ptr<MainQueue> queue) {
    std::lock_guard<std::mutex> lock(gSharedMutex);
    gShared = std::move(queue);
}

void ManualMainQueue::async(std::function<void()> task) {
    if (!task) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTasks.push_back(std::move(task));
    }
    mArrived.notify_all();
}

size_t ManualMainQueue::runPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        batch.swap(mTasks);
    }
    // Run outside the lock: a task may queue more.
    for (auto& task : batch) {
        task();
    }
    return batch.size();
}

size_t ManualMainQueue::drain() {
    size_t ran = 0;
    while (true) {
        // A task that queues another on every run keeps this loop going for ever.
        const size_t batch = runPending();
        if (batch == 0) {
            return ran;
        }
        ran += batch;
    }
}

bool ManualMainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            // The deadline limits the waiting, not the work: a task already queued still runs
            // after it has passed.
            if (!mArrived.wait_until(lock, deadline, [this] { return !mTasks.empty(); })) {
                return done();
            }
            task = std::move(mTasks.front());
            mTasks.pop_front();
        }
        task();
    }
    return true;
}

size_t ManualMainQueue::pendingCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mTasks.size();
}

} // namespace Platform
} // namespace Orvane
