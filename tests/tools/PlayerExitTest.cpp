// How orvane-player ends: input it cannot use fails in one line naming the
// file and writes nothing; an output name that is not a regular file is
// refused before any work; Ctrl-C or SIGTERM, during loading or while
// frames are written, says "cancelled", exits 130 and leaves an earlier
// file under the output's name as it was, with no part file beside it. A
// second signal, or a first one the player does not honour within a
// second, ends it at once by that signal, its part files removed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// A 16 x 16 project at 25 fps: a picture for `seconds` (in a group, so that
// it is drawn), then `extra` tracks.
std::string projectText(double seconds, const std::string& picture, const std::string& extra = "") {
    const std::string length = std::to_string(seconds);
    return R"({"options":{"width":16,"height":16,"fps":25},"composite":[],"base":{"dur_f":)" +
           std::to_string(static_cast<long long>(seconds * 25)) +
           R"(,"tracks":[{"type":0,"base":{"id":"p","t_sta":0.0,"t_off":0.0,"t_dur":)" + length +
           R"(,"mat":[8,8,1,1,0,1]},"media":{"speed":1.0,"pack":{"type":4,"w":16,"h":16,"path":")" + picture +
           R"("}}})" + extra + R"(],"groups":[{"id":"g","tracks":["p"]}]}})";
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

// Whether the process has ended (and waits to be reaped).
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close == std::string::npos || (close + 2 < line.size() && line[close + 2] == 'Z');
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

// The GL display opens on a thread of its own while a job reads its input.
// A job refused before it draws ends at once with its line: here the
// display never opens (its driver list is a pipe nobody writes), so a job
// that waited for it would hang until the watchdog's end (exit 124).
TEST_F(PlayerExitTest, ARefusedJobDoesNotWaitForTheDisplay) {
    const std::string vendors = io.file("vendors.json");
    ASSERT_EQ(::mkfifo(vendors.c_str(), 0600), 0);
    Orvane::Test::writeFileText(dir.file("gone.json"), projectText(1.0, "gone.png"));
    const std::vector<std::string> before = files();
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"render", folder, "--frame", "2", "-o", dir.file("f.png")}, "frames 2-2 lie outside the template's"},
        {{"render", folder, "--media", dir.file("gone.png"), "-o", dir.file("out.mp4")}, "gone.png: no such file"},
        {{"export", dir.file("gone.json"), "-o", dir.file("out.mp4")}, "cannot be read: gone.png\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = {"30", "env", "__EGL_VENDOR_LIBRARY_FILENAMES=" + vendors,
                                         ORVANE_PLAYER_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandRun result = Orvane::Test::Player::runCommand("timeout", args, io);
        EXPECT_EQ(result.code, 1) << result.err;
        EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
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

TEST_F(PlayerExitTest, OutputsThatAreInputsAreRefused) {
    // Other names for the picture and the clip.
    ASSERT_EQ(::link(picture.c_str(), dir.file("picture-link.mp4").c_str()), 0);
    ASSERT_EQ(::link(clip.c_str(), dir.file("clip-link.mp4").c_str()), 0);
    const std::string asset = folder + "/assets/slot.png";
    const std::string assetBytes = Orvane::Test::readFileBytes(asset);
    const std::vector<std::string> before = files();
    const std::vector<std::vector<std::string>> cases = {
        {"render", folder, "--frame", "0", "-o", asset},
        {"render", folder, "--media", picture, "--frame", "0", "-o", picture},
        {"render", project, "--frame", "0", "-o", picture},
        {"export", project, "-o", dir.file("picture-link.mp4")},
        {"compose", clip, "--watermark", picture, "-o", dir.file("picture-link.mp4")},
        {"reverse", clip, "-o", dir.file("clip-link.mp4")},
        {"extract-audio", clip, "-o", dir.file("clip-link.mp4")},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const CommandRun result = run(args);
        EXPECT_EQ(result.code, 2) << result.err;
        EXPECT_NE(result.err.find("the output would replace the input: " + args.back()), std::string::npos)
            << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(files(), before);
        EXPECT_EQ(Orvane::Test::readFileBytes(asset), assetBytes);
    }
}

// "-o -" is refused rather than written as a file named "-"; a control
// character in a name is escaped, keeping the message one line.
TEST_F(PlayerExitTest, OutputNamesAreToldOnOneLine) {
    Orvane::Test::writeFileText(dir.file("in.gif"), "GIF89a");
    const std::vector<std::string> before = files();
    const struct {
        std::vector<std::string> args;
        int code;
        std::string line;
    } cases[] = {
        {{"render", folder, "--frame", "0", "-o", "-"}, 2, "the output must be a .png or .mp4 file"},
        {{"export", project, "-o", "-"}, 2, "-o -: the output goes to a named file"},
        {{"compose", clip, "-o", "-"}, 2, "-o -: the output goes to a named file"},
        {{"gif2mp4", dir.file("in.gif"), "-o", "-"}, 2, "-o -: the output goes to a named file"},
        {{"reverse", clip, "-o", "-"}, 2, "-o -: the output goes to a named file"},
        {{"extract-audio", clip, "-o", "-"}, 2, "-o -: the output goes to a named file"},
        {{"compose", clip, "-o", dir.file("two\nlines.gif")}, 2, dir.file("two\\nlines.gif")},
        {{"reverse", dir.file("gone\x1b[2J.mp4"), "-o", dir.file("out.mp4")}, 1, dir.file("gone\\x1b[2J.mp4")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.line);
        const CommandRun result = Orvane::Test::Player::runCommand(ORVANE_PLAYER_PATH, c.args, io, dir.path());
        EXPECT_EQ(result.code, c.code) << result.err;
        EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(files(), before);
    }
}

// A read-only file in a folder the user may write: the rename would replace
// it, cp refuses to. Run as "nobody", since root may write any file.
TEST_F(PlayerExitTest, AnOutputTheUserMayNotWriteIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "runs the player as another user, which needs root";
    }
    const std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                               ORVANE_PLAYER_PATH};
    std::vector<std::string> version = asNobody;
    version.push_back("--version");
    if (Orvane::Test::Player::runCommand("setpriv", version, io).code != 0) {
        GTEST_SKIP() << "setpriv cannot run the player as nobody";
    }
    ScopedTempDir shared{"orvane-player-read-only"};
    ASSERT_EQ(::chmod(shared.path().c_str(), 0777), 0);
    const std::string input = shared.file("clip.mp4");
    Orvane::Test::writeFileText(input, Orvane::Test::readFileBytes(clip));
    const std::string slot = shared.file("slot");
    ::mkdir(slot.c_str(), 0755);
    ::mkdir((slot + "/assets").c_str(), 0755);
    Orvane::Test::writeFileText(slot + "/config.json", slotTemplate(2));
    Orvane::Test::writeFileText(slot + "/assets/slot.png", Orvane::Test::readFileBytes(picture));
    const std::vector<std::vector<std::string>> cases = {
        {"compose", input, "-o", shared.file("out.mp4")},
        {"reverse", input, "-o", shared.file("out.mp4")},
        {"extract-audio", input, "-o", shared.file("out.m4a")},
        {"render", slot, "--frame", "0", "-o", shared.file("out.png")},
    };
    for (const std::string name : {"out.mp4", "out.m4a", "out.png"}) {
        Orvane::Test::writeFileText(shared.file(name), "earlier result");
        ASSERT_EQ(::chmod(shared.file(name).c_str(), 0444), 0);
    }
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> line = asNobody;
        line.insert(line.end(), args.begin(), args.end());
        const CommandRun result = Orvane::Test::Player::runCommand("setpriv", line, io, shared.path());
        EXPECT_EQ(result.code, 1) << result.err;
        EXPECT_NE(result.err.find("cannot write " + args.back() + ": Permission denied"), std::string::npos)
            << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(Orvane::Test::readFileBytes(args.back()), "earlier result");
        EXPECT_EQ(Orvane::Test::Player::namesIn(shared.path()),
                  (std::vector<std::string>{"clip.mp4", "out.m4a", "out.mp4", "out.png", "slot"}));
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
        EXPECT_NE(result.err.find("\norvane-player: cancelled\n"), std::string::npos) << result.err;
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
        Orvane::Test::Player::expectCancelled(result, SIGINT);
        EXPECT_EQ(files(), before);
    }
}

