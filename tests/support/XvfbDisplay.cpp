#include "support/XvfbDisplay.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Orvane {
namespace Test {

namespace {

std::vector<char*> argv(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

bool programInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

std::optional<std::string> runProgram(const std::vector<std::string>& command) {
    int out[2];
    if (command.empty() || ::pipe2(out, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> words = command;
    std::vector<char*> args = argv(words);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[65536];
        ssize_t got;
        while ((got = ::read(out[0], buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0) {
                text.append(buffer, static_cast<size_t>(got));
            }
        }
    }
    ::close(out[0]);
    if (spawned != 0) {
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return text;
}

XvfbDisplay::XvfbDisplay(int width, int height) : mWidth(width), mHeight(height) {
    if (!programInPath("Xvfb")) {
        mReason = "Xvfb is not installed";
        return;
    }
    // Each server gets a display number of its own, drawn at random and
    // named on its command line: then a server finds the number taken by its
    // lock file and exits. Left to pick the first free number itself
    // (-displayfd alone), two servers starting together (test programs run
    // in parallel) race for the same number, and now and then a client of
    // one of them finds no display.
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> numbers(100, 30000);
    for (int attempt = 0; attempt < 8 && mName.empty(); ++attempt) {
        start(numbers(random));
    }
    if (mName.empty()) {
        return;
    }
    mDisplayVariable.emplace("DISPLAY", mName.c_str());
    mEglPlatformVariable.emplace("EGL_PLATFORM", nullptr);
}

void XvfbDisplay::start(int display) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        mReason = "no pipe";
        return;
    }
    // Xvfb writes its display number to fd 3 once it accepts clients.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = {"Xvfb", ":" + std::to_string(display), "-displayfd", "3", "-screen", "0",
                                      std::to_string(mWidth) + "x" + std::to_string(mHeight) + "x24",
                                      "-nolisten", "tcp", "-noreset"};
    std::vector<char*> args = argv(words);
    const int spawned = ::posix_spawnp(&mPid, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (spawned != 0) {
        mPid = -1;
        ::close(ready[0]);
        mReason = "Xvfb did not start";
        return;
    }
    std::string number;
    pollfd waiting{ready[0], POLLIN, 0};
    while (::poll(&waiting, 1, 10000) > 0) {
        char c;
        if (::read(ready[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    ::close(ready[0]);
    if (number.empty()) {
        // Taken, or the server failed: it has exited or is stopped here.
        ::kill(mPid, SIGTERM);
        while (::waitpid(mPid, nullptr, 0) < 0 && errno == EINTR) {
        }
        mPid = -1;
        mReason = "Xvfb named no display";
        return;
    }
    // A client must be able to connect before the display is handed out:
    // now and then one that connected at once found no display. The server
    // is started with -noreset: by default it resets when its last client
    // leaves (this check, a grab, a player that ended), and a client
    // connecting during that reset is refused.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (runProgram({"env", "DISPLAY=:" + number, "xdotool", "getdisplaygeometry"})) {
            mName = ":" + number;
            return;
        }
        ::usleep(50 * 1000);
    }
    ::kill(mPid, SIGTERM);
    while (::waitpid(mPid, nullptr, 0) < 0 && errno == EINTR) {
    }
    mPid = -1;
    mReason = "no client could connect to Xvfb :" + number;
}

XvfbDisplay::~XvfbDisplay() {
    if (mPid <= 0) {
        return;
    }
    ::kill(mPid, SIGTERM);
    while (::waitpid(mPid, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The members put DISPLAY and EGL_PLATFORM back after this.
}

std::vector<uint8_t> XvfbDisplay::grab() const {
    const std::optional<std::string> raw = runProgram(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-video_size",
         std::to_string(mWidth) + "x" + std::to_string(mHeight), "-i", mName, "-frames:v", "1", "-f", "rawvideo",
         "-pix_fmt", "rgba", "-"});
    const size_t bytes = static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 4;
    if (!raw.has_value() || raw->size() != bytes) {
        return {};
    }
    return std::vector<uint8_t>(raw->begin(), raw->end());
}

std::optional<std::string> XvfbDisplay::xdotool(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::optional<std::string> out = runProgram(command);
    if (out.has_value() && !out->empty() && out->back() == '\n') {
        out->pop_back();
    }
    return out;
}

} // namespace Test
} // namespace Orvane
