#pragma once

#include <atomic>

namespace Orvane {
namespace Audio {

// For very short regions (a resampler's ratio, the creation of the
// current-thread record): spins a little, then yields between attempts.
class SpinLock {
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void enter() const noexcept;
    bool tryEnter() const noexcept;
    void exit() const noexcept;

private:
    mutable std::atomic<int> mLock{0};
};

} // namespace Audio
} // namespace Orvane
