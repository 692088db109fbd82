// orvane-player preview: refusals without a window, and the window itself
// under a virtual X server driven by key presses, its picture grabbed from
// the screen.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PlayerTestSupport.h"
#include "host/ColourDocument.h"
#include "support/media/ScopedTempDir.h"

using namespace Orvane::Test;
using namespace Orvane::Test::Player;

namespace {

// Sets or clears an environment variable for the test's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : mName(name) {
        const char* old = std::getenv(name);
        mHad = old != nullptr;
        mOld = mHad ? old : "";
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (mHad) {
            setenv(mName.c_str(), mOld.c_str(), 1);
        } else {
            unsetenv(mName.c_str());
        }
    }

private:
    std::string mName;
    std::string mOld;
    bool mHad = false;
};

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The output of a shell line, trailing newline cut.
std::string capture(const std::string& line) {
    std::string out;
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
            out += buffer;
        }
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

// A virtual X server on a display number it picks itself.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        mPid = fork();
        if (mPid == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[1]);
        char number[16] = {0};
        const ssize_t got = read(fds[0], number, sizeof(number) - 1);
        ::close(fds[0]);
        if (got > 0) {
            mName = ":" + std::to_string(std::atoi(number));
        }
    }
    ~VirtualDisplay() {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    // Empty when the server did not start.
    const std::string& name() const { return mName; }

private:
    pid_t mPid = -1;
    std::string mName;
};

constexpr const char* kTitle = "orvane-player: project.json";

class PreviewCommandTest : public ::testing::Test {
protected:
    ScopedTempDir dir{"orvane-preview"};
};

TEST_F(PreviewCommandTest, WithoutADisplayItSaysSoAndFails) {
    ASSERT_TRUE(writeFileText(dir.file("project.json"),
                              colourDocument(dir, 64, 64, 20, {{Rgba8(255, 0, 0, 255), 1.0}})));
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    const CommandRun run = runCommand(ORVANE_PLAYER_PATH, {"preview", dir.file("project.json")}, dir);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "orvane-player: preview needs a display\n");
}

