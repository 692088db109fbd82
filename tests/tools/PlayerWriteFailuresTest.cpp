// Every command that writes a file, run as a process whose files cannot
// grow past a few kilobytes (RLIMIT_FSIZE, as `ulimit -f` sets it, with
// SIGXFSZ at its default action: the player ignores it itself, so each write
// past the limit fails with EFBIG, as one on a full disk fails with ENOSPC),
// and data sent to a full device: each command fails with one line naming
// what it could not write and why, keeps the earlier output and leaves no
// part file beside it and no temporary folder.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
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
using Orvane::Test::Player::namesIn;

// The player run in `cwd` with files limited to `limitBytes` (0: no limit),
// its temporary folder made in `tmpdir`, and its standard output written to
// `stdoutPath`. Standard error comes through a pipe, which the limit does
// not cut.
CommandRun runLimited(const std::vector<std::string>& args, rlim_t limitBytes, const std::string& cwd,
                      const std::string& stdoutPath, const std::string& tmpdir) {
    int pipeFds[2];
    CommandRun run;
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "no pipe";
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(cwd.c_str()) != 0 || out < 0) {
            _exit(126);
        }
        dup2(out, STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        signal(SIGXFSZ, SIG_DFL);
        setenv("TMPDIR", tmpdir.c_str(), 1);
        if (limitBytes > 0) {
            const rlimit limit{limitBytes, limitBytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(ORVANE_PLAYER_PATH));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(ORVANE_PLAYER_PATH, argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof(buffer))) != 0) {
        if (got > 0) {
            run.err.append(buffer, static_cast<size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

// The last line of a command's standard error (progress lines end in \r).
std::string lastLine(const std::string& err) {
    std::string text = err;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    const size_t start = text.find_last_of("\r\n");
    return start == std::string::npos ? text : text.substr(start + 1);
}

class PlayerWriteFailuresTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Noise, so that every output is far larger than the limit.
        uint32_t seed = 7;
        Orvane::Test::writeTestImage(dir.file("noise.png"), Orvane::Test::TestImageFormat::PNG32, 160, 120,
                                     [&seed](int, int) {
                                         seed = seed * 1664525u + 1013904223u;
                                         return Orvane::Test::Rgba8(static_cast<uint8_t>(seed >> 24),
                                                                    static_cast<uint8_t>(seed >> 16),
                                                                    static_cast<uint8_t>(seed >> 8), 255);
                                     });
        ASSERT_TRUE(Orvane::Test::writeTestAudio(dir.file("tone.wav"), 1.0));
        Orvane::Test::writeFileText(
            dir.file("project.json"),
            R"({"options": {"width": 160, "height": 120, "fps": 20, "audio": true}, "composite": [],
                "base": {"dur_f": 20, "tracks": [
                  {"type": 0, "base": {"id": "picture", "t_sta": 0.0, "t_off": 0.0, "t_dur": 1.0,
                   "mat": [80, 60, 1, 1, 0, 1]},
                   "media": {"speed": 1.0, "pack": {"type": 4, "w": 160, "h": 120, "path": "noise.png"}}},
                  {"type": 3, "pack": "tone.wav", "id": "tone", "start": 0.0, "offset": 0.0, "dur": 1.0}],
                "groups": [{"id": "g", "tracks": ["picture", "tone"]}]}})");
        Orvane::Test::TestVideoParams clip;
        clip.width = 96;
        clip.height = 64;
        clip.fps = 20;
        clip.frames = 20;
        clip.withAudio = true;
        clip.textured = true;
        ASSERT_TRUE(Orvane::Test::writeTestVideo(dir.file("clip.mp4"), clip));
        ASSERT_TRUE(Orvane::Test::runFfmpeg({"-f", "lavfi", "-i",
                                             "nullsrc=s=64x64:r=10:d=1,geq=random(1)*255:random(2)*255:128",
                                             dir.file("anim.gif")}));
        ::mkdir(dir.file("out").c_str(), 0755);
        ::mkdir(dir.file("tmp").c_str(), 0755);
    }

    CommandRun run(const std::vector<std::string>& args, rlim_t limitBytes, const std::string& stdoutPath) {
        return runLimited(args, limitBytes, dir.path(), stdoutPath, dir.file("tmp"));
    }

    ScopedTempDir dir{"orvane-write-failures"};
};

TEST_F(PlayerWriteFailuresTest, AFileThatStopsGrowingFailsTheCommandAndKeepsTheEarlierOutput) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // The output, relative to the working folder.
        std::string output;
        // What the failure line names besides the reason: the output itself,
        // or the file of an earlier step (the temporary file) it was written to.
        std::string names;
    };
    const std::vector<Case> cases = {
        {"render PNG", {"render", "project.json", "--frame", "3", "-o", "out/frame.png"}, "out/frame.png",
         "cannot write " + dir.file("out/frame.png") + ": "},
        {"render MP4", {"render", "project.json", "-o", "out/movie.mp4"}, "out/movie.mp4",
         "cannot write " + dir.file("out/movie.mp4") + ": "},
        {"render PNG sequence",
         {"render", "project.json", "--frames", "0-3", "-o", "out/frame%02d.png"},
         "out/frame00.png",
         "cannot write " + dir.file("out/frame00.png") + ": "},
        {"export", {"export", "project.json", "-o", "out/export.mp4"}, "out/export.mp4",
         "the export to out/export.mp4 failed: cannot write "},
        {"reverse", {"reverse", "clip.mp4", "-o", "out/reversed.mp4"}, "out/reversed.mp4",
         "cannot reverse clip.mp4: cannot write "},
        {"extract-audio", {"extract-audio", "clip.mp4", "-o", "out/sound.m4a"}, "out/sound.m4a",
         "cannot extract the sound of clip.mp4: cannot write "},
        {"compose", {"compose", "clip.mp4", "-o", "out/composed.mp4"}, "out/composed.mp4",
         "cannot write out/composed.mp4: "},
        {"gif2mp4", {"gif2mp4", "anim.gif", "-o", "out/converted.mp4"}, "out/converted.mp4",
         "cannot write out/converted.mp4: "},
    };
    const std::string reason = std::strerror(EFBIG);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = dir.file(c.output);
        Orvane::Test::writeFileText(output, "earlier");
        const CommandRun run = this->run(c.args, 4096, dir.file("stdout.txt"));
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_EQ(run.signal, 0);
        const std::string line = lastLine(run.err);
        EXPECT_EQ(line.rfind("orvane-player: ", 0), 0u) << run.err;
        EXPECT_NE(line.find(c.names), std::string::npos) << line;
        EXPECT_NE(line.find(reason), std::string::npos) << line;
        EXPECT_EQ(Orvane::Test::readFileBytes(output), "earlier");
        EXPECT_EQ(namesIn(dir.file("out")), std::vector<std::string>{c.output.substr(4)});
        EXPECT_TRUE(namesIn(dir.file("tmp")).empty()) << run.err;
        ::unlink(output.c_str());
    }
}

// Data that cannot reach standard output is a failed command.
TEST_F(PlayerWriteFailuresTest, DataThatCannotBeWrittenFailsTheCommand) {
    struct stat full {};
    if (::stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode)) {
        GTEST_SKIP() << "no /dev/full";
    }
    const CommandRun run = this->run({"info", "project.json"}, 0, "/dev/full");
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_EQ(lastLine(run.err),
              std::string("orvane-player: cannot write the standard output: ") + std::strerror(ENOSPC));
}

} // namespace
