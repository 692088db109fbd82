// "orvane-player render DIR --replace FILE.json", run as a user runs it.

#include <gtest/gtest.h>

#include <FreeImage.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::Rgba8;
using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

// 200 x 100 on black; the replaceable slot shows a grey 100 x 100 image at
// the left half.
const char* kSlots = R"({"type":1,"fps":25,"main":"main","comps":[
    {"name":"main","size":[200,100],"duration":5,"bg":"#FF000000","layers":[
      {"type":1,"uuid":"A","source":"slot","range":[0,5],"transform":{"a":[0,0],"p":[0,0]}}]}],
    "assets":[{"key":"slot","type":1,"name":"grey.png","size":[100,100],"ui":{}}]})";

class OrvanePlayerReplaceTest : public ::testing::Test {
protected:
    OrvanePlayerReplaceTest() {
        folder = dir.file("slots");
        ::mkdir(folder.c_str(), 0755);
        ::mkdir((folder + "/assets").c_str(), 0755);
        Orvane::Test::writeFileText(folder + "/config.json", kSlots);
        Orvane::Test::writeTestImage(folder + "/assets/grey.png", Orvane::Test::TestImageFormat::PNG32, 100, 100,
                                     [](int, int) { return Rgba8(128, 128, 128, 255); });
        // Red left of x = 50, blue from there.
        Orvane::Test::writeTestImage(dir.file("q.png"), Orvane::Test::TestImageFormat::PNG32, 200, 100,
                                     [](int x, int) { return x < 50 ? Rgba8(255, 0, 0, 255) : Rgba8(0, 0, 255, 255); });
    }

    CommandRun render(const std::string& description, std::vector<std::string> extra = {}) {
        Orvane::Test::writeFileText(dir.file("replace.json"), description);
        std::vector<std::string> args = {"render", folder, "--replace", dir.file("replace.json"), "--frame", "0",
                                         "-o", dir.file("out.png")};
        args.insert(args.end(), extra.begin(), extra.end());
        return runCommand(ORVANE_PLAYER_PATH, args, dir, "");
    }

    ScopedTempDir dir{"orvane-player-replace"};
    std::string folder;
};

TEST_F(OrvanePlayerReplaceTest, RendersTheTemplateWithTheDescriptionsMedia) {
    // Fit: q at half size in the slot's rows 25 to 75.
    const CommandRun run = render(R"([{"main_file":")" + dir.file("q.png") + R"(","attr":{"adapt_type":2}}])");
    ASSERT_EQ(run.code, 0) << run.err;
    Png out(dir.file("out.png"));
    ASSERT_NE(out.dib, nullptr);
    EXPECT_TRUE(near(out.at(12, 50), {255, 0, 0, 255}, 3));
    EXPECT_TRUE(near(out.at(12, 10), {0, 0, 0, 255}, 3));
    EXPECT_TRUE(near(out.at(37, 50), {0, 0, 255, 255}, 3));
    EXPECT_TRUE(near(out.at(150, 50), {0, 0, 0, 255}, 3));
}

TEST_F(OrvanePlayerReplaceTest, BadDescriptionsEndWithOneLine) {
    for (const char* text : {"", "[{\"main_file\":", "{\"main_file\":\"q.png\"}"}) {
        const CommandRun run = render(text);
        EXPECT_EQ(run.code, 1) << text;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find("the replace description is not a JSON array: "), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    const CommandRun missing = runCommand(
        ORVANE_PLAYER_PATH, {"render", folder, "--replace", dir.file("none.json"), "--frame", "0", "-o", "x.png"},
        dir, "");
    EXPECT_EQ(missing.code, 1) << missing.err;
    const CommandRun both = render("[]", {"--media", dir.file("q.png")});
    EXPECT_EQ(both.code, 2) << both.err;
}

} // namespace
