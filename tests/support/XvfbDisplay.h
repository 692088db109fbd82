#pragma once

// A virtual X display for tests that open windows. Starts Xvfb on a free
// display number, points DISPLAY at it and unsets EGL_PLATFORM (the tests'
// environment names the surfaceless platform, which a window's EGL display
// must not take; the GL context pool names surfaceless itself). The
// destructor stops the server and puts both variables back.
//
//     XvfbDisplay display(320, 240);
//     if (!display.started()) GTEST_SKIP() << display.reason();
//     ... open a window ...
//     std::vector<uint8_t> rgba = display.grab();   // the whole screen
//     display.xdotool({"key", "--window", id, "space"});

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/ScopedEnv.h"

namespace Orvane {
namespace Test {

class XvfbDisplay {
public:
    XvfbDisplay(int width, int height);
    ~XvfbDisplay();

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool started() const { return mPid > 0; }
    // Why it did not start ("Xvfb is not installed", ...).
    const std::string& reason() const { return mReason; }
    // ":N".
    const std::string& name() const { return mName; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

    // The whole screen, RGBA top row first, through ffmpeg's x11grab; empty
    // when the grab fails.
    std::vector<uint8_t> grab() const;
    // Runs xdotool on this display; its standard output (trailing newline
    // cut), or nullopt when it fails.
    std::optional<std::string> xdotool(const std::vector<std::string>& arguments) const;

private:
    // Starts a server on that display number; sets mName when it runs.
    void start(int display);

    int mWidth;
    int mHeight;
    pid_t mPid = -1;
    std::string mName;
    std::string mReason;
    // Set once the server runs; put back after it was stopped.
    std::optional<ScopedEnv> mDisplayVariable;
    std::optional<ScopedEnv> mEglPlatformVariable;
};

// Runs a program (looked up in PATH) with the arguments; its standard output,
// or nullopt when it cannot start or exits with a non-zero status.
std::optional<std::string> runProgram(const std::vector<std::string>& command);

// Whether a program of that name is in PATH.
bool programInPath(const std::string& name);

} // namespace Test
} // namespace Orvane
