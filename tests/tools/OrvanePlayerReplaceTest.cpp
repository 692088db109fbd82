// "orvane-player render DIR --replace FILE.json", run as a user runs it.

#include <gtest/gtest.h>

#include <FreeImage.h>

#include <cstdlib>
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

TEST_F(OrvanePlayerReplaceTest, MediaFilesFillTheirSlotsAndTheDescriptionCanPlaceThemAsTheyAre) {
    // Red, green and blue bands over a quarter, a half and a quarter of a
    // picture twice as wide as the slot, at one and at two times that size.
    const auto bands = [this](int scale) {
        const std::string path = dir.file("bands" + std::to_string(scale) + ".png");
        Orvane::Test::writeTestImage(path, Orvane::Test::TestImageFormat::PNG32, 200 * scale, 100 * scale,
                                     [scale](int x, int) {
                                         return x < 75 * scale    ? Rgba8(255, 0, 0, 255)
                                                : x < 125 * scale ? Rgba8(0, 255, 0, 255)
                                                                  : Rgba8(0, 0, 255, 255);
                                     });
        return path;
    };
    const std::string out = dir.file("out.png");
    for (int scale : {1, 2}) {
        const CommandRun run =
            runCommand(ORVANE_PLAYER_PATH,
                       {"render", folder, "--media", bands(scale), "--frame", "0", "-o", out}, dir, "");
        ASSERT_EQ(run.code, 0) << run.err;
        // Scaled to the slot's height and centred: its middle half shows,
        // and nothing lies outside the slot.
        Png png(out);
        ASSERT_NE(png.dib, nullptr);
        EXPECT_TRUE(near(png.at(12, 50), {255, 0, 0, 255}, 3)) << scale;
        EXPECT_TRUE(near(png.at(50, 5), {0, 255, 0, 255}, 3)) << scale;
        EXPECT_TRUE(near(png.at(88, 95), {0, 0, 255, 255}, 3)) << scale;
        EXPECT_TRUE(near(png.at(150, 50), {0, 0, 0, 255}, 3)) << scale;
    }
    // An entry without an adapt type shows the file at its own size from
    // the slot's corner.
    const CommandRun run = render(R"([{"main_file":")" + bands(1) + R"("}])");
    ASSERT_EQ(run.code, 0) << run.err;
    Png png(out);
    ASSERT_NE(png.dib, nullptr);
    EXPECT_TRUE(near(png.at(50, 50), {255, 0, 0, 255}, 3));
    EXPECT_TRUE(near(png.at(100, 50), {0, 255, 0, 255}, 3));
    EXPECT_TRUE(near(png.at(150, 50), {0, 0, 255, 255}, 3));
}

TEST_F(OrvanePlayerReplaceTest, TextEntriesFindFontsByFileNameAndFamily) {
    // The slot holds an image text now.
    std::string config = kSlots;
    config.replace(config.find(R"("ui":{})"), 7, R"("ui":{"type":2,"editSize":[100,100]})");
    ASSERT_TRUE(Orvane::Test::writeFileText(folder + "/config.json", config));
    // Only the two faces of the --fonts folder are known: fontconfig is given
    // none.
    const std::string fonts = dir.file("fonts");
    ::mkdir(fonts.c_str(), 0755);
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        const std::string face =
            Orvane::Test::readFileBytes(std::string("/usr/share/fonts/truetype/dejavu/") + name);
        ASSERT_FALSE(face.empty()) << name;
        ASSERT_TRUE(Orvane::Test::writeFileBytes(fonts + "/" + name, face.data(), face.size()));
    }
    ASSERT_TRUE(Orvane::Test::writeFileText(dir.file("fonts.conf"), "<?xml version=\"1.0\"?><fontconfig/>"));
    ::setenv("FONTCONFIG_FILE", dir.file("fonts.conf").c_str(), 1);
    // "HH" in white, drawn as an image into the slot; the count of its
    // bright pixels and the picture.
    const auto draw = [this, &fonts](const std::string& font, std::vector<int>& pixels) {
        const CommandRun run =
            render(R"([{"type":2,"attr":{"text":"HH","size":40,"fill":"#FFFFFF",)" + font + "}}]",
                   {"--fonts", fonts});
        EXPECT_EQ(run.code, 0) << font << ": " << run.err;
        EXPECT_EQ(run.err.find("Failed to load a font"), std::string::npos) << font << ": " << run.err;
        Png png(dir.file("out.png"));
        pixels.clear();
        int bright = 0;
        for (int y = 0; png.dib != nullptr && y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                const std::vector<int> p = png.at(x, y);
                bright += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
        }
        return bright;
    };
    std::vector<int> regular, bold, byName, byFamily;
    const int regularInk = draw(R"("font_file":")" + fonts + R"(/DejaVuSans.ttf")", regular);
    const int boldInk = draw(R"("font_file":")" + fonts + R"(/DejaVuSans-Bold.ttf")", bold);
    draw(R"("font_file":"DejaVuSans.ttf")", byName);
    draw(R"("font_family":"DejaVu Sans")", byFamily);
    ::unsetenv("FONTCONFIG_FILE");
    EXPECT_GT(regularInk, 100);
    EXPECT_GT(boldInk, regularInk * 5 / 4);
    // A bare file name is the registered file; a family without a style is
    // its regular face.
    EXPECT_TRUE(byName == regular);
    EXPECT_TRUE(byFamily == regular);
}

TEST_F(OrvanePlayerReplaceTest, BadDescriptionsEndWithOneLine) {
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"", "the replace description has a JSON syntax error at line 1, column 1 (The document is empty): "},
        {"[{\"main_file\":", "the replace description has a JSON syntax error at line 1, column 15 (Invalid value): "},
        {"{\"main_file\":\"q.png\"}", "the replace description is not a JSON array: "},
    };
    for (const auto& c : cases) {
        const CommandRun run = render(c.text);
        EXPECT_EQ(run.code, 1) << c.text;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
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