// The player with its standard output and error in a pipe of one page that
// nobody reads, and TMPDIR set to `tmp`: once the pipe is full, the
// player's next line of progress blocks it, as under a paused pager.
pid_t startBlocked(const std::vector<std::string>& args, const std::string& tmp, int& readEnd) {
    int ends[2];
    if (::pipe(ends) != 0) {
        return -1;
    }
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        ::close(ends[0]);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        Orvane::Test::Player::execPlayer(args);
    }
    ::close(ends[1]);
    readEnd = ends[0];
    return pid;
}

TEST_F(PlayerExitTest, ASignalNotHonouredWithinASecondEndsThePlayerAtOnce) {
    Orvane::Test::writeFileText(dir.file("out.mp4"), "earlier result");
    const std::vector<std::string> before = files();
    // The first signal alone, given its second; then a second one, whose
    // own signal ends the player.
    const struct {
        std::vector<int> signals;
        int death;
    } cases[] = {
        {{SIGTERM}, SIGTERM},
        {{SIGTERM, SIGINT}, SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.death);
        ScopedTempDir tmp{"orvane-player-exit-tmp"};
        int pipe = -1;
        const pid_t pid = startBlocked({"render", longTemplate, "--preset", "ultrafast", "-o", dir.file("out.mp4")},
                                       tmp.path(), pipe);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(waitFor([&] {
            int queued = 0;
            ::ioctl(pipe, FIONREAD, &queued);
            return queued > 4096 - 128 || ended(pid);
        }));
        // Its part file and private folder are there while it is stuck.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_NE(files(), before);
        EXPECT_FALSE(Orvane::Test::Player::namesIn(tmp.path()).empty());
        for (const int signal : c.signals) {
            kill(pid, signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        // Stuck for good unless something ends it; waited on within a bound.
        const bool over = waitFor([pid] { return ended(pid); });
        if (!over) {
            kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ::close(pipe);
        EXPECT_TRUE(over);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.death) << status;
        EXPECT_EQ(files(), before);
        EXPECT_EQ(Orvane::Test::Player::namesIn(tmp.path()), std::vector<std::string>());
    }
}

TEST_F(PlayerExitTest, ExtractAudioShowsProgressAndStopsWithinItsWork) {
    // Four minutes of sound, which takes seconds to encode.
    const std::string sound = dir.file("long.wav");
    ASSERT_TRUE(Orvane::Test::writeIndexWav(sound, 8000LL * 240, 1, 8000));
    const std::string out = dir.file("out.m4a");
    Orvane::Test::writeFileText(out, "earlier result");
    const std::vector<std::string> before = files();
    const pid_t pid = startFresh({"extract-audio", sound, "-o", out}, io);
    // Some progress shown: a percentage above 0.
    EXPECT_TRUE(waitFor([&] {
        const std::string err = Orvane::Test::readFileBytes(io.file("err"));
        const size_t at = err.rfind("extract-audio ");
        return (at != std::string::npos && std::atoi(err.c_str() + at + 14) > 0) || ended(pid);
    }));
    kill(pid, SIGTERM);
    // Ended by itself within the second it has, not by the signal.
    const CommandRun result = Orvane::Test::Player::finishPlayer(pid, io);
    EXPECT_EQ(result.code, 130) << result.err;
    EXPECT_EQ(result.err.rfind("\rorvane-player: extract-audio ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("\norvane-player: cancelled\n"), std::string::npos) << result.err;
    EXPECT_EQ(files(), before);
}

// startFresh with TMPDIR set to `tmp` for the player alone.
pid_t startWithTemp(const std::vector<std::string>& args, const std::string& tmp, const ScopedTempDir& io) {
    const char* own = std::getenv("TMPDIR");
    const std::string saved = own != nullptr ? own : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const pid_t pid = startFresh(args, io);
    if (own != nullptr) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    return pid;
}

// Wherever the signal comes (while the input loads, as the work starts,
// part-way through), extract-audio and compose end within a second, leaving
// neither a part file beside the output nor anything in the temporary
// folder.
TEST_F(PlayerExitTest, PostProcessingEndsWithinASecondOfASignalAndLeavesNothing) {
    const std::string sound = dir.file("long.wav");
    ASSERT_TRUE(Orvane::Test::writeIndexWav(sound, 8000LL * 240, 1, 8000));
    Orvane::Test::TestVideoParams params;
    params.width = 160;
    params.height = 120;
    params.fps = 25;
    params.frames = 250;
    params.withAudio = true;
    params.textured = true;
    const std::string video = dir.file("long.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(video, params));
    Orvane::Test::writeFileText(dir.file("out.m4a"), "earlier result");
    Orvane::Test::writeFileText(dir.file("out.mp4"), "earlier result");
    const std::vector<std::string> before = files();
    const std::vector<std::string> extract = {"extract-audio", sound, "-o", dir.file("out.m4a")};
    const std::vector<std::string> compose = {"compose", video, "-o", dir.file("out.mp4"), "--quality", "highest"};
    const struct {
        const std::vector<std::string>& args;
        // The progress shown before the signal; -1: none, as soon as the
        // player catches signals.
        int percent;
        int signal;
    } cases[] = {
        {extract, -1, SIGTERM}, {extract, 1, SIGINT}, {extract, 30, SIGTERM},
        {compose, -1, SIGINT},  {compose, 1, SIGTERM}, {compose, 20, SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " at " + std::to_string(c.percent) + "%");
        ScopedTempDir tmp{"orvane-player-exit-tmp"};
        const pid_t pid = startWithTemp(c.args, tmp.path(), io);
        EXPECT_TRUE(waitFor([&] {
            if (!catchesInterrupt(pid)) {
                return ended(pid);
            }
            const std::string err = Orvane::Test::readFileBytes(io.file("err"));
            const size_t at = err.rfind(c.args[0] + " ");
            return c.percent < 0 || ended(pid) ||
                   (at != std::string::npos && std::atoi(err.c_str() + at + c.args[0].size() + 1) >= c.percent);
        }));
        kill(pid, c.signal);
        const auto signalled = std::chrono::steady_clock::now();
        EXPECT_TRUE(waitFor([pid] { return ended(pid); }));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
        const CommandRun result = Orvane::Test::Player::finishPlayer(pid, io);
        // A second, with room for a loaded machine.
        EXPECT_LT(seconds, 2.0) << result.err;
        Orvane::Test::Player::expectCancelled(result, c.signal);
        EXPECT_EQ(files(), before);
        EXPECT_EQ(Orvane::Test::Player::namesIn(tmp.path()), std::vector<std::string>());
    }
}

} // namespace
