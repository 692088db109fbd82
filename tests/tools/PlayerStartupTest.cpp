// What the player loads. A render or an export opens no sound device, window
// or camera: SDL2 and libavdevice, with the dozens of libraries behind them,
// are never loaded, neither at start nor later. Loading them was most of a
// short render's start-up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/Shell.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

namespace {

using Orvane::Test::runShell;
using Orvane::Test::ScopedTempDir;
using Orvane::Test::shellQuote;

// The device libraries named in the loader's lines.
const char* const kDeviceLibraries[] = {"libSDL2", "libavdevice"};

TEST(PlayerStartupTest, StartsWithoutDeviceLibraries) {
    // The loader's list of what the program needs, without running it.
    std::string loaded;
    ASSERT_EQ(runShell("LD_TRACE_LOADED_OBJECTS=1 " + shellQuote(ORVANE_PLAYER_PATH), &loaded), 0);
    // The list is the one asked for: FFmpeg's formats are in it.
    ASSERT_NE(loaded.find("libavformat"), std::string::npos) << loaded;
    for (const char* library : kDeviceLibraries) {
        EXPECT_EQ(loaded.find(library), std::string::npos) << library << " in\n" << loaded;
    }
}

TEST(PlayerStartupTest, RendersAndExportsLoadNoDeviceLibraries) {
    ScopedTempDir dir("player-startup");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(dir.file("clip.mp4"), 64, 48, 25, 5));
    const std::string folder = Orvane::Test::Player::templateFolder(dir, "template", R"({"type":1,"fps":25,
        "main":"main","comps":[{"name":"main","size":[64,48],"duration":5,"bg":"#FF000000","layers":[
        {"type":1,"uuid":"clip","source":"clip","range":[0,5],"transform":{"a":[0,0],"p":[0,0]}}]}],
        "assets":[{"key":"clip","type":1,"name":"clip.mp4","size":[64,48]}]})");
    ::mkdir((folder + "/assets").c_str(), 0755);
    ASSERT_TRUE(Orvane::Test::writeTestVideo(folder + "/assets/clip.mp4", 64, 48, 25, 5));
    const std::string project = dir.file("project.json");
    Orvane::Test::writeFileText(project, R"({"options": {"width": 64, "height": 48, "fps": 25}, "composite": [],
        "base": {"dur_f": 5, "tracks": [{"type": 0,
          "base": {"id": "clip", "t_sta": 0.0, "t_off": 0.0, "t_dur": 0.2, "mat": [32, 24, 1, 1, 0, 1]},
          "media": {"speed": 1.0, "pack": {"type": 4, "w": 64, "h": 48, "path": "clip.mp4"}}}],
        "groups": [{"id": "g", "tracks": ["clip"]}]}})");
    const std::vector<std::vector<std::string>> cases = {
        {"render", folder, "--frame", "0", "-o", dir.file("frame.png")},
        {"render", folder, "-o", dir.file("template.mp4")},
        {"render", project, "-o", dir.file("project.mp4")},
        {"export", project, "-o", dir.file("export.mp4")},
    };
    for (const auto& args : cases) {
        std::string line = "LD_DEBUG=files " + shellQuote(ORVANE_PLAYER_PATH);
        for (const std::string& arg : args) {
            line += " " + shellQuote(arg);
        }
        SCOPED_TRACE(line);
        // The loader's lines are on standard error, the player's data on
        // standard output.
        std::string lines;
        ASSERT_EQ(runShell(line + " 2>&1 >/dev/null", &lines), 0) << lines;
        // Every library, linked or opened later, has a "file=" line.
        ASSERT_NE(lines.find("file=libavformat"), std::string::npos);
        for (const char* library : kDeviceLibraries) {
            EXPECT_EQ(lines.find(std::string("file=") + library), std::string::npos) << library;
        }
    }
}

} // namespace
