// "orvane-player render DIR --replace FILE.json" on a dynamic template: the
// timeline is built around the description's main files, then its
// "replaces" change the segments that show them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::Rgba8;
using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

const Rgba8 kRed(255, 0, 0, 255);
const Rgba8 kBlue(0, 0, 255, 255);
const Rgba8 kGreen(0, 255, 0, 255);

// Main 64 x 64 at 25 fps; each file gets a 10-frame segment: the file fills
// it, and a grey 32 x 32 placeholder keyed "dtext_title.1" lies over it at
// the top-left.
const char* kTitled = R"({"type":2,"fps":25,"size":[64,64],"bg":"#FF000000","expand":0,
    "sources":[{"name":"src","size":[64,64],"duration":10,"fps":25,"layers":[
        {"type":1,"uuid":"img","ui_key":"_dynamic_img_","source":"black","range":[0,0,10]}]}],
    "segments":[{"name":"seg","size":[64,64],"duration":10,"fps":25,"layers":[
        {"type":1,"uuid":"slot","ui_key":"dimg_title","source":"s1","range":[0,0,10]},
        {"type":1,"uuid":"title","ui_key":"dtext_title.1","source":"grey","range":[0,0,10],
         "transform":{"a":[0,0],"p":[0,0]}}]}],
    "assets":[{"key":"s1","type":3,"name":"src"},
              {"key":"black","type":4,"name":"#FF000000","size":[64,64]},
              {"key":"grey","type":4,"name":"#FF808080","size":[32,32]}]})";

// GoogleTest builds this fixture anew for each test, so a test starts with a fresh folder,
// template and pictures. `a` is plain green and serves as the main file, while `q` and `r` carry
// the same two halves with their colours swapped. The colour of a probe thus tells which file was
// drawn there and which half of it.
class OrvanePlayerDynamicReplaceTest : public ::testing::Test {
protected:
    OrvanePlayerDynamicReplaceTest() {
        // `dir` already exists here, since members with initializers are built before the
        // constructor body. The folder has to be made before config.json is written into it.
        folder = dir.file("titled");
        ::mkdir(folder.c_str(), 0755);
        Orvane::Test::writeFileText(folder + "/config.json", kTitled);
        a = image("a.png", kGreen, kGreen);
        q = image("q.png", kRed, kBlue);
        r = image("r.png", kBlue, kRed);
    }

    // 64 x 64: `left` left of x = 32, `right` from there.
    std::string image(const std::string& name, Rgba8 left, Rgba8 right) {
        const std::string path = dir.file(name);
        // The lambda takes `left` and `right` by value and is asked for the colour of each pixel:
        // x = 31 is the last column of `left`, x = 32 the first of `right`.
        Orvane::Test::writeTestImage(path, Orvane::Test::TestImageFormat::PNG32, 64, 64,
                                     [=](int x, int) { return x < 32 ? left : right; });
        return path;
    }

    // Writes `description` to replace.json, overwriting that of an earlier call, and renders
    // numbered PNGs. `frames` may hold further options, and an empty list leaves the range to the
    // player. Pictures of an earlier call stay in `dir`, so a test that renders twice has to
    // reckon with them.
    CommandRun render(const std::string& description, const std::vector<std::string>& frames) {
        Orvane::Test::writeFileText(dir.file("replace.json"), description);
        std::vector<std::string> args = {"render", folder, "--replace", dir.file("replace.json")};
        args.insert(args.end(), frames.begin(), frames.end());
        args.insert(args.end(), {"-o", dir.file("out%04d.png")});
        return runCommand(ORVANE_PLAYER_PATH, args, dir, "");
    }
    std::string frameFile(int frame) const {
        // Must match the out%04d.png pattern given to the player in render(). Frame 5 gives
        // "out0005.png", 11 characters and the terminator, which fits the 16 bytes.
        char name[16];
        std::snprintf(name, sizeof(name), "out%04d.png", frame);
        return dir.file(name);
    }
    // Each probe is a pair of {x, y} and the colour expected there. The alpha expected is 255
    // whatever the probe's own alpha says, and 3 is the tolerance handed to near().
    void expectPixels(int frame, const std::vector<std::pair<std::vector<int>, Rgba8>>& probes) {
        Png out(frameFile(frame));
        // A fatal assertion leaves only this helper, not the test that called it, so later probes
        // of other frames still run. It also keeps at() from being used on a picture that did not
        // load.
        ASSERT_NE(out.dib, nullptr) << frame;
        for (const auto& probe : probes) {
            const Rgba8& c = probe.second;
            const std::vector<int> got = out.at(probe.first[0], probe.first[1]);
            EXPECT_TRUE(near(got, {c.r, c.g, c.b, 255}, 3))
                << "frame " << frame << " at " << probe.first[0] << "," << probe.first[1] << ": " << got[0] << " "
                << got[1] << " " << got[2];
        }
    }

    ScopedTempDir dir{"orvane-player-dynamic-replace"};
    std::string folder, a, q, r;
};

