/*
 * Feeds queued tasks to worker threads: addTask pushes under mQueueLock and signals mPending, and
 * a woken worker takes the top entry and runs it with no lock held. mRunning gates both taking and
 * running, so entries still queued at stop() stay queued rather than run.
 */
#include "foundation/ThreadPool.h"

#include <system_error>

namespace Orvane {
namespace Core {

ThreadPool::ThreadPool() : mRunning(false), mThreadsLock(1), mQueueLock(1), mPending(0) {}

ThreadPool::~ThreadPool() {
    if (mRunning.load()) {
        stop();
    }
}

void ThreadPool::start() {
    if (mRunning.load()) {
        return;
    }
    // Set before any thread exists, as workerLoop returns at once when it reads false.
    mRunning.store(true);
    mThreadsLock.wait();
    try {
        for (int i = 0; i < kWorkerCount; ++i) {
            mThreads.emplace_back(&ThreadPool::workerLoop, this);
        }
    } catch (const std::system_error&) {
        // A thread the system would not give (its thread or memory limit):
        // the pool is left stopped and whole, and the caller is told.
        mThreadsLock.signal();
        stop();
        throw;
    }
    mThreadsLock.signal();
}

void ThreadPool::stop() {
    mRunning.store(false);
    // One wakeup per worker: a worker blocked in mPending.wait() cannot see the flag change, and
    // join() would wait for it forever.
    mPending.signal(kWorkerCount);
    mThreadsLock.wait();
    for (std::thread& thread : mThreads) {
        thread.join();
    }
    mThreads.clear();
    mThreadsLock.signal();
}

void ThreadPool::addTask(const std::function<void()>& task) {
    addTask(ThreadPoolEntry(kTaskPriorityNormal, task));
}

void ThreadPool::addTask(const std::pair<taskPriorityE, std::function<void()>>& entry) {
    mQueueLock.wait();
    mTasks.push(entry);
    mQueueLock.signal();
    mPending.signal();
}

void ThreadPool::removeAllTask() {
    decltype(mTasks) dropped;
    mQueueLock.wait();
    mTasks.swap(dropped);
    mQueueLock.signal();
    // The dropped tasks are destroyed here, outside the lock.
}

ThreadPoolTask ThreadPool::take() {
    ThreadPoolTask task;
    mQueueLock.wait();
    if (!mTasks.empty() && mRunning.load()) {
        task = mTasks.top().second;
        mTasks.pop();
        // Passing the wakeup on keeps entries from being stranded when earlier wakeups were spent
        // without taking one. A surplus wakeup finds an empty queue, and workerLoop skips the
        // empty task.
        if (!mTasks.empty()) {
            mPending.signal();
        }
    }
    mQueueLock.signal();
    return task;
}

void ThreadPool::workerLoop() {
    while (mRunning.load()) {
        mPending.wait();
        ThreadPoolTask task = take();
        if (task && mRunning.load()) {
            task();
        }
    }
}

} // namespace Core
} // namespace Orvane
