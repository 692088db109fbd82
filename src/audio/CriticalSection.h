#pragma once

#include <pthread.h>

namespace Orvane {
namespace Audio {

// A recursive mutex with priority inheritance: the audio threads run at
// real-time priorities, and a thread may enter a lock it already holds.
class CriticalSection {
public:
    CriticalSection();
    virtual ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter() const;
    bool tryEnter() const;
    void exit() const;

private:
    mutable pthread_mutex_t mMutex;
};

} // namespace Audio
} // namespace Orvane