TEST_F(PreviewCommandTest, RefusesWhatIsNoProjectDocumentInOneLine) {
    ASSERT_TRUE(writeFileText(dir.file("broken.json"), "{\"options\": {\"width\": 64,"));
    ASSERT_TRUE(writeFileText(dir.file("sizeless.json"), "{\"options\": {\"fps\": 20}, \"base\": {}}"));
    ASSERT_EQ(std::system(("mkdir -p " + quoted(dir.file("template/assets"))).c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const Case cases[] = {
        {{"preview", dir.file("broken.json")}, 1},
        {{"preview", dir.file("sizeless.json")}, 1},
        {{"preview", dir.file("missing.json")}, 1},
        {{"preview", dir.file("template")}, 2},
        {{"preview"}, 2},
        {{"preview", dir.file("broken.json"), "--start", "soon"}, 2},
        {{"preview", dir.file("broken.json"), "--start", "nan"}, 2},
    };
    for (const Case& c : cases) {
        const CommandRun run = runCommand(ORVANE_PLAYER_PATH, c.args, dir);
        EXPECT_EQ(run.code, c.code) << c.args.back();
        EXPECT_EQ(run.err.rfind("orvane-player: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

// Under a virtual X server: the picture, the title and the keys.
class PreviewWindowTest : public PreviewCommandTest {
protected:
    void SetUp() override {
        if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("ffmpeg")) {
            GTEST_SKIP() << "needs Xvfb, xdotool and ffmpeg";
        }
    }

    std::string xdo(const std::string& args) { return capture("DISPLAY=" + display + " xdotool " + args + " 2>/dev/null"); }

    // Waits until the window's title is the text (or, with `part`,
    // contains it); false after the timeout.
    bool waitForTitle(const std::string& title, std::chrono::milliseconds timeout, bool part = false) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            const std::string now = xdo("getwindowname " + window);
            if (part ? now.find(title) != std::string::npos : now == title) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Grabs the window's area of the screen; the share of its pixels near
    // the colour.
    double share(int r, int g, int b) {
        const std::string geometry = xdo("getwindowgeometry --shell " + window);
        int x = 0, y = 0, w = 0, h = 0;
        for (const char* key : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
            const size_t at = geometry.find(std::string("\n") + key);
            const int value = at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + 1 + std::strlen(key));
            (key[0] == 'X' ? x : key[0] == 'Y' ? y : key[0] == 'W' ? w : h) = value;
        }
        if (w <= 0 || h <= 0) {
            return 0.0;
        }
        const std::string png = dir.file("grab.png");
        const std::string line = "ffmpeg -loglevel error -y -f x11grab -video_size " + std::to_string(w) + "x" +
                                 std::to_string(h) + " -i " + display + ".0+" + std::to_string(x) + "," +
                                 std::to_string(y) + " -frames:v 1 " + quoted(png) + " >/dev/null 2>&1";
        if (std::system(line.c_str()) != 0) {
            return 0.0;
        }
        Png image(png);
        if (image.dib == nullptr) {
            return 0.0;
        }
        int matching = 0;
        for (int py = 0; py < image.height; ++py) {
            for (int px = 0; px < image.width; ++px) {
                matching += near(image.at(px, py), {r, g, b, 255}, 12) ? 1 : 0;
            }
        }
        return static_cast<double>(matching) / (image.width * image.height);
    }

    std::string display;
    std::string window;
};

TEST_F(PreviewWindowTest, ShowsTheDocumentAndAnswersItsKeys) {
    VirtualDisplay server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    display = server.name();
    ASSERT_TRUE(writeFileText(dir.file("project.json"),
                              colourDocument(dir, 64, 64, 20,
                                             {{Rgba8(255, 0, 0, 255), 1.0}, {Rgba8(0, 0, 255, 255), 1.0}})));
    ScopedTempDir io("orvane-preview-io");
    pid_t player = -1;
    {
        ScopedEnv onDisplay("DISPLAY", display.c_str());
        // The GL pool picks its own platform; the window needs X11's.
        ScopedEnv platform("EGL_PLATFORM", nullptr);
        player = startPlayer("preview", {dir.file("project.json"), "--paused", "--start", "0.5"}, io);
    }
    ASSERT_GT(player, 0);

    window = capture("DISPLAY=" + display + " timeout 20 xdotool search --sync --name '^" + std::string(kTitle) +
                     "' 2>/dev/null | head -n 1");
    ASSERT_FALSE(window.empty()) << readFileBytes(io.file("err"));
    EXPECT_TRUE(waitForTitle(std::string(kTitle) + " frame 10 of 40, paused", std::chrono::seconds(10)))
        << xdo("getwindowname " + window);
    EXPECT_GE(share(255, 0, 0), 0.9);

    xdo("windowfocus --sync " + window);
    xdo("key End");
    EXPECT_TRUE(waitForTitle(std::string(kTitle) + " frame 39 of 40, paused", std::chrono::seconds(5)))
        << xdo("getwindowname " + window);
    EXPECT_GE(share(0, 0, 255), 0.9);

    xdo("key Home");
    EXPECT_TRUE(waitForTitle(std::string(kTitle) + " frame 0 of 40, paused", std::chrono::seconds(5)));
    xdo("key space");
    const auto pressed = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitForTitle(", playing", std::chrono::seconds(1), true)) << xdo("getwindowname " + window);
    std::this_thread::sleep_until(pressed + std::chrono::milliseconds(2500));
    EXPECT_EQ(xdo("getwindowname " + window), std::string(kTitle) + " frame 39 of 40, paused");
    EXPECT_GE(share(0, 0, 255), 0.9);

    xdo("key q");
    int status = 0;
    pid_t done = 0;
    const auto quitBy = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((done = waitpid(player, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < quitBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done != player) {
        kill(player, SIGKILL);
        waitpid(player, &status, 0);
        FAIL() << "still running 2 s after q";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFileBytes(io.file("err"));
}

} // namespace
