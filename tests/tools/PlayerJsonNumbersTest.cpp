// Documents and templates as other programs write them: whole numbers as
// floats (30.0), numbers far out of range, and JSON nested deeper than a
// recursive reader's stack holds, run through orvane-player as a user runs it.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

class PlayerJsonNumbersTest : public ::testing::Test {
protected:
    CommandRun player(const std::vector<std::string>& args) {
        return runCommand(ORVANE_PLAYER_PATH, args, dir);
    }

    std::string writeDocument(const std::string& name, const std::string& json) {
        const std::string path = dir.file(name);
        Orvane::Test::writeFileText(path, json);
        return path;
    }

    ScopedTempDir dir{"orvane-json-numbers"};
};

// A project of 64 x 48 at 25 fps, 10 frames, with a 16 x 16 red picture
// track; `n` turns each whole number the document takes as an integer into
// the text given (".0" writes them as floats, as Python's json does).
std::string projectDocument(const std::string& n) {
    return R"({"options":{"width":64)" + n + R"(,"height":48)" + n + R"(,"fps":25)" + n + R"(},
        "composite":[],
        "base":{"dur_f":10)" +
           n + R"(,"fps":25.0,"tracks":[
            {"type":0)" +
           n + R"(,"base":{"id":"red","t_sta":0.0,"t_off":0.0,"t_dur":0.4},
             "media":{"speed":1.0,"pack":{"type":4)" +
           n + R"(,"w":16)" + n + R"(,"h":16)" + n + R"(,
                                          "path":"red.png"}}}],
            "groups":[{"id":"g","tracks":["red"]}]}})";
}

