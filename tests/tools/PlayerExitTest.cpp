// How orvane-player ends: input it cannot use fails in one line naming the
// file and writes nothing; an output name that is not a regular file is
// refused before any work; Ctrl-C or SIGTERM, during loading or while
// frames are written, says "cancelled", exits 130 and leaves an earlier
// file under the output's name as it was, with no part file beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

namespace {

using Orvane::Test::ScopedTempDir;
using Orvane::Test::Player::CommandRun;

// 32 x 32 at 25 fps, `frames` long, a coloured background and a replaceable
// 16 x 16 slot.
std::string slotTemplate(long long frames) {
    const std::string length = std::to_string(frames);
    return R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[32,32],"duration":)" + length +
           R"(,"bg":"#FF336699","layers":[{"type":1,"uuid":"l","source":"slot","range":[0,)" + length +
           R"(],"transform":{"a":[0,0],"p":[0,0]}}]}],
           "assets":[{"key":"slot","type":1,"name":"slot.png","size":[16,16],"ui":{},"ui_key":"A"}]})";
}

// A 16 x 16 project at 25 fps: a picture for `seconds`, then `extra` tracks.
std::string projectText(double seconds, const std::string& picture, const std::string& extra = "") {
    const std::string length = std::to_string(seconds);
    return R"({"options":{"width":16,"height":16,"fps":25},"composite":[],"base":{"dur_f":)" +
           std::to_string(static_cast<long long>(seconds * 25)) +
           R"(,"tracks":[{"type":0,"base":{"id":"p","t_sta":0.0,"t_off":0.0,"t_dur":)" + length +
           R"(,"mat":[8,8,1,1,0,1]},"media":{"speed":1.0,"pack":{"type":4,"w":16,"h":16,"path":")" + picture +
           R"("}}})" + extra + "]}}";
}

class PlayerExitTest : public ::testing::Test {
protected:
    PlayerExitTest() {
        picture = dir.file("picture.png");
        Orvane::Test::writeTestImage(picture, Orvane::Test::TestImageFormat::PNG32, 16, 16,
                                     [](int, int) { return Orvane::Test::Rgba8(0, 255, 0, 255); });
        folder = writeTemplate("slot", 2);
        longTemplate = writeTemplate("long", 100000);
        Orvane::Test::TestVideoParams params;
        params.width = 32;
        params.height = 24;
        params.fps = 10;
        params.frames = 5;
        clip = dir.file("clip.mp4");
        Orvane::Test::writeTestVideo(clip, params);
        project = dir.file("project.json");
        Orvane::Test::writeFileText(project, projectText(1.0, "picture.png"));
        longProject = dir.file("long.json");
        Orvane::Test::writeFileText(longProject, projectText(4000.0, "picture.png"));
    }

    std::string writeTemplate(const std::string& name, long long frames) {
        const std::string path = dir.file(name);
        ::mkdir(path.c_str(), 0755);
        ::mkdir((path + "/assets").c_str(), 0755);
        Orvane::Test::writeFileText(path + "/config.json", slotTemplate(frames));
        Orvane::Test::writeFileText(path + "/assets/slot.png", Orvane::Test::readFileBytes(picture));
        return path;
    }

    CommandRun run(const std::vector<std::string>& args) {
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        return Orvane::Test::Player::finishPlayer(Orvane::Test::Player::startPlayer(args[0], rest, io), io);
    }

    // Every name in the test's folder, hidden ones included, with its bytes
    // (empty for what is not a regular file).
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const std::string& name : Orvane::Test::Player::namesIn(dir.path())) {
            struct stat info {};
            ::lstat(dir.file(name).c_str(), &info);
            names.push_back(name + "=" +
                            (S_ISREG(info.st_mode) ? Orvane::Test::readFileBytes(dir.file(name)) : ""));
        }
        return names;
    }

    ScopedTempDir dir{"orvane-player-exit"};
    ScopedTempDir io{"orvane-player-exit-io"};
    std::string folder;
    std::string longTemplate;
    std::string picture;
    std::string clip;
    std::string project;
    std::string longProject;
};

// Waits until `done` or 60 s (only a bound for a hang).
template <typename Done> bool waitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Whether the process runs the player and catches SIGINT: from then on a
// signal reaches the player's handler, which main() installs first thing.
bool catchesInterrupt(pid_t pid) {
    char exe[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t length = ::readlink(link.c_str(), exe, sizeof(exe) - 1);
    if (length <= 0 ||
        std::string(exe, static_cast<size_t>(length)).find("orvane-player") == std::string::npos) {
        return false;
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
            return (mask & (1ull << (SIGINT - 1))) != 0;
        }
    }
    return false;
}

