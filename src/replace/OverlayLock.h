#pragma once

#include <mutex>

#include "foundation/Semaphore.h"

namespace Orvane {
namespace Core {

// Holds a render context's draw lock and then an overlay manager's own mutex,
// in that order (the order every overlay manager takes them), so that a draw
// on another thread never sees a half-changed layer tree or manager map.
class OverlayLock {
public:
    OverlayLock(Semaphore& drawLock, std::recursive_mutex& mutex) : mDrawLock(drawLock), mMutex(mutex) {
        mDrawLock.wait();
        mMutex.lock();
    }
    ~OverlayLock() {
        mMutex.unlock();
        mDrawLock.signal();
    }
    OverlayLock(const OverlayLock&) = delete;
    OverlayLock& operator=(const OverlayLock&) = delete;

private:
    Semaphore& mDrawLock;
    std::recursive_mutex& mMutex;
};

} // namespace Core
} // namespace Orvane