// Frame 5 lies in the first segment: `q`, 64 wide, is squeezed into the 32 wide placeholder, so
// its colour edge moves from x = 32 to x = 16, between the probes at 8 and 24, and (48,48) still
// shows the green main file. Frame 15 is frame 5 of the second segment: `r` keeps its 64 x 64, so
// (48,48) is red, where a picture shrunk to the placeholder would have left green.
TEST_F(OrvanePlayerDynamicReplaceTest, BuildsAroundTheMainFilesThenAppliesTheReplaces) {
    // q stretched into the placeholder of file 0's segment; r at its own
    // size over everything in file 1's.
    const CommandRun run = render(R"([{"main_file":")" + a + R"(","replaces":[{"type":1,"file":")" + q +
                                      R"(","attr":{"adapt_type":3}}]},
                                     {"main_file":")" + a + R"(","replaces":[{"type":1,"file":")" + r + R"("}]}])",
                                  {});
    ASSERT_EQ(run.code, 0) << run.err;
    // Two segments of 10 frames: frames 0 to 19 and no more.
    struct stat info {};
    EXPECT_EQ(::stat(frameFile(19).c_str(), &info), 0);
    EXPECT_NE(::stat(frameFile(20).c_str(), &info), 0);
    expectPixels(5, {{{8, 16}, kRed}, {{24, 16}, kBlue}, {{48, 48}, kGreen}});
    expectPixels(15, {{{16, 16}, kBlue}, {{48, 48}, kRed}});
}

// Mixes entries that are no objects, members of the wrong type and a well-formed replace whose
// file none.png is never written. The one usable main file still builds a segment, and the run
// must end with 0 instead of refusing the description. Frame 5 alone is rendered, so the test says
// nothing about the length of the timeline.
TEST_F(OrvanePlayerDynamicReplaceTest, WrongTypedMembersKeepTheirDefaults) {
    const CommandRun run = render(R"([7, {"main_file":")" + a + R"(","replaces":[
                                        {"type":"1","file":5,"attr":[1],"d_key_prefix":3,"text":7}, 7, "x",
                                        {"type":1,"file":")" + dir.file("none.png") + R"("}]},
                                      {"main_file":7,"replaces":{"type":1}}])",
                                  {"--frames", "5-5"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The placeholder keeps its grey; the file shows around it.
    expectPixels(5, {{{16, 16}, Rgba8(128, 128, 128, 255)}, {{48, 48}, kGreen}});
}

TEST_F(OrvanePlayerDynamicReplaceTest, AdaptVideoSpreadsTheDescriptionsVideo) {
    // 2 s of video over 0.4 s segments: five pieces, from 0 to 1.6 s.
    const std::string video = dir.file("v.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(video, 16, 16, 25.0, 50));
    const std::string description = R"([{"main_file":")" + video + R"(","replaces":[]}])";
    struct stat info {};
    // The shorter run has to come first: it writes frames 0 to 9 and expects no frame 10. Frames
    // 10 to 49 of the longer run would break that check if they were already in the folder.
    for (bool adapt : {false, true}) {
        const CommandRun run = render(description, adapt ? std::vector<std::string>{"--adapt-video"}
                                                          : std::vector<std::string>{});
        ASSERT_EQ(run.code, 0) << run.err;
        // Without the option the one file gets one segment, last frame 9. With it 2 s / 0.4 s
        // gives 5 segments of 10 frames, last frame 49.
        EXPECT_EQ(::stat(frameFile(adapt ? 49 : 9).c_str(), &info), 0) << adapt;
        EXPECT_NE(::stat(frameFile(adapt ? 50 : 10).c_str(), &info), 0) << adapt;
        ::unlink(frameFile(49).c_str());
    }
}

TEST_F(OrvanePlayerDynamicReplaceTest, InfoReadsTheDescriptionAsRenderDoes) {
    Orvane::Test::writeFileText(dir.file("replace.json"),
                                R"([{"main_file":")" + a + R"("},{"main_file":")" + q + R"("}])");
    const CommandRun info =
        runCommand(ORVANE_PLAYER_PATH, {"info", folder, "--replace", dir.file("replace.json")}, dir, "");
    ASSERT_EQ(info.code, 0) << info.err;
    // Two files, two segments of 10 frames.
    EXPECT_NE(info.out.find("\"frames\": 20,"), std::string::npos) << info.out;
    // An object is valid JSON but not the array that is asked for, so this reaches the check of
    // the type and not that of the syntax.
    Orvane::Test::writeFileText(dir.file("replace.json"), "{}");
    const CommandRun bad =
        runCommand(ORVANE_PLAYER_PATH, {"info", folder, "--replace", dir.file("replace.json")}, dir, "");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("the replace description is not a JSON array: "), std::string::npos) << bad.err;
}

// The replace names the placeholder's key and an existing picture, yet without a "main_file" there
// is nothing to build segments around. The player then answers as if no media had been given at
// all.
TEST_F(OrvanePlayerDynamicReplaceTest, ADescriptionWithoutMainFilesBuildsNothing) {
    const CommandRun run = render(R"([{"replaces":[{"d_key":"dtext_title.1","type":1,"file":")" + q + R"("}]}])",
                                  {"--frames", "0-0"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("a dynamic template needs media (--media or --replace)"), std::string::npos) << run.err;
}

} // namespace