// A template of 64 x 48 at 25 fps, 10 frames, with a red 16 x 16 solid at
// the top left, its integers written the same way.
std::string templateConfig(const std::string& n) {
    return R"({"type":1)" + n + R"(,"version":"2.1.0","fps":25,"main":"main",
        "comps":[{"name":"main","size":[64)" +
           n + ",48" + n + R"(],"duration":10)" + n +
           R"(,"bg":"#FF000000","layers":[
            {"type":1)" +
           n + R"(,"uuid":"red","source":"red","range":[0)" + n + ",10" + n +
           R"(],"transform":{"a":[0,0],"p":[0,0]}}]}],
        "assets":[{"key":"red","type":4)" +
           n + R"(,"name":"#FFFF0000","size":[16)" + n + ",16" + n + "]}]}";
}

} // namespace

// Whole numbers written as floats read as those integers wherever a project
// document or a template takes an integer: info describes the same thing and
// render draws the same picture as with integers written as integers.
TEST_F(PlayerJsonNumbersTest, WholeNumbersWrittenAsFloatsReadAsIntegers) {
    ASSERT_TRUE(Orvane::Test::writeTestImage(dir.file("red.png"), Orvane::Test::TestImageFormat::PNG32, 16,
                                             16,
                                             [](int, int) { return Orvane::Test::Rgba8(255, 0, 0, 255); }));
    const std::string integers = writeDocument("integers.json", projectDocument(""));
    const std::string floats = writeDocument("floats.json", projectDocument(".0"));
    const CommandRun expected = player({"info", integers});
    ASSERT_EQ(expected.code, 0) << expected.err;
    EXPECT_NE(expected.out.find("\"width\": 64, \"height\": 48, \"fps\": 25"), std::string::npos)
        << expected.out;
    EXPECT_NE(expected.out.find("\"frames\": 10,"), std::string::npos) << expected.out;
    EXPECT_NE(expected.out.find("\"tracks\": 1,"), std::string::npos) << expected.out;
    const CommandRun info = player({"info", floats});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_EQ(info.out, expected.out);
    EXPECT_EQ(info.err.find("skipped"), std::string::npos) << info.err;

    const std::string png = dir.file("floats.png");
    const CommandRun frame = player({"render", floats, "--frame", "3", "-o", png});
    ASSERT_EQ(frame.code, 0) << frame.err;
    Png picture(png);
    ASSERT_NE(picture.dib, nullptr);
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 48);

    for (const char* form : {".0", "e0"}) {
        SCOPED_TRACE(form);
        const std::string folder = templateFolder(dir, std::string("template") + form, templateConfig(form));
        const CommandRun described = player({"info", folder});
        ASSERT_EQ(described.code, 0) << described.err;
        EXPECT_NE(described.out.find(
                      "\"valid\": true, \"width\": 64, \"height\": 48, \"fps\": 25, \"duration\": 0.4, "
                      "\"frames\": 10, \"type\": 1"),
                  std::string::npos)
            << described.out;
        const std::string out = dir.file(std::string("template") + form + ".png");
        const CommandRun drawn = player({"render", folder, "--frame", "0", "-o", out});
        ASSERT_EQ(drawn.code, 0) << drawn.err;
        Png solid(out);
        ASSERT_NE(solid.dib, nullptr);
        EXPECT_EQ(solid.at(8, 8), (std::vector<int>{255, 0, 0, 255}));
        EXPECT_EQ(solid.at(40, 30), (std::vector<int>{0, 0, 0, 255}));
    }
}

// A setting that is a number but no usable whole one is refused with one
// line naming the key and the value, by every command that reads it (the
// drawing commands are run on the first case only, to keep the test short).
TEST_F(PlayerJsonNumbersTest, SettingsThatAreNoWholeNumbersAreNamed) {
    const struct {
        const char* options;
        const char* reason;
    } cases[] = {
        {R"("width":64,"height":48,"fps":29.97)", R"("fps" is 29.97, not a whole number from 1 to 1000)"},
        {R"("width":64.5,"height":48,"fps":25)", R"("width" is 64.5, not a whole number from 1 to 16384)"},
        {R"("width":64,"height":1e9,"fps":25)",
         R"("height" is 1000000000.0, not a whole number from 1 to 16384)"},
        {R"("width":64,"height":48,"fps":"25")", R"("fps" is "25", not a whole number from 1 to 1000)"},
        {R"("width":64,"height":48)", "no size or frame rate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string document = writeDocument(
            "settings.json", std::string(R"({"options":{)") + c.options + R"(},"base":{"dur_f":5}})");
        const std::string line = std::string("not a usable project document (") + c.reason + "): " + document;
        std::vector<std::vector<std::string>> commands = {{"info", document}};
        if (&c == &cases[0]) {
            commands.push_back({"render", document, "--frame", "0", "-o", dir.file("x.png")});
            commands.push_back({"export", document, "-o", dir.file("x.mp4")});
        }
        for (const std::vector<std::string>& args : commands) {
            const CommandRun run = player(args);
            EXPECT_EQ(run.code, 1) << args[0];
            EXPECT_TRUE(run.out.empty()) << run.out;
            EXPECT_NE(run.err.find(line), std::string::npos) << args[0] << ": " << run.err;
        }
    }
}

// A clip-sequence description nested 10^6 levels deep, as a media track's
// "path" and an audio track's "pack", is refused by the depth-limited reader
// (info lists it, once, as giving nothing to play); a recursive parse of it
// ran out of stack, killing even info.
TEST_F(PlayerJsonNumbersTest, DeepSequenceDescriptionsAreRefusedNotOverflowed) {
    const int depth = 1000000;
    const std::string sequence = R"({\"list\":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    const std::string document = writeDocument(
        "deep.json", R"({"options":{"width":16,"height":16,"fps":25},"base":{"dur_f":5,"tracks":[
            {"type":0,"base":{"id":"v","t_sta":0.0,"t_off":0.0,"t_dur":0.2},
             "media":{"pack":{"type":4,"w":16,"h":16,"path":")" +
                         sequence + R"("}}},
            {"type":3,"id":"a","pack":")" +
                         sequence + R"("}]}})");
    const CommandRun info = player({"info", document});
    ASSERT_EQ(info.code, 0) << info.err.substr(0, 2000);
    rapidjson::Document described;
    described.Parse(info.out.c_str());
    ASSERT_TRUE(described.IsObject()) << info.out.substr(0, 2000);
    EXPECT_FALSE(described["valid"].GetBool());
    ASSERT_TRUE(described["missing"].IsArray());
    ASSERT_EQ(described["missing"].Size(), 1u);
    EXPECT_EQ(std::string(described["missing"][0].GetString()),
              R"(clip sequence {"list":)" + std::string(32, '[') + "...");
    const CommandRun frame = player({"render", document, "--frame", "0", "-o", dir.file("deep.png")});
    EXPECT_GE(frame.code, 0) << "the player died of a signal";
    EXPECT_LE(frame.code, 1) << frame.err.substr(0, 2000);
}

// A main composition of 2^64 - 1 frames is held to the composition frame
// limit where it is read, alike for info and render: info answered valid
// with 18446744073709551615 frames while render refused every frame.
TEST_F(PlayerJsonNumbersTest, HugeTemplateDurationsAgreeBetweenInfoAndRender) {
    std::string config = templateConfig("");
    const std::string from = R"("duration":10,)";
    config.replace(config.find(from), from.size(), R"("duration":18446744073709551615,)");
    const std::string folder = templateFolder(dir, "long", config);
    const CommandRun info = player({"info", folder});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("\"frames\": 2147483647,"), std::string::npos) << info.out;
    const std::string out = dir.file("long.png");
    const CommandRun drawn = player({"render", folder, "--frame", "3", "-o", out});
    ASSERT_EQ(drawn.code, 0) << drawn.err;
    Png picture(out);
    ASSERT_NE(picture.dib, nullptr);
    EXPECT_EQ(picture.at(8, 8), (std::vector<int>{255, 0, 0, 255}));
}
