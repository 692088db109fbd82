// How orvane-player's writing jobs end at the edges: a signal other than
// SIGINT and SIGTERM (a hang-up, a closed pipe, a processor-time limit, an
// abort) ends the job by that signal with its part file and temporary folder
// removed; an output path near the longest the system takes is written;
// memory that cannot be had ends every job with the out-of-memory line,
// never blaming a good file; a picture past the largest texture side is
// told as such.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestGif.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

extern char** environ;

namespace {

using Orvane::Test::ScopedTempDir;
using Orvane::Test::Player::CommandRun;
using Orvane::Test::Player::namesIn;

// A 32 x 32 template at 25 fps, `frames` long, showing its 16 x 16 picture.
std::string endingsTemplate(long long frames) {
    const std::string length = std::to_string(frames);
    return R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[32,32],"duration":)" + length +
           R"(,"bg":"#FF336699","layers":[{"type":1,"uuid":"l","source":"pic","range":[0,)" + length +
           R"(],"transform":{"a":[0,0],"p":[0,0]}}]}],
           "assets":[{"key":"pic","type":1,"name":"pic.png","size":[16,16]}]})";
}

// A W x H project at 25 fps showing `picture` for `seconds`, with `sound`
// playing when given.
std::string endingsProject(int width, int height, double seconds, const std::string& picture,
                           int pictureWidth, int pictureHeight, const std::string& sound = "") {
    const std::string length = std::to_string(seconds);
    const std::string audio = sound.empty()
                                  ? ""
                                  : R"(,{"type":3,"base":{"id":"s","t_sta":0.0,"t_off":0.0,"t_dur":)" +
                                        length + R"(},"pack":")" + sound + R"("})";
    return R"({"options":{"width":)" + std::to_string(width) + R"(,"height":)" + std::to_string(height) +
           R"(,"fps":25},"composite":[],"base":{"dur_f":)" +
           std::to_string(static_cast<long long>(seconds * 25)) +
           R"(,"tracks":[{"type":0,"base":{"id":"p","t_sta":0.0,"t_off":0.0,"t_dur":)" + length +
           R"(,"mat":[)" + std::to_string(width / 2.0) + "," + std::to_string(height / 2.0) +
           R"(,1,1,0,1]},"media":{"speed":1.0,"pack":{"type":4,"w":)" + std::to_string(pictureWidth) +
           R"(,"h":)" + std::to_string(pictureHeight) + R"(,"path":")" + picture + R"("}}})" + audio +
           R"(],"groups":[{"id":"g","tracks":["p"]}]}})";
}

// One job of each writing command; "OUT" in its arguments stands for the
// output folder.
struct EndingJob {
    const char* name;
    std::vector<std::string> args;
};

std::vector<std::string> withOutput(const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> line;
    for (const std::string& arg : args) {
        line.push_back(arg.rfind("OUT", 0) == 0 ? out + arg.substr(3) : arg);
    }
    return line;
}

// The environment with TMPDIR set to `tmp`, made before a fork (the child
// of a process with other threads must not call setenv).
std::vector<std::string> environmentWith(const std::string& tmp) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "TMPDIR=", 7) != 0) {
            variables.emplace_back(*entry);
        }
    }
    variables.push_back("TMPDIR=" + tmp);
    return variables;
}

