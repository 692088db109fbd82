#pragma once

#include <condition_variable>
#include <mutex>

namespace Orvane {
namespace Core {

// Counting semaphore whose waiters are woken last-in first-out; a signal
// hands its unit directly to the most recent waiter.
class OSSemaphore {
public:
    explicit OSSemaphore(unsigned long long count);
    ~OSSemaphore();
    OSSemaphore(const OSSemaphore&) = delete;
    OSSemaphore& operator=(const OSSemaphore&) = delete;

    void wait();
    // Takes a unit when one is free; false (nothing taken) otherwise.
    bool tryWait();
    void signal();
    // How many threads wait for a unit.
    int waiting() const;

private:
    struct Waiter;
    mutable std::mutex mMutex;
    unsigned long long mCount;
    Waiter* mTop = nullptr; // most recent waiter; each links to the previous one
    int mWaiting = 0;
};

class Semaphore {
public:
    explicit Semaphore(unsigned long long count);
    virtual ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Decrements, blocking while the count is 0.
    void wait();
    // Decrements when the count is above 0, without blocking; false otherwise.
    bool tryWait();
    // Increments n times; n <= 0 does nothing.
    void signal(int n = 1);
    // How many threads wait for a unit (for diagnostics and tests).
    int waiting() const;

private:
    OSSemaphore mSemaphore;
};

} // namespace Core
} // namespace Orvane
