#include "GpuWarmUp.h"

#include <system_error>

#include "gpu/GLContextPool.h"

namespace OrvanePlayer {

// The pool is made once whichever thread asks first; a context asked for
// before the display is open waits for it. Without a thread the display
// opens when the first context is made, as it would anyway.
GpuWarmUp::GpuWarmUp() {
    try {
        mThread = std::thread([] { Orvane::Core::GLContextPool::shared(); });
    } catch (const std::system_error&) {
    }
}

GpuWarmUp::~GpuWarmUp() {
    if (mThread.joinable()) {
        mThread.join();
    }
}

} // namespace OrvanePlayer