// Starts the player with `args`, TMPDIR `tmp`, its standard output to
// /dev/null and its standard error to `errFd`.
pid_t spawnPlayer(const std::vector<std::string>& args, const std::string& tmp, int errFd) {
    const std::vector<std::string> variables = environmentWith(tmp);
    std::vector<char*> envp;
    for (const std::string& variable : variables) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(ORVANE_PLAYER_PATH)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const int nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(nullFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        // As a shell starts a job: signals at their default (one started
        // ignored stays ignored in the player).
        for (int signo = 1; signo < NSIG; ++signo) {
            std::signal(signo, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(ORVANE_PLAYER_PATH, argv.data(), envp.data());
        _exit(127);
    }
    ::close(nullFd);
    return pid;
}

// Whether a hidden part file lies in `folder`.
bool holdsPartFile(const std::string& folder) {
    for (const std::string& name : namesIn(folder)) {
        if (name[0] == '.') {
            return true;
        }
    }
    return false;
}

// How one signalled job ended.
struct SignalledEnd {
    // The job had its part file when signalled.
    bool caught = false;
    int status = 0;
    std::vector<std::string> left;
    std::vector<std::string> leftInTemp;
    std::string err;
};

// Runs `job` in folders of its own and sends `signo` once its part file is
// beside the output. With `closePipe`, standard error is a pipe nobody
// reads, whose reading end is closed then instead: the job's next line
// meets the closed pipe (SIGPIPE).
SignalledEnd signalMidJob(const EndingJob& job, int signo, bool closePipe = false) {
    ScopedTempDir own{"orvane-ending"};
    const std::string out = own.file("out");
    const std::string tmp = own.file("tmp");
    ::mkdir(out.c_str(), 0755);
    ::mkdir(tmp.c_str(), 0755);
    int ends[2] = {-1, -1};
    int errFd = -1;
    if (closePipe) {
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return {};
        }
        errFd = ends[1];
    } else {
        errFd = ::open(own.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    const pid_t pid = spawnPlayer(withOutput(job.args, out), tmp, errFd);
    ::close(errFd);
    SignalledEnd end;
    int status = 0;
    bool reaped = false;
    end.caught = waitFor([&] {
                     reaped = reaped || ::waitpid(pid, &status, WNOHANG) == pid;
                     return reaped || holdsPartFile(out);
                 }) &&
                 !reaped;
    if (closePipe) {
        ::close(ends[0]);
    } else if (!reaped) {
        ::kill(pid, signo);
    }
    if (!reaped && !waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    end.status = status;
    end.left = namesIn(out);
    end.leftInTemp = namesIn(tmp);
    end.err = closePipe ? "" : Orvane::Test::readFileBytes(own.file("err"));
    return end;
}

class PlayerEndingsTest : public ::testing::Test {
protected:
    PlayerEndingsTest() {
        picture = dir.file("pic.png");
        Orvane::Test::writeTestImage(picture, Orvane::Test::TestImageFormat::PNG32, 16, 16,
                                     [](int, int) { return Orvane::Test::Rgba8(0, 255, 0, 255); });
        longTemplate = templateFolder("long", 100000);
        shortTemplate = templateFolder("short", 2);
        longProject = dir.file("long.json");
        Orvane::Test::writeFileText(longProject, endingsProject(16, 16, 4000.0, "pic.png", 16, 16));
        shortProject = dir.file("short.json");
        Orvane::Test::writeFileText(shortProject, endingsProject(16, 16, 0.2, "pic.png", 16, 16));
    }

    std::string templateFolder(const std::string& name, long long frames) {
        const std::string path = dir.file(name);
        ::mkdir(path.c_str(), 0755);
        ::mkdir((path + "/assets").c_str(), 0755);
        Orvane::Test::writeFileText(path + "/config.json", endingsTemplate(frames));
        Orvane::Test::writeFileText(path + "/assets/pic.png", Orvane::Test::readFileBytes(picture));
        return path;
    }

    // A clip of `frames` frames at 25 fps, with sound.
    std::string clip(const std::string& name, int width, int height, int frames) {
        Orvane::Test::TestVideoParams params;
        params.width = width;
        params.height = height;
        params.fps = 25;
        params.frames = frames;
        params.withAudio = true;
        params.textured = true;
        const std::string path = dir.file(name);
        EXPECT_TRUE(Orvane::Test::writeTestVideo(path, params));
        return path;
    }

    // A GIF of `frames` frames of 64 x 64.
    std::string gif(const std::string& name, int frames) {
        Orvane::Test::TestGifParams params;
        params.width = 64;
        params.height = 64;
        params.globalColors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
        for (int i = 0; i < frames; ++i) {
            Orvane::Test::TestGifFrame frame;
            frame.fill = i % 4;
            frame.delayCs = 4;
            params.frames.push_back(frame);
        }
        const std::string path = dir.file(name);
        EXPECT_TRUE(Orvane::Test::writeTestGif(path, params));
        return path;
    }

    ScopedTempDir dir{"orvane-player-endings"};
    std::string picture;
    std::string longTemplate;
    std::string shortTemplate;
    std::string longProject;
    std::string shortProject;
};

// Only SIGINT and SIGTERM (and crashes) were caught: a hang-up, a closed
// pipe, SIGXCPU, SIGQUIT, SIGABRT, SIGUSR1/2 or SIGALRM ended every writing
// command with its hidden part file beside the output and its temporary
// folder in TMPDIR. Every signal whose default action ends the program now
// ends the job by that signal (as its exit status says), both removed.
TEST_F(PlayerEndingsTest, EverySignalThatEndsAJobLeavesNothing) {
    const std::string video = clip("long.mp4", 160, 120, 250);
    const std::string sound = dir.file("long.wav");
    ASSERT_TRUE(Orvane::Test::writeIndexWav(sound, 8000LL * 240, 1, 8000));
    const std::string animation = gif("long.gif", 2000);
    const std::vector<EndingJob> jobs = {
        {"render MP4", {"render", longTemplate, "--preset", "ultrafast", "-o", "OUT/out.mp4"}},
        {"render PNG", {"render", longTemplate, "--frames", "0-99999", "-o", "OUT/seq%05d.png"}},
        {"export", {"export", longProject, "-o", "OUT/out.mp4"}},
        {"compose", {"compose", video, "-o", "OUT/out.mp4", "--quality", "highest"}},
        {"reverse", {"reverse", video, "-o", "OUT/out.mp4"}},
        {"gif2mp4", {"gif2mp4", animation, "-o", "OUT/out.mp4"}},
        {"extract-audio", {"extract-audio", sound, "-o", "OUT/out.m4a"}},
    };
    // One handler serves every signal; what differs between the commands
    // is what they leave (compose and reverse a part file of their part
    // file, the PNG sequence one a frame). So each command meets a hang-up,
    // an abort and a closed pipe, and the other signals go round the
    // commands.
    std::vector<int> others = {SIGQUIT, SIGTRAP,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                               SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGRTMIN};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A sanitizer takes the crash signals for its own reports.
    others.insert(others.end(), {SIGILL, SIGFPE, SIGSEGV, SIGBUS});
#endif
    struct Case {
        const EndingJob* job;
        int signal;
        // SIGPIPE from standard error's reader going away, not kill(2).
        bool closedPipe;
    };
    std::vector<Case> cases;
    for (const EndingJob& job : jobs) {
        cases.push_back({&job, SIGHUP, false});
        cases.push_back({&job, SIGABRT, false});
        cases.push_back({&job, SIGPIPE, true});
    }
    for (size_t i = 0; i < others.size(); ++i) {
        cases.push_back({&jobs[i % jobs.size()], others[i], false});
    }
    // Four jobs at a time.
    std::vector<SignalledEnd> ends(cases.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> runners;
    for (int i = 0; i < 4; ++i) {
        runners.emplace_back([&] {
            for (size_t at = next++; at < cases.size(); at = next++) {
                ends[at] = signalMidJob(*cases[at].job, cases[at].signal, cases[at].closedPipe);
            }
        });
    }
    for (std::thread& runner : runners) {
        runner.join();
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const SignalledEnd& end = ends[i];
        SCOPED_TRACE(std::string(c.job->name) + ", " + strsignal(c.signal) +
                     (c.closedPipe ? " (closed pipe)" : ""));
        EXPECT_TRUE(end.caught) << end.err;
        EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == c.signal)
            << end.status << " " << end.err;
        EXPECT_EQ(end.left, std::vector<std::string>()) << end.err;
        EXPECT_EQ(end.leftInTemp, std::vector<std::string>()) << end.err;
    }
}

// A path of `length` bytes for a file named `name`...`extension` under
// `base`, through folders of 200-byte names made here.
std::string pathOfLength(const std::string& base, size_t length, const std::string& extension) {
    std::string folder = base;
    ::mkdir(folder.c_str(), 0755);
    // Until the rest ("/" and the name) fits one name of at most 255 bytes.
    while (length - folder.size() > 1 + 255) {
        folder += "/" + std::string(std::min<size_t>(200, length - folder.size() - 16), 'd');
        ::mkdir(folder.c_str(), 0755);
    }
    return folder + "/" + std::string(length - folder.size() - 1 - extension.size(), 'n') + extension;
}

// A path of 4,063 to 4,095 bytes, which the system creates, was refused
// "File name too long" by every writer: the hidden part file's path beside
// it is longer (compose's, a part file of that part file, already from
// 4,031 bytes). Every writer now writes it, leaving nothing else.
TEST_F(PlayerEndingsTest, AnOutputPathNearTheLongestIsWritten) {
    const std::string video = clip("short.mp4", 32, 24, 5);
    const std::string animation = gif("short.gif", 3);
    const std::vector<EndingJob> jobs = {
        {"render MP4", {"render", shortTemplate, "-o", ".mp4"}},
        {"render PNG", {"render", shortTemplate, "--frame", "1", "-o", ".png"}},
        {"export", {"export", shortProject, "-o", ".mp4"}},
        {"compose", {"compose", video, "-o", ".mp4"}},
        {"reverse", {"reverse", video, "-o", ".mp4"}},
        {"gif2mp4", {"gif2mp4", animation, "-o", ".mp4"}},
        {"extract-audio", {"extract-audio", video, "-o", ".m4a"}},
    };
    for (const EndingJob& job : jobs) {
        SCOPED_TRACE(job.name);
        ScopedTempDir own{"orvane-long-path"};
        const std::string tmp = own.file("tmp");
        ::mkdir(tmp.c_str(), 0755);
        std::vector<std::string> args = job.args;
        const std::string output = pathOfLength(own.file("out"), 4090, args.back());
        ASSERT_EQ(output.size(), 4090u);
        args.back() = output;
        std::vector<std::string> line = {"TMPDIR=" + tmp, "timeout", "60", ORVANE_PLAYER_PATH};
        line.insert(line.end(), args.begin(), args.end());
        const CommandRun run = Orvane::Test::Player::runCommand("env", line, own);
        EXPECT_EQ(run.code, 0) << run.err;
        const std::string folder = output.substr(0, output.rfind('/'));
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{output.substr(folder.size() + 1)}) << run.err;
        struct stat info {};
        EXPECT_TRUE(::stat(output.c_str(), &info) == 0 && info.st_size > 0) << run.err;
        EXPECT_EQ(namesIn(tmp), std::vector<std::string>()) << run.err;
    }
}

// Runs the player with `args` from folder `cwd`, its address space bounded
// to `megabytes` MB and TMPDIR `tmp`, ended by SIGKILL after 60 s (a hang).
CommandRun runBounded(int megabytes, const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& tmp, const ScopedTempDir& io) {
    std::vector<std::string> line = {"TMPDIR=" + tmp,
                                     "timeout",
                                     "-s",
                                     "KILL",
                                     "60",
                                     "prlimit",
                                     "--as=" + std::to_string(megabytes * 1000000LL),
                                     ORVANE_PLAYER_PATH};
    line.insert(line.end(), args.begin(), args.end());
    CommandRun run = Orvane::Test::Player::runCommand("env", line, io, cwd);
    return run;
}

// An export of a clip, a photo and music, `info` of the same project, and
// compose and reverse of a clip with sound, under a handful of
// address-space bounds, from the decoders' and encoders' threads to a bound
// every job fits in. The export aborted at 1,000 MB (exit 134: glibc could
// not load the unwinder for an exception through its pthread_once) and
// could hang at 500 MB (the software GL driver waiting for a rasterizer
// thread it could not start), leaving its part file and temporary folder;
// `info` called the clip missing at 500 MB; compose said "Export video
// error" and reverse "cannot reverse <input>" for a thread they could not
// start. Every bound now ends with the output and exit 0, or exit 1 and an
// out-of-memory or out-of-resources line, nothing left behind.
TEST_F(PlayerEndingsTest, EveryAddressSpaceBoundEndsCleanly) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "no address-space bound under a sanitizer";
#endif
    clip("clip.mp4", 160, 90, 75);
    ASSERT_TRUE(Orvane::Test::writeIndexWav(dir.file("music.wav"), 44100 * 3, 2, 44100));
    const std::string project = dir.file("edit.json");
    Orvane::Test::writeFileText(
        project,
        R"({"options":{"width":160,"height":90,"fps":30,"audio":true},"composite":[],"base":{"dur_f":90,"tracks":[
            {"type":0,"base":{"id":"c","t_sta":0.0,"t_off":0.0,"t_dur":3.0,"mat":[80,45,1,1,0,1]},
             "media":{"speed":1.0,"pack":{"type":4,"w":160,"h":90,"path":"clip.mp4"}}},
            {"type":0,"base":{"id":"p","t_sta":1.0,"t_off":0.0,"t_dur":2.0,"mat":[80,45,1,1,0,1]},
             "media":{"speed":1.0,"pack":{"type":4,"w":16,"h":16,"path":"pic.png"}}},
            {"type":3,"pack":"music.wav","id":"m","enable":true,"start":0.0,"offset":0.0,"dur":3.0,"vol":0.8}],
            "groups":[{"id":"g","tracks":["c","p"]},{"id":"s","tracks":["m"]}]}})");
    const std::string video = clip("sound.mp4", 320, 180, 75);
    const std::vector<int> bounds = {300, 500, 1000, 1500, 4000};
    const std::vector<std::vector<std::string>> jobs = {{"export", project, "-o", "OUT/out.mp4"},
                                                        {"info", project},
                                                        {"compose", video, "-o", "OUT/out.mp4"},
                                                        {"reverse", video, "-o", "OUT/out.mp4"}};
    struct Bounded {
        int bound;
        const std::vector<std::string>* job;
        std::string out;
        std::string tmp;
        CommandRun run;
    };
    std::vector<Bounded> runs;
    for (const int bound : bounds) {
        for (const auto& job : jobs) {
            runs.push_back({bound, &job, "", "", {}});
        }
    }
    std::vector<std::unique_ptr<ScopedTempDir>> folders;
    for (Bounded& bounded : runs) {
        folders.push_back(std::make_unique<ScopedTempDir>("orvane-bounded"));
        bounded.out = folders.back()->file("out");
        bounded.tmp = folders.back()->file("tmp");
        ::mkdir(bounded.out.c_str(), 0755);
        ::mkdir(bounded.tmp.c_str(), 0755);
    }
    // Three at a time.
    std::atomic<size_t> next{0};
    std::vector<std::thread> runners;
    for (int i = 0; i < 3; ++i) {
        runners.emplace_back([&] {
            for (size_t at = next++; at < runs.size(); at = next++) {
                Bounded& bounded = runs[at];
                bounded.run = runBounded(bounded.bound, withOutput(*bounded.job, bounded.out), dir.path(),
                                         bounded.tmp, *folders[at]);
            }
        });
    }
    for (std::thread& runner : runners) {
        runner.join();
    }
    for (const Bounded& bounded : runs) {
        const CommandRun& run = bounded.run;
        SCOPED_TRACE((*bounded.job)[0] + " under " + std::to_string(bounded.bound) + " MB");
        ASSERT_TRUE(run.code == 0 || run.code == 1) << run.code << ": " << run.err;
        const bool exported = (*bounded.job)[0] != "info";
        if (run.code == 1) {
            std::string text = run.err;
            while (!text.empty() && text.back() == '\n') {
                text.pop_back();
            }
            // The line is written from the start of a progress line.
            const std::string last = text.substr(text.find_last_of("\n\r") + 1);
            // Short of the GL display itself, the job cannot draw at all.
            if (last.find("OpenGL ES context") == std::string::npos) {
                EXPECT_TRUE(last.rfind("orvane-player: out of memory: ", 0) == 0 ||
                            last.rfind("orvane-player: out of resources: ", 0) == 0)
                    << run.err;
                EXPECT_NE(last.find("; nothing was written"), std::string::npos) << run.err;
            }
            EXPECT_TRUE(run.out.empty()) << run.out;
        } else if (!exported) {
            EXPECT_NE(run.out.find("\"valid\": true"), std::string::npos) << run.out;
        }
        EXPECT_EQ(Orvane::Test::Player::missingOf(run.out), std::vector<std::string>()) << run.out;
        EXPECT_EQ(run.err.find("cannot be decoded"), std::string::npos) << run.err;
        EXPECT_EQ(namesIn(bounded.out), run.code == 0 && exported ? std::vector<std::string>{"out.mp4"}
                                                                  : std::vector<std::string>())
            << run.err;
        EXPECT_EQ(namesIn(bounded.tmp), std::vector<std::string>()) << run.err;
    }
    // The largest bound is one every job fits in.
    for (size_t i = runs.size() - jobs.size(); i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].run.code, 0) << runs[i].run.err;
    }
}

