// Ctrl-C for the commands that run a long job: caught while a guard lives,
// so the job can be stopped cleanly and its partial output removed.
#pragma once

#include <csignal>

namespace OrvanePlayer {

constexpr int kExitCancelled = 130;

class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // Whether Ctrl-C came since the guard was made.
    static bool interrupted();

private:
    struct sigaction mPrevious {};
};

} // namespace OrvanePlayer
