// An allocation that fails anywhere in a command (std::bad_alloc, on any of
// its threads) ends it with one line and exit status 1, its part files and
// temporary folder removed, instead of an abort that leaves them behind.
#pragma once

namespace OrvanePlayer {

// Installed once by main() before any command runs.
void installOutOfMemoryHandler();

} // namespace OrvanePlayer