// A picture with a side past the largest texture (16384 pixels in the
// software GL), a quarter of a megapixel, ended "no memory for a 1x65535
// picture texture". The line now names the limit.
TEST_F(PlayerEndingsTest, APicturePastTheLargestTextureSideIsToldSo) {
    const struct { int width, height; } cases[] = {{1, 65535}, {16385, 2}};
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        const std::string name = "tall" + size + ".png";
        ASSERT_TRUE(Orvane::Test::writeTestImage(
            dir.file(name), Orvane::Test::TestImageFormat::PNG32, c.width, c.height,
            [](int, int) { return Orvane::Test::Rgba8(0, 0, 255, 255); }));
        const std::string project = dir.file(size + ".json");
        Orvane::Test::writeFileText(project, endingsProject(16, 16, 0.2, name, c.width, c.height));
        const CommandRun run = Orvane::Test::Player::runCommand(
            "timeout",
            {"60", ORVANE_PLAYER_PATH, "render", project, "--frame", "0", "-o", dir.file("out.png")}, dir);
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find("orvane-player: the frame could not be drawn: a " + size +
                               " picture texture is past the largest texture side, 16384 pixels\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("no memory"), std::string::npos) << run.err;
        EXPECT_NE(::access(dir.file("out.png").c_str(), F_OK), 0);
    }
}

} // namespace
