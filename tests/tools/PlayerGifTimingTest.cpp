// Every reader of GIFs times their frames alike, as orvane-player meets
// them: a template's GIF layer, a project's GIF track, "gif2mp4" and
// "compose" each show a frame from the moment it starts, and show a frame of
// delay 0 for 0.1 s. Layers showed a frame starting exactly on an output
// frame one frame late (red, red, green, blue for four frames of 4 cs at
// 25 fps), and the two converters refused a GIF of delays 0 only or dropped
// its frames of delay 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestGif.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

constexpr int kSide = 32;
constexpr int kFps = 25;
constexpr int kFrameMs = 1000 / kFps;

// Red, green, blue, white, each over the whole screen, with those delays.
std::string writeGif(const std::string& path, const std::vector<int>& delaysCs) {
    Orvane::Test::TestGifParams gif;
    gif.width = kSide;
    gif.height = kSide;
    gif.globalColors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (size_t i = 0; i < delaysCs.size(); ++i) {
        Orvane::Test::TestGifFrame frame;
        frame.fill = static_cast<int>(i % 4);
        frame.delayCs = delaysCs[i];
        gif.frames.push_back(frame);
    }
    EXPECT_TRUE(Orvane::Test::writeTestGif(path, gif));
    return path;
}

// The time each frame is shown: its delay, 0.1 s for a delay of 0.
std::vector<int> shownMs(const std::vector<int>& delaysCs) {
    std::vector<int> ms;
    for (const int cs : delaysCs) {
        ms.push_back(cs > 0 ? cs * 10 : 100);
    }
    return ms;
}

// What each output frame of kFps shows over the GIF's length: the last GIF
// frame starting at or before its time.
std::string expectedColours(const std::vector<int>& delaysCs) {
    const std::vector<int> ms = shownMs(delaysCs);
    int total = 0;
    for (const int m : ms) {
        total += m;
    }
    std::string colours;
    for (int t = 0; t < total; t += kFrameMs) {
        int start = 0;
        size_t shown = 0;
        for (size_t i = 0; i < ms.size() && start <= t; start += ms[i], ++i) {
            shown = i;
        }
        colours += "RGBW"[shown % 4];
    }
    return colours;
}

char colourOf(const std::string& rgb) {
    const size_t at = (static_cast<size_t>(kSide / 2) * kSide + kSide / 2) * 3;
    const bool r = static_cast<uint8_t>(rgb[at]) > 128;
    const bool g = static_cast<uint8_t>(rgb[at + 1]) > 128;
    const bool b = static_cast<uint8_t>(rgb[at + 2]) > 128;
    return r && g && b ? 'W' : r && !g && !b ? 'R' : g && !r && !b ? 'G' : b && !r && !g ? 'B' : '?';
}

