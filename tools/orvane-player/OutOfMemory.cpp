#include "OutOfMemory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include "PlayerCommon.h"
#include "audio/Thread.h"
#include "platform/TempFolder.h"
#include "postprocess/OutputFile.h"

namespace OrvanePlayer {

namespace {

std::terminate_handler gPrevious = nullptr;
using CreateThread = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
// The C library's pthread_create, found before any thread starts.
CreateThread gCreateThread = nullptr;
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

// Ends the program with the line for `missing`, what could not be had. The
// line is written without allocating.
[[noreturn]] void endForWant(const char* missing) {
    // Another thread that runs short meanwhile waits for the first to end
    // the program.
    if (!beginEnding()) {
        while (true) {
            ::pause();
        }
    }
    // The streams are kept from other threads (a progress line) until the
    // end, so that the line is the last one; a writer stuck on a full pipe
    // keeps its stream, and is waited for only a little. The line goes
    // past the streams, from the start of a progress line that may be open
    // (it is longer than any).
    for (FILE* stream : {stdout, stderr}) {
        bool held = false;
        for (int tries = 0; tries < 50 && !(held = ::ftrylockfile(stream) == 0); ++tries) {
            ::usleep(2000);
        }
        if (held) {
            std::fflush(stream);
        }
    }
    char line[256];
    const int length =
        std::snprintf(line, sizeof(line), "\rorvane-player: %s; nothing was written\n", missing);
    if (length > 0 &&
        ::write(STDERR_FILENO, line, std::min(static_cast<size_t>(length), sizeof(line) - 1)) < 0) {
        // Nowhere else to tell it.
    }
    removeWhatWasLeft();
    ::_exit(kExitFailed);
}

// No handler catches these, so they reach here without unwinding the stack:
// the engine's objects are left as they are (tearing them down half-way
// through a frame is not safe) and the program ends at once.
[[noreturn]] void onTerminate() {
    const char* missing = missingResource();
    if (missing == nullptr) {
        if (gPrevious != nullptr) {
            gPrevious();
        }
        std::abort();
    }
    endForWant(missing);
}

} // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Every thread of the process is started here, the libraries' own included
// (the program's definition comes before the C library's): one the system
// will not start ends the program with its line. A library that goes on
// without it may wait for it for ever (the software GL driver does, short of
// memory for the stacks of its rasterizer threads). A sanitizer starts
// threads itself.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
    if (gCreateThread == nullptr) {
        gCreateThread = reinterpret_cast<CreateThread>(::dlsym(RTLD_NEXT, "pthread_create"));
    }
    const int result = gCreateThread(thread, attributes, start, argument);
    if (result == EAGAIN || result == ENOMEM) {
        endForWant(result == EAGAIN
                       ? "out of resources: a thread could not be started (Resource temporarily unavailable)"
                       : "out of resources: a thread could not be started (Cannot allocate memory)");
    }
    return result;
}
#endif

void installOutOfMemoryHandler() {
    // Before memory can run short: an exception or a thread's cancellation
    // that unwinds a C library frame later must not need it loaded then.
    Orvane::Audio::Thread::loadUnwinder();
    gCreateThread = reinterpret_cast<CreateThread>(::dlsym(RTLD_NEXT, "pthread_create"));
    gReserve = std::malloc(kReserveBytes);
    gPrevious = std::set_terminate(onTerminate);
}

} // namespace OrvanePlayer
