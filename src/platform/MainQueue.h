#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace Orvane {
namespace Platform {

// Where the host layer's asynchronous calls run: completion blocks, progress
// calls and delegate messages. One serial queue per process, first in first
// out; any thread may queue a task.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void async(std::function<void()> task) = 0;

    // The process's queue: the one installed, else one served by a library
    // thread of its own, made on first use (a host without a main loop
    // still gets its messages).
    static std::shared_ptr<MainQueue> shared();
    // Queues the task on the process's queue.
    static void dispatchAsync(std::function<void()> task);
    // Installs a host's own queue; null goes back to the default one.
    static void install(std::shared_ptr<MainQueue> queue);
};

// A main queue for programs without a run loop: tasks wait until the thread
// that drives the queue runs them.
class ManualMainQueue : public MainQueue {
public:
    void async(std::function<void()> task) override;

    // Runs the tasks queued so far, in order; tasks they queue wait for the
    // next call. Answers how many ran.
    size_t runPending();
    // Runs tasks until none is left, those queued meanwhile included.
    // Answers how many ran.
    size_t drain();
    // Runs tasks as they arrive until done() answers true (checked before
    // waiting and after every task) or the timeout passes; false then.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    size_t pendingCount() const;

private:
    mutable std::mutex mMutex;
    std::condition_variable mArrived;
    std::deque<std::function<void()>> mTasks;
};

} // namespace Platform
} // namespace Orvane
