#include "OutOfMemory.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include <unistd.h>

#include "PlayerCommon.h"
#include "platform/TempFolder.h"
#include "postprocess/OutputFile.h"

namespace OrvanePlayer {

namespace {

std::terminate_handler gPrevious = nullptr;

bool endedByBadAlloc() {
    const std::exception_ptr current = std::current_exception();
    if (!current) {
        return false;
    }
    try {
        std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

// No handler catches std::bad_alloc, so it reaches here without unwinding
// the stack: the engine's objects are left as they are (tearing them down
// half-way through a frame is not safe) and the program ends at once. The
// line is written without allocating.
[[noreturn]] void onTerminate() {
    if (!endedByBadAlloc()) {
        if (gPrevious != nullptr) {
            gPrevious();
        }
        std::abort();
    }
    std::fputs("orvane-player: out of memory: an allocation failed (std::bad_alloc); nothing was written\n",
               stderr);
    std::fflush(stderr);
    OutputFile::removeAllParts();
    Orvane::Platform::TempFolder::remove();
    ::_exit(kExitFailed);
}

} // namespace

void installOutOfMemoryHandler() {
    gPrevious = std::set_terminate(onTerminate);
}

} // namespace OrvanePlayer
