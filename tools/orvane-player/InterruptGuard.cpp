#include "InterruptGuard.h"

#include <cstdio>

namespace OrvanePlayer {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void onInterrupt(int) {
    gInterrupted = 1;
}

} // namespace

InterruptGuard::InterruptGuard() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Reads and writes of other threads go on; the flag is looked at.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &mPreviousInt);
    sigaction(SIGTERM, &action, &mPreviousTerm);
}

InterruptGuard::~InterruptGuard() {
    sigaction(SIGINT, &mPreviousInt, nullptr);
    sigaction(SIGTERM, &mPreviousTerm, nullptr);
}

bool InterruptGuard::interrupted() {
    return gInterrupted != 0;
}

int cancelled() {
    std::fprintf(stderr, "cancelled\n");
    return kExitCancelled;
}

} // namespace OrvanePlayer
