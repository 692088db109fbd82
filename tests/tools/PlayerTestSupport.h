#pragma once

// Running a command-line program as a user runs it, and reading the PNG files
// it writes (with FreeImage, apart from the engine's image code).

#include <FreeImage.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestImage.h"

namespace Orvane {
namespace Test {
namespace Player {

// Polls every 2 ms until `done` or 60 s (only a bound for a hang); false
// then.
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

struct CommandRun {
    // The exit status; -1 when a signal ended the program (see signal).
    int code = -1;
    // The signal that ended it, or 0 (set by finishPlayer).
    int signal = 0;
    std::string out;
    std::string err;
};

// A template folder `name` in `dir` holding config.json with `json`.
inline std::string templateFolder(const ScopedTempDir& dir, const std::string& name, const std::string& json) {
    const std::string path = dir.file(name);
    ::mkdir(path.c_str(), 0755);
    writeFileText(path + "/config.json", json);
    return path;
}

inline std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Runs a command line (words quoted here) with its two outputs caught apart,
// in folder `cwd` when one is given.
inline CommandRun runCommand(const std::string& program, const std::vector<std::string>& args,
                             const ScopedTempDir& dir, const std::string& cwd = "") {
    std::string line = (cwd.empty() ? "" : "cd " + quoted(cwd) + " && ") + quoted(program);
    for (const std::string& arg : args) {
        line += " " + quoted(arg);
    }
    const std::string out = dir.file("stdout.txt");
    const std::string err = dir.file("stderr.txt");
    line += " >" + quoted(out) + " 2>" + quoted(err);
    const int status = std::system(line.c_str());
    CommandRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Orvane::Test::readFileBytes(out);
    run.err = Orvane::Test::readFileBytes(err);
    return run;
}

// Runs the player with `args`, ended by timeout(1) after `seconds` (exit
// 124 then), so that a hang fails the test instead of stalling the run.
inline CommandRun runPlayerWithin(int seconds, const std::vector<std::string>& args, const ScopedTempDir& dir) {
    std::vector<std::string> line = {std::to_string(seconds), ORVANE_PLAYER_PATH};
    line.insert(line.end(), args.begin(), args.end());
    return runCommand("timeout", line, dir);
}

// Runs the player with `args` in place of the calling (child) process.
[[noreturn]] inline void execPlayer(const std::vector<std::string>& args) {
    std::vector<char*> argv = {const_cast<char*>(ORVANE_PLAYER_PATH)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(ORVANE_PLAYER_PATH, argv.data());
    _exit(127);
}

// The player as a child process, so that a test can signal it while it runs;
// its standard output and error go to the files "out" and "err" of `io`.
inline pid_t startPlayer(const std::string& command, const std::vector<std::string>& args,
                         const ScopedTempDir& io) {
    const std::string out = io.file("out");
    const std::string err = io.file("err");
    const pid_t pid = fork();
    if (pid == 0) {
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(ORVANE_PLAYER_PATH));
        argv.push_back(const_cast<char*>(command.c_str()));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(ORVANE_PLAYER_PATH, argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for a player started by startPlayer: its exit code and standard
// error. Commands that write files say nothing on standard output.
inline CommandRun finishPlayer(pid_t pid, const ScopedTempDir& io) {
    int status = 0;
    waitpid(pid, &status, 0);
    CommandRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.out = Orvane::Test::readFileBytes(io.file("out"));
    run.err = Orvane::Test::readFileBytes(io.file("err"));
    EXPECT_TRUE(run.out.empty()) << "no data on standard output";
    return run;
}

// How a player signalled once ended: cancelled at its next look at the
// signal (exit 130, "cancelled"), or, when a step kept it from looking for
// a second (a slow GL context or decoder, a loaded machine), ended by the
// signal itself. The caller checks that its files are as they were.
inline void expectCancelled(const CommandRun& run, int signal) {
    if (run.signal == 0) {
        EXPECT_EQ(run.code, 130) << run.err;
        EXPECT_NE(run.err.find("orvane-player: cancelled\n"), std::string::npos) << run.err;
    } else {
        EXPECT_EQ(run.signal, signal) << run.err;
    }
}

// Options written as one text, split at each space (as a table of cases
// writes a command's options).
inline std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> split;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find(' ', start), text.size());
        split.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return split;
}

// The "missing" array of an "info" answer.
inline std::vector<std::string> missingOf(const std::string& answer) {
    rapidjson::Document document;
    document.Parse(answer.c_str());
    std::vector<std::string> missing;
    if (document.IsObject() && document.HasMember("missing") && document["missing"].IsArray()) {
        for (const auto& path : document["missing"].GetArray()) {
            missing.emplace_back(path.IsString() ? path.GetString() : "");
        }
    }
    return missing;
}

// One line, the player's own, naming each of `names`.
inline void expectOneLineNaming(const CommandRun& run, const std::vector<std::string>& names) {
    EXPECT_EQ(run.err.rfind("orvane-player: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    for (const std::string& name : names) {
        EXPECT_NE(run.err.find(name), std::string::npos) << name << " in " << run.err;
    }
}

// Memory figures are asserted only in plain builds: a sanitizer's shadow and
// quarantine follow the allocations, not what the player keeps.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif

constexpr long long kMiB = 1024 * 1024;

struct PeakRun {
    int code = -1;
    long long peakBytes = 0;
    std::string err;
};

// The player run as a child, ended by SIGALRM after `seconds`; its exit code
// and its peak resident size (wait4).
inline PeakRun runForPeak(const std::vector<std::string>& args, const ScopedTempDir& io, unsigned seconds = 120) {
    const std::string err = io.file("peak-err");
    const pid_t pid = fork();
    if (pid == 0) {
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nullFd = ::open("/dev/null", O_WRONLY);
        dup2(nullFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(ORVANE_PLAYER_PATH)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        alarm(seconds);
        execv(ORVANE_PLAYER_PATH, argv.data());
        _exit(127);
    }
    PeakRun run;
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakBytes = static_cast<long long>(usage.ru_maxrss) * 1024;
    }
    run.err = Orvane::Test::readFileBytes(err);
    return run;
}

// Columns of a square grid holding `count` tiles.
inline int gridColumns(int count) {
    int columns = 1;
    while (columns * columns < count) {
        ++columns;
    }
    return columns;
}

// The names in a folder, hidden ones included, sorted.
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* entries = opendir(folder.c_str())) {
        while (dirent* entry = readdir(entries)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(entries);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Pixel (x, y) of a PNG file, origin top-left, as R, G, B, A.
struct Png {
    explicit Png(const std::string& path) {
        dib = FreeImage_Load(FIF_PNG, path.c_str(), PNG_DEFAULT);
        if (dib != nullptr) {
            width = static_cast<int>(FreeImage_GetWidth(dib));
            height = static_cast<int>(FreeImage_GetHeight(dib));
        }
    }
    ~Png() {
        if (dib != nullptr) FreeImage_Unload(dib);
    }
    std::vector<int> at(int x, int y) const {
        RGBQUAD q{};
        FreeImage_GetPixelColor(dib, static_cast<unsigned>(x), static_cast<unsigned>(height - 1 - y), &q);
        return {q.rgbRed, q.rgbGreen, q.rgbBlue, FreeImage_GetBPP(dib) == 32 ? q.rgbReserved : 255};
    }
    FIBITMAP* dib = nullptr;
    int width = 0;
    int height = 0;
};

inline bool near(const std::vector<int>& a, const std::vector<int>& b, int tolerance) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    }
    return true;
}

// A project document of w x h at 30 fps, one second long: a white picture
// track under a looping sticker track of the template in `stickerFolder`
// (relative to `dir`). Its path.
inline std::string stickerProject(const ScopedTempDir& dir, const std::string& stickerFolder, int w, int h) {
    writeTestImage(dir.file("white.png"), TestImageFormat::PNG32, w, h, [](int, int) { return Rgba8(255, 255, 255, 255); });
    const std::string size = R"("w":)" + std::to_string(w) + R"(,"h":)" + std::to_string(h);
    const std::string mat = R"("mat":[)" + std::to_string(w / 2) + "," + std::to_string(h / 2) + ",1,1,0,1]";
    const std::string document = dir.file("project.json");
    writeFileText(document, R"({"options":{"width":)" + std::to_string(w) + R"(,"height":)" + std::to_string(h) +
                                R"(,"fps":30},"composite":[],
        "base":{"dur_f":30,"tracks":[
        {"type":0,"base":{"id":"t","t_sta":0.0,"t_off":0.0,"t_dur":1.0,)" + mat + R"(},
          "media":{"speed":1.0,"pack":{"type":4,)" + size + R"(,"path":"white.png"}}},
        {"type":1,"base":{"id":"s","t_sta":0.0,"t_off":0.0,"t_dur":1.0,"loop":true,)" + mat + R"(},
          "sticker":{"pack":{"type":5,)" + size + R"(,"path":")" + stickerFolder + R"(","ext":{}}}}],
        "groups":[{"id":"g","tracks":["t"]},{"id":"g2","tracks":["s"]}]}})");
    return document;
}

// ffprobe's answer for `entries` (e.g. "stream=codec_name") of the streams
// `streams` selects ("v:0"; empty for all), one line a stream, bare values.
inline std::string probe(const std::string& path, const std::string& streams, const std::string& entries) {
    std::vector<std::string> args = {"-v", "error"};
    if (!streams.empty()) {
        args.insert(args.end(), {"-select_streams", streams});
    }
    args.insert(args.end(), {"-show_entries", entries, "-of", "csv=p=0", path});
    std::string text;
    runProgram("ffprobe", args, &text);
    return text;
}

} // namespace Player
} // namespace Test
} // namespace Orvane
