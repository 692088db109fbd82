#include "OutOfMemory.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>

#include <unistd.h>

#include "PlayerCommon.h"
#include "platform/TempFolder.h"
#include "postprocess/OutputFile.h"

namespace OrvanePlayer {

namespace {

std::terminate_handler gPrevious = nullptr;
// Given back as the handler starts, so that removing the part files and the
// temporary folder finds the little memory it needs.
constexpr size_t kReserveBytes = 4 << 20;
void* gReserve = nullptr;
std::atomic<bool> gEnding{false};

// The resource whose lack ended the program, or null for any other end.
const char* missingResource() {
    const std::exception_ptr current = std::current_exception();
    if (!current) {
        return nullptr;
    }
    try {
        std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
        return "out of memory: an allocation failed (std::bad_alloc)";
    } catch (const std::system_error& error) {
        // What starting a std::thread throws when the system has no thread
        // or no memory for its stack.
        const int code = error.code().value();
        if (error.code().category() == std::generic_category() && (code == EAGAIN || code == ENOMEM)) {
            return code == EAGAIN ? "out of resources: a thread could not be started (Resource temporarily unavailable)"
                                  : "out of resources: a thread could not be started (Cannot allocate memory)";
        }
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

// Once per program, true for the first caller, which gets the reserve
// back.
bool beginEnding() {
    if (gEnding.exchange(true)) {
        return false;
    }
    std::free(gReserve);
    gReserve = nullptr;
    return true;
}

void removeWhatWasLeft() {
    OutputFile::removeAllParts();
    Orvane::Platform::TempFolder::remove();
}

// No handler catches these, so they reach here without unwinding the stack:
// the engine's objects are left as they are (tearing them down half-way
// through a frame is not safe) and the program ends at once. The line is
// written without allocating.
[[noreturn]] void onTerminate() {
    const char* missing = missingResource();
    if (missing == nullptr) {
        if (gPrevious != nullptr) {
            gPrevious();
        }
        std::abort();
    }
    // Another thread that runs short meanwhile waits for the first to end
    // the program.
    if (!beginEnding()) {
        while (true) {
            ::pause();
        }
    }
    std::fprintf(stderr, "orvane-player: %s; nothing was written\n", missing);
    std::fflush(stderr);
    removeWhatWasLeft();
    ::_exit(kExitFailed);
}

// A crash (within a driver that does not check its own allocations, say)
// still ends the program by its signal, but without its part files and
// temporary folder. One during the removal (or while another thread ends
// the program) ends it at once.
void onCrash(int signo) {
    // The removal takes locks and memory that the crash may have left held:
    // should it hang, the alarm's default action still ends the program.
    ::alarm(5);
    if (beginEnding()) {
        removeWhatWasLeft();
    }
    std::signal(signo, SIG_DFL);
    ::raise(signo);
}

} // namespace

void installOutOfMemoryHandler() {
    gReserve = std::malloc(kReserveBytes);
    gPrevious = std::set_terminate(onTerminate);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (A sanitizer reports crashes itself.)
    struct sigaction action {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER;
    for (const int signo : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
        sigaction(signo, &action, nullptr);
    }
#endif
}

} // namespace OrvanePlayer
