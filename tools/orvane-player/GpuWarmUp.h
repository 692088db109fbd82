// Opens the process's EGL display on a thread of its own while a command
// reads its inputs. Opening it loads the GL driver and the compiler behind
// it, a large part of a short render's start-up; reading the template,
// registering the fonts and probing the media need no GL and run meanwhile.
#pragma once

#include <string>
#include <thread>
#include <vector>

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

// Finds the streams of the first few video files among the paths (pictures
// and unreadable files are passed over) while the display opens: the
// engine's own open of the same unchanged file takes over what was found.
void probeVideos(const std::vector<std::string>& paths);

} // namespace OrvanePlayer