TEST_F(PlayerExitTest, UnusableInputFailsInOneLineAndWritesNothing) {
    ::mkdir(dir.file("a-folder").c_str(), 0755);
    Orvane::Test::writeFileText(dir.file("broken.png"), "not a picture");
    Orvane::Test::writeFileText(
        dir.file("gone.json"),
        projectText(
            1.0, "gone.png",
            R"(,{"type":3,"pack":"gone.wav","id":"s"},{"type":0,"base":{"ta_eff":{"t_anims":[{"base":)"
            R"({"type":7,"dur":1.0},"t_anim":{"pack":{"type":13,"w":16,"h":16,"path":"gone-template",)"
            R"("ext":{}}}}]}}})"));
    const std::string out = dir.file("out.mp4");
    Orvane::Test::writeFileText(out, "earlier result");
    const std::vector<std::string> before = files();
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"render", folder, "--media", dir.file("gone.png"), "-o", out},
         dir.file("gone.png") + ": no such file"},
        {{"render", folder, "--media", dir.file("a-folder"), "-o", out}, dir.file("a-folder") + ": a folder"},
        {{"render", folder, "--media", dir.file("broken.png"), "-o", out},
         dir.file("broken.png") + ": not a picture"},
        {{"render", folder, "--fonts", dir.file("no-fonts"), "-o", out},
         dir.file("no-fonts") + ": no such folder"},
        // The photo, the sound and the template folder a project names.
        {{"export", dir.file("gone.json"), "-o", out}, "cannot be read: gone.png, gone.wav, gone-template\n"},
        {{"compose", clip, "-o", out, "--music", dir.file("gone.wav")},
         dir.file("gone.wav") + ": no such file"},
        {{"compose", clip, "-o", out, "--music", clip}, clip + ": no sound in it"},
        {{"compose", clip, "-o", out, "--watermark", dir.file("gone.png")},
         dir.file("gone.png") + ": no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const CommandRun result = run(c.args);
        EXPECT_EQ(result.code, 1) << result.err;
        EXPECT_EQ(result.err.rfind("orvane-player: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(files(), before);
    }
}

TEST_F(PlayerExitTest, OutputsThatAreNotRegularFilesAreRefused) {
    const std::string fifo = dir.file("fifo.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(dir.file("seq1.png").c_str(), 0644), 0);
    ::mkdir(dir.file("a-folder.mp4").c_str(), 0755);
    // A device, reached through a link with an output's name.
    const std::string device = dir.file("full.mp4");
    ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
    Orvane::Test::writeFileText(dir.file("in.gif"), "GIF89a");
    const std::vector<std::string> before = files();
    const std::vector<std::vector<std::string>> cases = {
        {"render", project, "-o", dir.file("a-folder.mp4")},
        // Frame 1's name is a FIFO: frame 0 is not written either.
        {"render", folder, "--frames", "0-1", "-o", dir.file("seq%d.png")},
        {"export", project, "-o", fifo},
        {"compose", clip, "-o", device},
        {"gif2mp4", dir.file("in.gif"), "-o", fifo},
        {"reverse", clip, "-o", device},
        {"extract-audio", clip, "-o", fifo},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const CommandRun result = run(args);
        EXPECT_EQ(result.code, 2) << result.err;
        EXPECT_NE(result.err.find("not a regular file"), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(files(), before);
    }
}

// Starts the player with standard error emptied first, so that what a
// previous run said is never taken for this one's.
pid_t startFresh(const std::vector<std::string>& args, const ScopedTempDir& io) {
    Orvane::Test::writeFileText(io.file("err"), "");
    return Orvane::Test::Player::startPlayer(args[0], std::vector<std::string>(args.begin() + 1, args.end()),
                                             io);
}

TEST_F(PlayerExitTest, InterruptWhileWritingLeavesTheEarlierFile) {
    const struct {
        std::vector<std::string> args;
        int signal;
    } cases[] = {
        {{"render", longTemplate, "--preset", "ultrafast", "-o", dir.file("out.mp4")}, SIGINT},
        {{"render", longTemplate, "--frames", "0-99999", "-o", dir.file("seq%05d.png")}, SIGINT},
        {{"render", longProject, "--preset", "ultrafast", "-o", dir.file("out.mp4")}, SIGTERM},
    };
    Orvane::Test::writeFileText(dir.file("out.mp4"), "earlier result");
    Orvane::Test::writeFileText(dir.file("seq00000.png"), "earlier frame");
    const std::vector<std::string> before = files();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const pid_t pid = startFresh(c.args, io);
        // Frames are being written once the second one is reported.
        EXPECT_TRUE(waitFor([&] {
            return Orvane::Test::readFileBytes(io.file("err")).find(" frame 2/") != std::string::npos;
        }));
        kill(pid, c.signal);
        const CommandRun result = Orvane::Test::Player::finishPlayer(pid, io);
        EXPECT_EQ(result.code, 130) << result.err;
        EXPECT_NE(result.err.find("\ncancelled\n"), std::string::npos) << result.err;
        // Stopped at the next frame, not after drawing the rest and then
        // throwing it away.
        EXPECT_EQ(result.err.find(" frame 5000/"), std::string::npos);
        EXPECT_EQ(files(), before);
    }
}

TEST_F(PlayerExitTest, InterruptDuringLoadingLeavesTheEarlierFile) {
    const std::string out = dir.file("out.mp4");
    Orvane::Test::writeFileText(out, "earlier result");
    const std::vector<std::string> before = files();
    // Jobs long enough that the signal comes before they could end.
    const std::vector<std::vector<std::string>> cases = {
        {"render", longTemplate, "-o", out},
        {"render", longProject, "-o", out},
        {"export", longProject, "-o", out},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const pid_t pid = startFresh(args, io);
        EXPECT_TRUE(waitFor([pid] { return catchesInterrupt(pid); }));
        kill(pid, SIGINT);
        const CommandRun result = Orvane::Test::Player::finishPlayer(pid, io);
        EXPECT_EQ(result.code, 130) << result.err;
        EXPECT_NE(result.err.find("cancelled\n"), std::string::npos) << result.err;
        EXPECT_EQ(files(), before);
    }
}

} // namespace
