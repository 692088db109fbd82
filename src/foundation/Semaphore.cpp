#include "foundation/Semaphore.h"

namespace Orvane {
namespace Core {

// A blocked waiter; it lives on the waiting thread's stack.
struct OSSemaphore::Waiter {
    std::condition_variable wake;
    bool granted = false;
    Waiter* previous = nullptr;
};

OSSemaphore::OSSemaphore(unsigned long long count) : mCount(count) {}

OSSemaphore::~OSSemaphore() = default;

void OSSemaphore::wait() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mCount > 0) {
        --mCount;
        return;
    }
    Waiter self;
    self.previous = mTop;
    mTop = &self;
    ++mWaiting;
    self.wake.wait(lock, [&self] { return self.granted; });
}

bool OSSemaphore::tryWait() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mCount == 0) {
        return false;
    }
    --mCount;
    return true;
}

int OSSemaphore::waiting() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mWaiting;
}

void OSSemaphore::signal() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mTop == nullptr) {
        ++mCount;
        return;
    }
    // Hand the unit to the most recent waiter. Notified under the lock: the
    // waiter's condition variable ends with its stack frame once it sees the grant.
    Waiter* waiter = mTop;
    mTop = waiter->previous;
    --mWaiting;
    waiter->granted = true;
    waiter->wake.notify_one();
}

Semaphore::Semaphore(unsigned long long count) : mSemaphore(count) {}

Semaphore::~Semaphore() = default;

void Semaphore::wait() {
    mSemaphore.wait();
}

bool Semaphore::tryWait() {
    return mSemaphore.tryWait();
}

int Semaphore::waiting() const {
    return mSemaphore.waiting();
}

void Semaphore::signal(int n) {
    for (int i = 0; i < n; ++i) {
        mSemaphore.signal();
    }
}

} // namespace Core
} // namespace Orvane
