/*
 * One atomic int is 0 when free and 1 when held; the acquire in tryEnter pairs with the release in
 * exit.
 */
#include "audio/SpinLock.h"

#include <sched.h>

namespace Orvane {
namespace Audio {

bool SpinLock::tryEnter() const noexcept {
    int expected = 0;
    return mLock.compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

// Not recursive: a holder that enters again spins forever.
void SpinLock::enter() const noexcept {
    for (int attempt = 0; attempt < 21; ++attempt) {
        if (tryEnter()) {
            return;
        }
    }
    while (!tryEnter()) {
        sched_yield();
    }
}

void SpinLock::exit() const noexcept {
    mLock.store(0, std::memory_order_release);
}

} // namespace Audio
} // namespace Orvane
