// Opens the process's EGL display on a thread of its own while a command
// reads its inputs. Opening it loads the GL driver and the compiler behind
// it, a large part of a short render's start-up; reading the template,
// registering the fonts and probing the media need no GL and run meanwhile.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace OrvanePlayer {

class GpuWarmUp {
public:
    // Starts opening the display.
    GpuWarmUp();
    // Leaves the opening to endProcess: a command that ends before it draws
    // (one refused for a missing file or a bad option) does not wait for it.
    ~GpuWarmUp();

    GpuWarmUp(const GpuWarmUp&) = delete;
    GpuWarmUp& operator=(const GpuWarmUp&) = delete;

private:
    std::thread mThread;
    std::shared_ptr<std::atomic<bool>> mOpened;
};

// The program's end with exit status `code`: returns it once every display
// opening has ended (joined), else ends the process at once (the output's
// part files and the temporary folder removed, the streams flushed), as the
// process must not run its exit handlers while the driver is being loaded.
int endProcess(int code);

// Finds the streams of the first few video files among the paths (pictures
// and unreadable files are passed over) while the display opens: the
// engine's own open of the same unchanged file takes over what was found.
void probeVideos(const std::vector<std::string>& paths);

} // namespace OrvanePlayer
