// orvane-player preview: refusals without a window, and the window itself
// under a virtual X server driven by key presses, its picture grabbed from
// the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "PlayerTestSupport.h"
#include "host/ColourDocument.h"
#include "support/ScopedEnv.h"
#include "support/XvfbDisplay.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane::Test;
using namespace Orvane::Test::Player;

namespace {

constexpr const char* kTitle = "orvane-player: project.json";

// Bounds on waits for the player's answers. They only stop a hang: on a
// loaded machine (or under the sanitizers) playing and quitting take far
// longer than they do alone, and how fast it plays is no question for a test.
constexpr std::chrono::seconds kAnswerLimit{30};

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

    // A display that is not there: the same one line, and no complaint of
    // a window system the environment does not name.
    ScopedEnv absent("DISPLAY", ":9875");
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    const CommandRun unreachable = runCommand(ORVANE_PLAYER_PATH, {"preview", dir.file("project.json")}, dir);
    EXPECT_EQ(unreachable.code, 1);
    // SDL's own reason follows in brackets, on the same line.
    EXPECT_EQ(unreachable.err.rfind("orvane-player: preview needs a display (", 0), 0u) << unreachable.err;
    EXPECT_EQ(std::count(unreachable.err.begin(), unreachable.err.end(), '\n'), 1) << unreachable.err;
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
    std::string xdo(const std::vector<std::string>& args) { return display->xdotool(args).value_or(""); }
    std::string title() { return xdo({"getwindowname", window}); }

