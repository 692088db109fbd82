// orvane-player on dynamic templates: the timeline is built around the files
// given with --media, info announces its length, render draws it.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "composition/DynamicTemplateJson.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

const Orvane::Test::Rgba8 kDynamicRed(255, 0, 0, 255);
const Orvane::Test::Rgba8 kDynamicBlue(0, 0, 255, 255);

class OrvanePlayerDynamicTest : public ::testing::Test {
protected:
    CommandRun player(const std::vector<std::string>& args) { return runCommand(ORVANE_PLAYER_PATH, args, dir); }

    // Returns the folder to pass to the player. It is made first, as config.json can't be written
    // into a folder that does not exist.
    std::string writeTemplate(const std::string& name, const std::string& json) {
        const std::string folder = dir.file(name);
        ::mkdir(folder.c_str(), 0755);
        Orvane::Test::writeFileText(folder + "/config.json", json);
        return folder;
    }
    std::string image(const std::string& name, int width, int height, const Orvane::Test::TestPixelFunction& pixel) {
        const std::string path = dir.file(name);
        Orvane::Test::writeTestImage(path, Orvane::Test::TestImageFormat::PNG32, width, height, pixel);
        return path;
    }
    // Runs the player and returns the "frames" number of its output, or -1 when the output is no
    // JSON object or lacks that member, so that the caller's comparison fails instead of rapidjson
    // asserting. The exit code is checked with EXPECT, because GoogleTest's ASSERT macros cannot
    // be used in a function that returns a value.
    long long infoFrames(const std::vector<std::string>& args) {
        const CommandRun run = player(args);
        EXPECT_EQ(run.code, 0) << run.err;
        rapidjson::Document json;
        json.Parse(run.out.c_str());
        return json.IsObject() && json.HasMember("frames") ? json["frames"].GetInt64() : -1;
    }

    ScopedTempDir dir{"orvane-player-dyn"};
};

} // namespace

TEST_F(OrvanePlayerDynamicTest, PlaysTheTimelineBuiltAroundTheMedia) {
    const std::string folder = writeTemplate("fill", Orvane::Test::fillTemplate(0));
    const std::string w = image("w.png", 128, 64, [](int x, int) {
        return x < 64 ? kDynamicRed : kDynamicBlue;
    });
    const std::string t = image("t.png", 64, 128, [](int, int y) {
        return y < 64 ? kDynamicRed : kDynamicBlue;
    });
    // Each file adds a segment of 10 frames: two files give 20, one gives 10. Frame 15 below
    // therefore exists with both files and is out of range with `w` alone, which must end with 1.
    EXPECT_EQ(infoFrames({"info", folder, "--media", w, t}), 20);
    EXPECT_EQ(infoFrames({"info", folder, "--media", w}), 10);

    const std::string out = dir.file("f15.png");
    const CommandRun run = player({"render", folder, "--media", w, t, "--frame", "15", "-o", out});
    ASSERT_EQ(run.code, 0) << run.err;
    Png frame(out);
    ASSERT_EQ(frame.width, 64);
    // t covers the slot: red above, blue below.
    EXPECT_TRUE(near(frame.at(8, 16), {255, 0, 0, 255}, 3));
    EXPECT_TRUE(near(frame.at(56, 48), {0, 0, 255, 255}, 3));

    // Past the built timeline.
    EXPECT_EQ(player({"render", folder, "--media", w, "--frame", "15", "-o", out}).code, 1);
}

// Both commands must refuse the template with the same message. render is also given a frame and
// an output name, so that its command line is complete and the lack of media is the one reason
// left to fail.
TEST_F(OrvanePlayerDynamicTest, NeedsMedia) {
    const std::string folder = writeTemplate("fill", Orvane::Test::fillTemplate(0));
    for (const char* command : {"info", "render"}) {
        std::vector<std::string> args = {command, folder};
        if (std::string(command) == "render") {
            args.insert(args.end(), {"--frame", "0", "-o", dir.file("x.png")});
        }
        const CommandRun run = player(args);
        EXPECT_EQ(run.code, 1) << command;
        EXPECT_NE(run.err.find("a dynamic template needs media (--media or --replace)"), std::string::npos)
            << run.err;
    }
}

TEST_F(OrvanePlayerDynamicTest, AdaptVideoSpreadsAVideo) {
    // One single-file segment of 4 s; a 9 s video fills three with
    // --adapt-video, one without.
    std::string json = Orvane::Test::fillTemplate(0);
    for (const char* from : {"\"duration\":10", "[0,0,10]"}) {
        const std::string to = std::string(from) == "[0,0,10]" ? "[0,0,100]" : "\"duration\":100";
        // The search goes on behind the inserted text. "duration":100 still contains
        // "duration":10, so starting again at the same place would find it for ever and keep
        // adding zeros.
        for (size_t at = json.find(from); at != std::string::npos; at = json.find(from, at + to.size())) {
            json.replace(at, std::string(from).size(), to);
        }
    }
    const std::string folder = writeTemplate("video", json);
    const std::string video = dir.file("clip.mp4");
    // 45 frames at 5 fps make 9 s. Segments of 100 frames at 25 fps last 4 s, and 9 / 4 rounded up
    // gives the three segments, 300 frames, expected with --adapt-video.
    ASSERT_TRUE(Orvane::Test::writeTestVideo(video, 16, 16, 5.0, 45));
    EXPECT_EQ(infoFrames({"info", folder, "--media", video}), 100);
    EXPECT_EQ(infoFrames({"info", folder, "--media", video, "--adapt-video"}), 300);
    // Frame 250 lies in the third segment, frames 200 to 299, which exists only with
    // --adapt-video. At 10 s of the timeline it is also past the clip's 9 s, and the run must
    // still succeed; the picture itself is not checked.
    const CommandRun run =
        player({"render", folder, "--media", video, "--adapt-video", "--frame", "250", "-o", dir.file("v.png")});
    EXPECT_EQ(run.code, 0) << run.err;
}