// What a movie shows at each output frame time of kFps up to `count`: the
// last of its pictures whose time is not after it (every picture decoded,
// none dropped or repeated, each with its own time).
std::string coloursAtOutputTimes(const ScopedTempDir& dir, const std::string& movie, size_t count) {
    std::string times;
    Orvane::Test::runProgram(
        "ffprobe",
        {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time", "-of", "csv=p=0", movie},
        &times);
    // One line a picture; blank lines (side data) between.
    std::vector<double> seconds;
    for (size_t at = 0; at < times.size();) {
        const size_t end = std::min(times.find('\n', at), times.size());
        const std::string line = times.substr(at, end - at);
        char* parsed = nullptr;
        const double value = std::strtod(line.c_str(), &parsed);
        if (parsed != line.c_str()) {
            seconds.push_back(value);
        }
        at = end + 1;
    }
    const std::string raw = dir.file("frames.rgb");
    std::string ignored;
    Orvane::Test::runProgram("ffmpeg",
                             {"-v", "error", "-y", "-i", movie, "-fps_mode", "passthrough", "-f", "rawvideo",
                              "-pix_fmt", "rgb24", raw},
                             &ignored);
    const std::string bytes = Orvane::Test::readFileBytes(raw);
    const size_t size = static_cast<size_t>(kSide) * kSide * 3;
    if (seconds.empty() || bytes.size() != seconds.size() * size) {
        return "pictures " + std::to_string(bytes.size() / size) + ", times " +
               std::to_string(seconds.size());
    }
    std::string colours;
    for (size_t k = 0; k < count; ++k) {
        const double t = static_cast<double>(k) / kFps + 0.0005;
        size_t shown = 0;
        for (size_t i = 0; i < seconds.size() && seconds[i] <= t; ++i) {
            shown = i;
        }
        colours += colourOf(bytes.substr(shown * size, size));
    }
    return colours;
}

std::string gifTemplate(const ScopedTempDir& dir, const std::vector<int>& delaysCs, int frames) {
    const std::string folder = dir.file("template");
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/assets").c_str(), 0755);
    writeGif(folder + "/assets/g.gif", delaysCs);
    const std::string side = std::to_string(kSide);
    const std::string length = std::to_string(frames);
    Orvane::Test::writeFileText(
        folder + "/config.json",
        R"({"type":1,"version":"2.0.0","fps":)" + std::to_string(kFps) +
            R"(,"main":"main","comps":[{"name":"main","size":[)" + side + "," + side + R"(],"duration":)" +
            length + R"(,"bg":"#FF000000","layers":[{"type":1,"uuid":"g","source":"g","range":[0,0,)" +
            length + R"(],"transform":{"a":[0,0],"p":[0,0]}}]}],)" +
            R"("assets":[{"key":"g","type":1,"name":"g.gif","size":[)" + side + "," + side + "]}]}");
    return folder;
}

std::string gifProject(const ScopedTempDir& dir, const std::vector<int>& delaysCs, int frames) {
    const std::string gif = writeGif(dir.file("track.gif"), delaysCs);
    const std::string side = std::to_string(kSide);
    const std::string half = std::to_string(kSide / 2);
    const std::string path = dir.file("project.json");
    Orvane::Test::writeFileText(
        path, R"({"options":{"width":)" + side + R"(,"height":)" + side + R"(,"fps":)" +
                  std::to_string(kFps) + R"(},"composite":[],"base":{"dur_f":)" + std::to_string(frames) +
                  R"(,"tracks":[{"type":0,"base":{"id":"g","t_sta":0.0,"t_off":0.0,"t_dur":)" +
                  std::to_string(static_cast<double>(frames) / kFps) + R"(,"mat":[)" + half + "," + half +
                  R"(,1,1,0,1]},"media":{"speed":1.0,"pack":{"type":4,"w":)" + side + R"(,"h":)" + side +
                  R"(,"path":")" + gif + R"("}}}],"groups":[{"id":"gr","tracks":["g"]}]}})");
    return path;
}

} // namespace

TEST(PlayerGifTimingTest, EveryReaderShowsAFrameFromItsStart) {
    const struct {
        const char* name;
        std::vector<int> delaysCs;
    } cases[] = {
        {"4 cs", {4, 4, 4, 4}},
        {"50 cs", {50, 50, 50, 50}},
        {"delays of 0", {0, 0, 0, 0}},
        {"delays 0, 0, 0, 50", {0, 0, 0, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = expectedColours(c.delaysCs);
        const int frames = static_cast<int>(expected.size());
        ScopedTempDir dir("orvane-gif-timing");
        const struct {
            const char* reader;
            std::vector<std::string> args;
        } readers[] = {
            {"template", {"render", gifTemplate(dir, c.delaysCs, frames), "-o", dir.file("template.mp4")}},
            {"project", {"render", gifProject(dir, c.delaysCs, frames), "-o", dir.file("project.mp4")}},
            {"gif2mp4", {"gif2mp4", writeGif(dir.file("in.gif"), c.delaysCs), "-o", dir.file("gif2mp4.mp4")}},
            {"compose", {"compose", dir.file("in.gif"), "-o", dir.file("compose.mp4")}},
        };
        for (const auto& r : readers) {
            SCOPED_TRACE(r.reader);
            const CommandRun run = runPlayerWithin(120, r.args, dir);
            ASSERT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(coloursAtOutputTimes(dir, r.args.back(), expected.size()), expected);
        }
    }
}
