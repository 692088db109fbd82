#include "InterruptGuard.h"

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
    gInterrupted = 0;
    sigaction(SIGINT, &action, &mPrevious);
}

InterruptGuard::~InterruptGuard() {
    sigaction(SIGINT, &mPrevious, nullptr);
}

bool InterruptGuard::interrupted() {
    return gInterrupted != 0;
}

} // namespace OrvanePlayer