    // Waits until the window's title is the text (or, with `part`,
    // contains it); false after the timeout. Looks at least once.
    bool waitForTitle(const std::string& text, std::chrono::milliseconds timeout, bool part = false) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const std::string now = title();
            if (part ? now.find(text) != std::string::npos : now == text) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // The share of the window's pixels on the screen within 12 of the colour.
    double share(int r, int g, int b) {
        const std::string geometry = "\n" + xdo({"getwindowgeometry", "--shell", window});
        auto value = [&geometry](const std::string& key) {
            const size_t at = geometry.find("\n" + key + "=");
            return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + key.size() + 2);
        };
        const int x = value("X");
        const int y = value("Y");
        const int w = value("WIDTH");
        const int h = value("HEIGHT");
        const std::vector<uint8_t> screen = display->grab();
        if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > display->width() || y + h > display->height() ||
            screen.size() != static_cast<size_t>(display->width()) * display->height() * 4) {
            return 0.0;
        }
        int matching = 0;
        for (int py = y; py < y + h; ++py) {
            for (int px = x; px < x + w; ++px) {
                const uint8_t* p = &screen[(static_cast<size_t>(py) * display->width() + px) * 4];
                matching += near({p[0], p[1], p[2], 255}, {r, g, b, 255}, 12) ? 1 : 0;
            }
        }
        return static_cast<double>(matching) / (w * h);
    }

    // Grabs until at least 90 % of the window is the colour; false after the
    // timeout.
    bool shows(int r, int g, int b, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (share(r, g, b) < 0.9) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Waits for the player's window to appear.
    void findWindow() {
        const auto appearBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (window.empty() && std::chrono::steady_clock::now() < appearBy) {
            const std::string found = xdo({"search", "--name", std::string("^") + kTitle});
            window = found.substr(0, found.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Presses q and waits for the player to end: whether it did in time
    // (else it is killed), and its wait status.
    bool quit(pid_t player, int& status) {
        xdo({"key", "q"});
        pid_t done = 0;
        const auto quitBy = std::chrono::steady_clock::now() + kAnswerLimit;
        while ((done = waitpid(player, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < quitBy) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (done != player) {
            kill(player, SIGKILL);
            waitpid(player, &status, 0);
            return false;
        }
        return true;
    }

    std::unique_ptr<XvfbDisplay> display;
    std::string window;
};

// Without a sound device the edit plays silent, said once as a warning;
// the document reads as render reads it, its audio track (in a group) too.
TEST_F(PreviewWindowTest, WithoutASoundDeviceItWarnsOnceAndPlaysSilent) {
    display = std::make_unique<XvfbDisplay>(320, 240);
    if (!display->started()) {
        GTEST_SKIP() << display->reason();
    }
    std::string document = colourDocument(dir, 64, 64, 20, {{Rgba8(255, 0, 0, 255), 0.5}});
    const std::string groups = "], \"groups\": [{\"id\": \"group_0\", \"tracks\": [";
    const size_t at = document.find(groups);
    ASSERT_NE(at, std::string::npos);
    document.replace(at, groups.size(),
                     ", {\"type\": 3, \"pack\": \"tone.wav\", \"id\": \"music\", \"start\": 0.0, "
                     "\"offset\": 0.0, \"dur\": 0.5}" +
                         groups + "\"music\", ");
    ASSERT_TRUE(writeFileText(dir.file("project.json"), document));
    ASSERT_TRUE(writePcmWav(dir.file("tone.wav"), std::vector<int16_t>(44100, 8000), 2, 44100));
    // No such driver, and one that finds no device (on a machine without
    // sound cards).
    for (const char* driver : {"no-such-driver", "alsa"}) {
        SCOPED_TRACE(driver);
        if (std::string(driver) == "alsa" && access("/dev/snd", F_OK) == 0) {
            continue;
        }
        window.clear();
        ScopedEnv sound("SDL_AUDIODRIVER", driver);
        ScopedTempDir io("orvane-preview-io");
        const pid_t player = startPlayer("preview", {dir.file("project.json")}, io);
        ASSERT_GT(player, 0);
        findWindow();
        ASSERT_FALSE(window.empty()) << readFileBytes(io.file("err"));
        // Played to the end, it pauses on the last frame.
        EXPECT_TRUE(waitForTitle(std::string(kTitle) + " frame 9 of 10, paused", std::chrono::seconds(60)))
            << title();
        EXPECT_TRUE(shows(255, 0, 0)) << share(255, 0, 0);
        xdo({"windowfocus", "--sync", window});
        int status = 0;
        EXPECT_TRUE(quit(player, status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string err = readFileBytes(io.file("err"));
        EXPECT_EQ(err.rfind("orvane-player: warning: no sound device (", 0), 0u) << err;
        EXPECT_NE(err.find("); playing without sound\n"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(PreviewWindowTest, ShowsTheDocumentAndAnswersItsKeys) {
    display = std::make_unique<XvfbDisplay>(320, 240);
    if (!display->started()) {
        GTEST_SKIP() << display->reason();
    }
    ASSERT_TRUE(writeFileText(dir.file("project.json"),
                              colourDocument(dir, 64, 64, 20,
                                             {{Rgba8(255, 0, 0, 255), 1.0}, {Rgba8(0, 0, 255, 255), 1.0}})));
    ScopedTempDir io("orvane-preview-io");
    const pid_t player = startPlayer("preview", {dir.file("project.json"), "--paused", "--start", "0.5"}, io);
    ASSERT_GT(player, 0);

    findWindow();
    ASSERT_FALSE(window.empty()) << readFileBytes(io.file("err"));
    // Keys wait until the player has the document on screen (slow under the
    // sanitizers).
    ASSERT_TRUE(waitForTitle(std::string(kTitle) + " frame 10 of 40, paused", std::chrono::seconds(60))) << title();
    EXPECT_TRUE(shows(255, 0, 0)) << share(255, 0, 0);

    xdo({"windowfocus", "--sync", window});
    xdo({"key", "End"});
    EXPECT_TRUE(waitForTitle(std::string(kTitle) + " frame 39 of 40, paused", std::chrono::seconds(20))) << title();
    EXPECT_TRUE(shows(0, 0, 255)) << share(0, 0, 255);

    xdo({"key", "Home"});
    EXPECT_TRUE(waitForTitle(std::string(kTitle) + " frame 0 of 40, paused", std::chrono::seconds(20))) << title();
    xdo({"key", "space"});
    EXPECT_TRUE(waitForTitle(", playing", kAnswerLimit, true)) << title();
    // Played to the end, it pauses on the last frame.
    EXPECT_TRUE(waitForTitle(std::string(kTitle) + " frame 39 of 40, paused", kAnswerLimit)) << title();
    EXPECT_TRUE(shows(0, 0, 255)) << share(0, 0, 255);

    int status = 0;
    if (!quit(player, status)) {
        FAIL() << "still running " << kAnswerLimit.count() << " s after q";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFileBytes(io.file("err"));
}

// A burst of keys pressed faster than a 1280x720 frame is drawn: the moves
// queued behind a seek are merged, so q ends the preview at once whatever
// came before it (each seek used to be carried out in turn, for minutes).
TEST_F(PreviewWindowTest, QuitsAtOnceAfterABurstOfKeys) {
    display = std::make_unique<XvfbDisplay>(320, 240);
    if (!display->started()) {
        GTEST_SKIP() << display->reason();
    }
    ASSERT_TRUE(writeFileText(
        dir.file("project.json"),
        colourDocument(dir, 1280, 720, 20, {{Rgba8(255, 0, 0, 255), 10.0}, {Rgba8(0, 0, 255, 255), 10.0}})));
    ScopedTempDir io("orvane-preview-io");
    const pid_t player = startPlayer("preview", {dir.file("project.json"), "--paused"}, io);
    ASSERT_GT(player, 0);
    findWindow();
    ASSERT_FALSE(window.empty()) << readFileBytes(io.file("err"));
    ASSERT_TRUE(waitForTitle(std::string(kTitle) + " frame 0 of 400, paused", std::chrono::seconds(60)))
        << title();

    xdo({"windowfocus", "--sync", window});
    // 1050 keys, the spaces among them an even number: it ends paused.
    std::vector<std::string> burst = {"key", "--delay", "1"};
    const char* const keys[] = {"Right", "Left", "period", "comma", "End", "Home", "space"};
    for (int i = 0; i < 1050; ++i) {
        burst.push_back(keys[i % 7]);
    }
    xdo(burst);
    const auto pressed = std::chrono::steady_clock::now();
    int status = 0;
    if (!quit(player, status)) {
        FAIL() << "still running " << kAnswerLimit.count() << " s after q";
    }
    // A bound on a hang, not a measure of speed.
    using std::chrono::milliseconds;
    EXPECT_LT(std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - pressed).count(), 5000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFileBytes(io.file("err"));
}

// Text tracks without a font and with a family name show in the window as
// "render" draws them (the window showed none of them).
TEST_F(PreviewWindowTest, ShowsTextTracksAsRenderDrawsThem) {
    display = std::make_unique<XvfbDisplay>(320, 240);
    if (!display->started()) {
        GTEST_SKIP() << display->reason();
    }
    std::string tracks;
    const char* fonts[] = {nullptr, "DejaVu Serif"};
    for (int i = 0; i < 2; ++i) {
        const std::string font = fonts[i] != nullptr ? std::string(R"(,"f_file":")") + fonts[i] + "\"" : "";
        tracks += std::string(i == 0 ? "" : ",") + R"({"type":2,"base":{"id":"text)" + std::to_string(i) +
                  R"(","t_sta":0.0,"t_off":0.0,"t_dur":1.0,"mat":[80,)" + std::to_string(24 + 48 * i) +
                  R"(,1.0,1.0,0.0,1.0]},"text_o":{"t_attr":{"cont":"Hofg","f_color":4294967295,"f_size":32)" + font +
                  R"(},"t_anims":{"t_anims":[]}}})";
    }
    ASSERT_TRUE(writeFileText(dir.file("project.json"),
                              R"({"options":{"width":160,"height":96,"fps":20},"composite":[],"base":{"dur_f":20,)"
                              R"("tracks":[)" + tracks + R"(],"groups":[{"id":"g","tracks":["text0","text1"]}]}})"));
    const CommandRun render = runCommand(
        ORVANE_PLAYER_PATH, {"render", dir.file("project.json"), "--frame", "0", "-o", dir.file("frame.png")}, dir);
    ASSERT_EQ(render.code, 0) << render.err;
    Png drawn(dir.file("frame.png"));
    ASSERT_NE(drawn.dib, nullptr);
    int rendered = 0;
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
            const std::vector<int> p = drawn.at(x, y);
            rendered += (p[0] + p[1] + p[2]) * p[3] > 3 * 128 * 255 ? 1 : 0;
        }
    }
    ASSERT_GT(rendered, 500);

    ScopedTempDir io("orvane-preview-io");
    const pid_t player = startPlayer("preview", {dir.file("project.json"), "--paused"}, io);
    ASSERT_GT(player, 0);
    findWindow();
    ASSERT_FALSE(window.empty()) << readFileBytes(io.file("err"));
    ASSERT_TRUE(waitForTitle(std::string(kTitle) + " frame 0 of 20, paused", std::chrono::seconds(60))) << title();
    // The window at the edit's size: its pixels brighter than mid-grey are
    // the text's, as many as render's within 10 % (the screen shows the
    // frame on black).
    const std::string geometry = "\n" + xdo({"getwindowgeometry", "--shell", window});
    auto value = [&geometry](const std::string& key) {
        const size_t at = geometry.find("\n" + key + "=");
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + key.size() + 2);
    };
    const int left = value("X");
    const int top = value("Y");
    ASSERT_EQ(value("WIDTH"), 160) << geometry;
    ASSERT_EQ(value("HEIGHT"), 96) << geometry;
    ASSERT_TRUE(left >= 0 && top >= 0 && left + 160 <= display->width() && top + 96 <= display->height());
    int shown = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        const std::vector<uint8_t> screen = display->grab();
        ASSERT_EQ(screen.size(), static_cast<size_t>(display->width()) * display->height() * 4);
        shown = 0;
        for (int y = top; y < top + 96; ++y) {
            for (int x = left; x < left + 160; ++x) {
                const uint8_t* p = &screen[(static_cast<size_t>(y) * display->width() + x) * 4];
                shown += p[0] + p[1] + p[2] > 3 * 128 ? 1 : 0;
            }
        }
        if (std::abs(shown - rendered) <= rendered / 10) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    EXPECT_NEAR(shown, rendered, rendered / 10);
    int status = 0;
    EXPECT_TRUE(quit(player, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFileBytes(io.file("err"));
}

} // namespace
