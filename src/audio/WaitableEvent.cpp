/*
 * Implements the event as a flag guarded by a mutex and a condition variable; signals sent before
 * a wait merge into one.
 */
#include "audio/WaitableEvent.h"

#include <chrono>

namespace Orvane {
namespace Audio {

WaitableEvent::WaitableEvent(bool manualReset) : mManualReset(manualReset) {}

bool WaitableEvent::wait(int timeOutMs) const {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mTriggered) {
        if (timeOutMs < 0) {
            mCondition.wait(lock, [this] { return mTriggered.load(); });
        } else if (!mCondition.wait_for(lock, std::chrono::milliseconds(timeOutMs),
                                        [this] { return mTriggered.load(); })) {
            return false;
        }
    }
    // Cleared under the mutex, so of several waiters woken by one signal only the first gets
    // through.
    if (!mManualReset) {
        mTriggered = false;
    }
    return true;
}

void WaitableEvent::signal() const {
    std::lock_guard<std::mutex> lock(mMutex);
    mTriggered = true;
    mCondition.notify_all();
}

void WaitableEvent::reset() const {
    mTriggered = false;
}

} // namespace Audio
} // namespace Orvane
