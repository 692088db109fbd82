#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Orvane {
namespace Audio {

// A flag that threads can wait for. An auto-reset event lets one wait
// through per signal; a manual-reset one stays triggered until reset().
class WaitableEvent {
public:
    explicit WaitableEvent(bool manualReset = false);
    WaitableEvent(const WaitableEvent&) = delete;
    WaitableEvent& operator=(const WaitableEvent&) = delete;

    // A negative time-out waits without limit; false when the time ran out.
    bool wait(int timeOutMs = -1) const;
    void signal() const;
    void reset() const;

private:
    const bool mManualReset;
    mutable std::mutex mMutex;
    mutable std::condition_variable mCondition;
    mutable std::atomic<bool> mTriggered{false};
};

} // namespace Audio
} // namespace Orvane
