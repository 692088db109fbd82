#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <queue>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Semaphore.h"

namespace Orvane {
namespace Core {

// Task priorities; a smaller number is taken first.
enum taskPriorityE : int {
    kTaskPriorityHighest = 0,
    kTaskPriorityHigh = 1,
    kTaskPriorityNormal = 2,
    kTaskPriorityLow = 3,
    kTaskPriorityLowest = 4,
};

using ThreadPoolTask = std::function<void()>;
using ThreadPoolEntry = std::pair<taskPriorityE, ThreadPoolTask>;

struct TaskPriorityCmp {
    bool operator()(const ThreadPoolEntry& a, const ThreadPoolEntry& b) const {
        return a.first > b.first;
    }
};

// Runs tasks on three worker threads, smallest priority number first.
class ThreadPool {
public:
    ThreadPool();
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Throws std::system_error, the pool left stopped, when a worker thread
    // cannot be started.
    void start();
    void stop();
    void addTask(const std::function<void()>& task); // priority 2
    void addTask(const std::pair<taskPriorityE, std::function<void()>>& entry);
    void removeAllTask();

    static constexpr int kWorkerCount = 3;

private:
    void workerLoop();
    ThreadPoolTask take();

    std::list<std::thread> mThreads;
    std::priority_queue<ThreadPoolEntry, std::vector<ThreadPoolEntry>, TaskPriorityCmp> mTasks;
    std::atomic<bool> mRunning;
    Semaphore mThreadsLock;
    Semaphore mQueueLock;
    Semaphore mPending;
};

} // namespace Core
} // namespace Orvane
