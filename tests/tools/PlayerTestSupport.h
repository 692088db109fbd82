#pragma once

// Running a command-line program as a user runs it, and reading the PNG files
// it writes (with FreeImage, apart from the engine's image code).

#include <FreeImage.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "support/media/ScopedTempDir.h"

namespace Orvane {
namespace Test {
namespace Player {

struct CommandRun {
    int code = -1;
    std::string out;
    std::string err;
};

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

} // namespace Player
} // namespace Test
} // namespace Orvane
