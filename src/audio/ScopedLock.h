#pragma once

namespace Orvane {
namespace Audio {

// Enters a lock (CriticalSection, SpinLock) for the life of the object.
template <typename LockType>
class GenericScopedLock {
public:
    explicit GenericScopedLock(const LockType& lock) noexcept : mLock(lock) { mLock.enter(); }
    ~GenericScopedLock() noexcept { mLock.exit(); }
    GenericScopedLock(const GenericScopedLock&) = delete;
    GenericScopedLock& operator=(const GenericScopedLock&) = delete;

private:
    const LockType& mLock;
};

// Leaves a held lock for the life of the object and enters it again after.
template <typename LockType>
class GenericScopedUnlock {
public:
    explicit GenericScopedUnlock(const LockType& lock) noexcept : mLock(lock) { mLock.exit(); }
    ~GenericScopedUnlock() noexcept { mLock.enter(); }
    GenericScopedUnlock(const GenericScopedUnlock&) = delete;
    GenericScopedUnlock& operator=(const GenericScopedUnlock&) = delete;

private:
    const LockType& mLock;
};

} // namespace Audio
} // namespace Orvane
