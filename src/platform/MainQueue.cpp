#include "platform/MainQueue.h"

#include <utility>

namespace Orvane {
namespace Platform {

namespace {

std::mutex gSharedMutex;
std::shared_ptr<MainQueue> gShared;

} // namespace

std::shared_ptr<MainQueue> MainQueue::shared() {
    std::lock_guard<std::mutex> lock(gSharedMutex);
    if (gShared == nullptr) {
        gShared = std::make_shared<ManualMainQueue>();
    }
    return gShared;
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

bool ManualMainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mMutex);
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
