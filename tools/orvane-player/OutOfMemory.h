// An allocation that fails anywhere in a command (std::bad_alloc, on any of
// its threads), or a thread the system will not start (std::system_error
// from std::thread), ends it with one line naming what could not be had and
// exit status 1, its part files and temporary folder removed, instead of an
// abort that leaves them behind. (A crash, SIGSEGV and the like, is
// catchEndingSignals's: it ends the program by its signal, removing them
// too.)
#pragma once

namespace OrvanePlayer {

// Installed once by main() before any command runs.
void installOutOfMemoryHandler();

} // namespace OrvanePlayer
