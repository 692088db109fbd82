// "orvane-player render DIR --camera-template C", run as a user runs it: the
// camera template shows the synthetic camera in its placeholder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/media/ScopedTempDir.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

// 64 x 36, transparent, 5 frames: the camera group lies under its content.
const char* kPlain = R"({"type":1,"fps":25,"main":"main","comps":[
    {"name":"main","size":[64,36],"duration":5,"layers":[]}]})";

// A camera template whose blue placeholder shows the camera, covering.
const char* kCamera = R"({"type":256,"fps":25,"main":"c","camera":{"camera_Key":"cam","filling":0},"comps":[
    {"name":"c","size":[64,36],"duration":30,"layers":[
      {"type":1,"uuid":"cam","source":"cam","range":[0,30],"transform":{"a":[0,0],"p":[0,0]}}]}],
    "assets":[{"key":"cam","type":4,"name":"#FF0000FF","size":[64,36]}]})";

class OrvanePlayerCameraTest : public ::testing::Test {
protected:
    std::string folder(const std::string& name, const std::string& json) { return templateFolder(dir, name, json); }

    ScopedTempDir dir{"orvane-player-camera"};
    std::string plain = folder("plain", kPlain);
};

TEST_F(OrvanePlayerCameraTest, CameraTemplateShowsTheSyntheticCamera) {
    const std::string camera = folder("camera", kCamera);
    const CommandRun run = runCommand(
        ORVANE_PLAYER_PATH,
        {"render", plain, "--frames", "0-4", "-o", dir.file("out%04d.png"), "--camera-template", camera}, dir, "");
    ASSERT_EQ(run.code, 0) << run.err;
    // The camera makes a picture for each drawn frame, the first included:
    // the back camera's right half is red; the placeholder's blue is gone.
    for (const char* name : {"out0000.png", "out0004.png"}) {
        Png out(dir.file(name));
        ASSERT_NE(out.dib, nullptr) << name;
        EXPECT_TRUE(near(out.at(60, 18), {255, 0, 0, 255}, 3))
            << name << ": " << out.at(60, 18)[0] << "," << out.at(60, 18)[2];
        EXPECT_FALSE(near(out.at(4, 18), {0, 0, 255, 255}, 3)) << name;
    }
}

TEST_F(OrvanePlayerCameraTest, AFolderOfTheWrongKindEndsWithOneLine) {
    const CommandRun run = runCommand(
        ORVANE_PLAYER_PATH, {"render", plain, "--frame", "0", "-o", dir.file("out.png"), "--camera-template", plain},
        dir, "");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "orvane-player: not a camera template folder: " + plain + "\n");
    const CommandRun bare = runCommand(ORVANE_PLAYER_PATH, {"render", plain, "--camera-template"}, dir, "");
    EXPECT_EQ(bare.code, 2) << bare.err;
}

} // namespace
