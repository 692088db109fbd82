/*
 * Copies each presented image into one mutex-guarded frame and counts it, so other threads can
 * read it or wait for it. present replaces the frame and raises its sequence in one locked step,
 * then wakes the waiters. lastFrame returns a copy, which later presents leave unchanged.
 */
#include "platform/CapturePresenter.h"

#include <cstring>

namespace Orvane {
namespace Platform {

uint32_t CapturePresenter::Frame::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return 0;
    }
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    // Red ends up in the top byte: the bytes 1, 2, 3, 255 give 0x010203FF.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void CapturePresenter::present(const uint8_t* rgba, int width, int height) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLast.width = width > 0 ? width : 0;
        mLast.height = height > 0 ? height : 0;
        const size_t bytes = static_cast<size_t>(mLast.width) * static_cast<size_t>(mLast.height) * 4;
        mLast.rgba.resize(bytes);
        if (rgba != nullptr && bytes > 0) {
            std::memcpy(mLast.rgba.data(), rgba, bytes);
        }
        // A null image or an empty size counts as a present too.
        ++mLast.sequence;
    }
    mPresented.notify_all();
}

CapturePresenter::Frame CapturePresenter::lastFrame() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLast;
}

uint64_t CapturePresenter::presentCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLast.sequence;
}

bool CapturePresenter::waitForPresentCount(uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mMutex);
    return mPresented.wait_for(lock, timeout, [&] { return mLast.sequence >= count; });
}

} // namespace Platform
} // namespace Orvane
