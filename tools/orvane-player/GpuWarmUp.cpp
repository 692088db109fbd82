#include "GpuWarmUp.h"

#include <system_error>

#include "gpu/GLContextPool.h"
#include "media/ImageLoader.h"
#include "media/ProbedInputs.h"
#include "media/VideoFrameReader.h"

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

void probeVideos(const std::vector<std::string>& paths) {
    size_t kept = 0;
    for (const std::string& path : paths) {
        if (kept == Orvane::Core::ProbedInputs::kKept) {
            break;
        }
        if (Orvane::Core::ImageLoader::instance()->getImageType(path) == Orvane::Core::ImageLoader::ImageTypeNone) {
            // Closed before reading: kept for the next reader of the file.
            Orvane::Core::VideoFrameReader reader;
            kept += reader.open(path) ? 1 : 0;
        }
    }
}

} // namespace OrvanePlayer
