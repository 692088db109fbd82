#include "GpuWarmUp.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>

#include "gpu/GLContextPool.h"
#include "media/ImageLoader.h"
#include "media/ProbedInputs.h"
#include "media/VideoFrameReader.h"
#include "platform/TempFolder.h"
#include "postprocess/OutputFile.h"

namespace OrvanePlayer {

namespace {

// The openings handed over by ended warm-ups, each with whether it ended.
std::mutex gOpeningsMutex;
std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> gOpenings;

} // namespace

// The pool is made once whichever thread asks first; a context asked for
// before the display is open waits for it. Without a thread the display
// opens when the first context is made, as it would anyway.
GpuWarmUp::GpuWarmUp() : mOpened(std::make_shared<std::atomic<bool>>(false)) {
    try {
        mThread = std::thread([opened = mOpened] {
            Orvane::Core::GLContextPool::shared();
            opened->store(true);
        });
    } catch (const std::system_error&) {
    }
}

GpuWarmUp::~GpuWarmUp() {
    if (mThread.joinable()) {
        std::lock_guard<std::mutex> lock(gOpeningsMutex);
        gOpenings.emplace_back(std::move(mThread), mOpened);
    }
}

int endProcess(int code) {
    std::lock_guard<std::mutex> lock(gOpeningsMutex);
    for (auto& opening : gOpenings) {
        if (!opening.second->load()) {
            // Nothing drew: nothing waits for the driver.
            std::fflush(nullptr);
            OutputFile::removeAllParts();
            Orvane::Platform::TempFolder::remove();
            ::_exit(code);
        }
    }
    for (auto& opening : gOpenings) {
        opening.first.join();
    }
    gOpenings.clear();
    return code;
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
