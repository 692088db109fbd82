// Opens the process's EGL display on a thread of its own while a command
// reads its inputs. Opening it loads the GL driver and the compiler behind
// it, a large part of a short render's start-up; reading the template,
// registering the fonts and probing the media need no GL and run meanwhile.
#pragma once

#include <thread>

namespace OrvanePlayer {

class GpuWarmUp {
public:
    // Starts opening the display.
    GpuWarmUp();
    // Waits for the display: the process never exits while the driver
    // is being loaded.
    ~GpuWarmUp();

    GpuWarmUp(const GpuWarmUp&) = delete;
    GpuWarmUp& operator=(const GpuWarmUp&) = delete;

private:
    std::thread mThread;
};

} // namespace OrvanePlayer
