#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/ViewPresenter.h"

namespace Orvane {
namespace Platform {

// Keeps a copy of the newest presented frame, for tests and tools that look
// at what a view showed.
class CapturePresenter : public ViewPresenter {
public:
    struct Frame {
        int width = 0;
        int height = 0;
        // RGBA, top row first.
        std::vector<uint8_t> rgba;
        // 1 for the first present, then one more each time.
        uint64_t sequence = 0;

        // The pixel at (x, y), origin top-left; 0 outside the frame.
        uint32_t pixel(int x, int y) const;
    };

    bool wantsPixels() const override { return true; }
    void present(const uint8_t* rgba, int width, int height) override;

    // A copy of the newest frame (sequence 0 before any present).
    Frame lastFrame() const;
    uint64_t presentCount() const;
    // Waits until at least `count` frames were presented; false on timeout.
    bool waitForPresentCount(uint64_t count, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mMutex;
    mutable std::condition_variable mPresented;
    Frame mLast;
};

} // namespace Platform
} // namespace Orvane
