// Ctrl-C (SIGINT) and SIGTERM for the whole program: main() makes the one
// guard before anything else, so a signal at any moment, while a command
// still loads too, is caught and the command can stop cleanly and remove its
// partial output instead of dying with it half-written.
//
// A command looks at the flag between frames, chunks and steps. Work that
// does not look for a while (one long frame, a long pull of sound, a write
// to a full pipe) must not keep the program alive: a second signal, or a
// first one not honoured within a second, ends the program at once, its
// part files and temporary folder removed, dying of that signal (exit status
// 128 + its number).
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

    // Whether SIGINT or SIGTERM came since the program started.
    static bool interrupted();

private:
    struct sigaction mPreviousInt {};
    struct sigaction mPreviousTerm {};
};

// Says "orvane-player: cancelled" and gives kExitCancelled.
int cancelled();

// Every other signal whose default action ends the program (SIGHUP,
// SIGPIPE, SIGQUIT, SIGABRT, SIGXCPU, SIGALRM, SIGUSR1, a crash's SIGSEGV,
// ...) still ends it by that signal, its part files and temporary folder
// removed first. Installed once by main() before anything else; a signal
// the program was started with ignored stays ignored.
void catchEndingSignals();

} // namespace OrvanePlayer
