#include "InterruptGuard.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <thread>

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include "platform/TempFolder.h"
#include "postprocess/OutputFile.h"

namespace OrvanePlayer {

namespace {

// How long the command has to stop after the first signal.
constexpr long kGraceMilliseconds = 1000;

volatile std::sig_atomic_t gInterrupted = 0;
// The signals that came, and the number of the first and of the last.
std::atomic<int> gCount{0};
std::atomic<int> gFirst{0};
std::atomic<int> gLast{0};
// Set as main() returns: the command has ended, so the signal was honoured
// whatever the exit takes (a sanitizer's leak check may take seconds).
std::atomic<bool> gEnded{false};
// Posted by the handler (sem_post is async-signal-safe) to wake the watchdog.
sem_t gWake;

void onInterrupt(int signo) {
    gInterrupted = 1;
    if (gCount.fetch_add(1) == 0) {
        gFirst.store(signo);
    }
    gLast.store(signo);
    sem_post(&gWake);
}

void waitForPost() {
    while (sem_wait(&gWake) != 0 && errno == EINTR) {
    }
}

// False when the grace time ran out without another signal.
bool waitForPost(const timespec& deadline) {
    int result;
    while ((result = sem_timedwait(&gWake, &deadline)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

// Ends the program now, as the signal's default action would, without the
// files a finished run would have renamed into place.
[[noreturn]] void endAt(int signo) {
    OutputFile::removeAllParts();
    Orvane::Platform::TempFolder::remove();
    std::signal(signo, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signo);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signo);
    ::_exit(128 + signo);
}

// Runs beside the command from the start: sleeps until a signal, then gives
// the command the grace time to end by itself.
void watch() {
    // The handler runs on the other threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    waitForPost();
    timespec deadline {};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += kGraceMilliseconds % 1000 * 1000000L;
    deadline.tv_sec += kGraceMilliseconds / 1000 + deadline.tv_nsec / 1000000000L;
    deadline.tv_nsec %= 1000000000L;
    // A second post is a second signal.
    const bool again = waitForPost(deadline);
    if (!gEnded.load()) {
        endAt(again ? gLast.load() : gFirst.load());
    }
}

// Any other signal whose default action ends the program: what the job
// made is removed here, in the handler, by async-signal-safe calls alone
// (the signal may have come in the middle of an allocation or with a lock
// held, and a closed pipe's SIGPIPE comes from a write that would only fail
// again), then the program dies of the signal. Every signal is blocked
// meanwhile, so the first one decides; a fault in the removal ends the
// program at once by its default action.
void onEndingSignal(int signo) {
    // Other threads go on meanwhile: one may make a file again (an encoder
    // opening its part file, a temporary file) while the first pass runs.
    // The second leaves only the moment before the signal ends them.
    for (int pass = 0; pass < 2; ++pass) {
        OutputFile::removeAllPartsNow();
        Orvane::Platform::TempFolder::removeNow();
    }
    std::signal(signo, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signo);
    ::raise(signo);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + signo);
}

// Installs onEndingSignal for `signo` where it still has its default
// action: a program started with the signal ignored (nohup, or a parent
// that ignores SIGPIPE) keeps it ignored, and a handler already there (a
// sanitizer's, a profiler's) stays.
void catchEnding(int signo) {
    struct sigaction previous {};
    if (sigaction(signo, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) != 0 ||
        previous.sa_handler != SIG_DFL) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signo, &action, nullptr);
}

} // namespace

void catchEndingSignals() {
    // SIGINT and SIGTERM cancel (see InterruptGuard); SIGXFSZ is ignored,
    // so that a write past a file-size limit fails with EFBIG and is told.
    for (const int signo : {SIGHUP, SIGQUIT, SIGTRAP, SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGSTKFLT,
                            SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS}) {
        catchEnding(signo);
    }
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) {
        catchEnding(signo);
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A crash (within a driver that does not check its own allocations,
    // say) too. A sanitizer reports crashes itself.
    for (const int signo : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
        catchEnding(signo);
    }
#endif
}

InterruptGuard::InterruptGuard() {
    sem_init(&gWake, 0, 0);
    std::thread(watch).detach();
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Reads and writes of other threads go on; the flag is looked at.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &mPreviousInt);
    sigaction(SIGTERM, &action, &mPreviousTerm);
}

InterruptGuard::~InterruptGuard() {
    gEnded.store(true);
    sigaction(SIGINT, &mPreviousInt, nullptr);
    sigaction(SIGTERM, &mPreviousTerm, nullptr);
}

bool InterruptGuard::interrupted() {
    return gInterrupted != 0;
}

int cancelled() {
    std::fprintf(stderr, "orvane-player: cancelled\n");
    return kExitCancelled;
}

} // namespace OrvanePlayer
