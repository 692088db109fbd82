// "orvane-player render DIR --filter F --sticker S", run as a user runs it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/media/ScopedTempDir.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

// 64 x 36 on white, 5 frames.
const char* kPlainOverlayTemplate = R"({"type":1,"fps":25,"main":"main","comps":[
    {"name":"main","size":[64,36],"duration":5,"bg":"#FFFFFFFF","layers":[]}]})";

// A filter: a 20 x 40 solid of `color` at opacity 0.5, stretched over the frame.
std::string filter(const std::string& color) {
    // The raw string is closed and opened again to put `color`, written #AARRGGBB, into the
    // asset's name. The solid's 20 x 40 differs from the 64 x 36 frame in both directions, so a
    // filter that was not stretched would leave part of the frame untinted.
    return R"({"type":4,"fps":25,"main":"f","comps":[{"name":"f","size":[20,40],"duration":10,"layers":[
        {"type":1,"uuid":"g","source":"tint","range":[0,10],"transform":{"a":[0,0],"p":[0,0],"t":0.5}}]}],
      "assets":[{"key":"tint","type":4,"name":")" +
           color + R"(","size":[20,40]}]})";
}

// A 10 x 8 sticker of `color` whose bottom centre lies at (x %, y %).
std::string sticker(const std::string& color, int x, int y) {
    // On the 64 x 36 frame, (50, 90) puts the bottom centre at x = 32, y = 32.4, so the sticker
    // spans about x 27 to 37 and y 24 to 32. For (20, 50) the point is x = 12.8, y = 18, which
    // gives about x 8 to 18 and y 10 to 18.
    return R"({"type":128,"fps":25,"main":"s","sticker":{"absolute":false,"anchor":8,"position":[)" +
           std::to_string(x) + "," + std::to_string(y) + R"(]},"comps":[
      {"name":"s","size":[10,8],"duration":30,"layers":[
        {"type":1,"uuid":"r","source":"fill","range":[0,30],"transform":{"a":[0,0],"p":[0,0]}}]}],
      "assets":[{"key":"fill","type":4,"name":")" +
           color + R"(","size":[10,8]}]})";
}

class OrvanePlayerOverlayTest : public ::testing::Test {
protected:
    std::string folder(const std::string& name, const std::string& json) { return templateFolder(dir, name, json); }

    // Draws frame 0 of the plain template, with `overlays` appended to the command line in the
    // order given. Each call writes to the same out.png.
    CommandRun render(std::vector<std::string> overlays) {
        std::vector<std::string> args = {"render", plain, "--frame", "0", "-o", dir.file("out.png")};
        args.insert(args.end(), overlays.begin(), overlays.end());
        return runCommand(ORVANE_PLAYER_PATH, args, dir, "");
    }

    ScopedTempDir dir{"orvane-player-overlay"};
    // This initializer calls folder(), which uses `dir`. Members are initialized in the order of
    // their declaration, so `dir` has to stay above.
    std::string plain = folder("plain", kPlainOverlayTemplate);
};

TEST_F(OrvanePlayerOverlayTest, LaysFiltersAndStickersOverTheTemplate) {
    const std::string green = folder("green", filter("#FF00FF00"));
    const std::string blue = folder("blue", filter("#FF0000FF"));
    const std::string red = folder("red", sticker("#FFFF0000", 50, 90));
    const std::string black = folder("black", sticker("#FF000000", 20, 50));
    // The filters are named around the stickers on purpose of the order checks: green comes before
    // blue and so lies below it, and both lie below the stickers though one of them is named last.
    const CommandRun run = render({"--filter", green, "--sticker", red, "--sticker", black, "--filter", blue});
    ASSERT_EQ(run.code, 0) << run.err;
    Png out(dir.file("out.png"));
    ASSERT_NE(out.dib, nullptr);
    // Blue at 0.5 over green at 0.5 over white.
    const std::vector<int> tinted = {64, 128, 191, 255};
    // White under green at 0.5 is (127.5, 255, 127.5), and blue at 0.5 over that is (63.75, 127.5,
    // 191.25). The other order would end in (64, 191, 128), so green and blue tell which filter
    // lies on top. The two points near opposite corners show that the filter reaches across the
    // frame.
    EXPECT_TRUE(near(out.at(2, 2), tinted, 3)) << out.at(2, 2)[0] << "," << out.at(2, 2)[1];
    EXPECT_TRUE(near(out.at(62, 34), tinted, 3));
    // Stickers lie above the filters, shown from frame 0.
    EXPECT_TRUE(near(out.at(32, 28), {255, 0, 0, 255}, 3));
    EXPECT_TRUE(near(out.at(13, 15), {0, 0, 0, 255}, 3));
}

// The folders in the table hold readable templates of another kind, so stderr must equal the one
// line exactly and a stray log line would fail the test. Such a folder ends with code 1, whereas
// --sticker without a value is a usage error and ends with 2.
TEST_F(OrvanePlayerOverlayTest, AFolderOfTheWrongKindEndsWithOneLine) {
    const std::string red = folder("red", sticker("#FFFF0000", 50, 90));
    const std::string green = folder("green", filter("#FF00FF00"));
    struct Case {
        std::vector<std::string> overlays;
        std::string line;
    } cases[] = {
        {{"--filter", red}, "orvane-player: not a filter template folder: " + red + "\n"},
        {{"--sticker", green}, "orvane-player: not a sticker template folder: " + green + "\n"},
        {{"--sticker", plain}, "orvane-player: not a sticker template folder: " + plain + "\n"},
    };
    for (const Case& c : cases) {
        const CommandRun run = render(c.overlays);
        EXPECT_EQ(run.code, 1) << c.line;
        EXPECT_EQ(run.err, c.line);
    }
    // A folder without a template: the engine's own log line comes first.
    const std::string missing = dir.file("missing");
    const CommandRun none = render({"--filter", missing});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("orvane-player: not a filter template folder: " + missing + "\n"), std::string::npos)
        << none.err;
    const CommandRun bare = render({"--sticker"});
    EXPECT_EQ(bare.code, 2) << bare.err;
}

} // namespace
