// Files a command needs that exist but cannot be used: a project's picture
// or sound that cannot be decoded, a template's own asset that is missing
// or named outside its folder, --media files given to "info". Each command
// that would draw or play refuses at once, naming every such file, and
// writes nothing; "info" lists them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <rapidjson/document.h>

#include "host/ColourDocument.h"
#include "support/ScopedEnv.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedEnv;
using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

class PlayerUnusableFilesTest : public ::testing::Test {
protected:
    CommandRun player(const std::vector<std::string>& args) {
        std::vector<std::string> line = {"60", ORVANE_PLAYER_PATH};
        line.insert(line.end(), args.begin(), args.end());
        return runCommand("timeout", line, io);
    }

    // The "missing" array of an "info" answer.
    static std::vector<std::string> missingOf(const std::string& answer) {
        rapidjson::Document document;
        document.Parse(answer.c_str());
        std::vector<std::string> missing;
        if (document.IsObject() && document.HasMember("missing") && document["missing"].IsArray()) {
            for (const auto& path : document["missing"].GetArray()) {
                missing.emplace_back(path.GetString());
            }
        }
        return missing;
    }

    // One line, the player's own, naming each of `names`.
    static void expectOneLineNaming(const CommandRun& run, const std::vector<std::string>& names) {
        EXPECT_EQ(run.err.rfind("orvane-player: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        for (const std::string& name : names) {
            EXPECT_NE(run.err.find(name), std::string::npos) << name << " in " << run.err;
        }
    }

    void writePicture(const std::string& path) {
        ASSERT_TRUE(Orvane::Test::writeTestImage(path, Orvane::Test::TestImageFormat::PNG32, 16, 16,
                                                 [](int, int) { return Orvane::Test::Rgba8(0, 200, 0, 255); }));
    }

    ScopedTempDir dir{"orvane-player-unusable"};
    ScopedTempDir io{"orvane-player-unusable-io"};
};

} // namespace

// A text file named .png shows black where the picture belongs and one
// named .wav leaves the movie silent: both are refused, where a readable
// picture beside them is not.
TEST_F(PlayerUnusableFilesTest, ProjectFilesThatCannotBeDecodedAreRefusedAndListed) {
    using Orvane::Test::ColourSegment;
    using Orvane::Test::Rgba8;
    std::string text = Orvane::Test::colourDocument(
        dir, 16, 16, 10, {ColourSegment{Rgba8(255, 0, 0, 255), 1.0}, ColourSegment{Rgba8(0, 0, 255, 255), 1.0}});
    const std::string photo = dir.file("colour1.png");
    Orvane::Test::writeFileText(photo, "not a picture\n");
    Orvane::Test::writeFileText(dir.file("sound.wav"), "not a sound\n");
    // The sound on an audio track of its own.
    text.replace(text.find("\"tracks\": ["), 11, R"("tracks": [{"type":3,"pack":"sound.wav","id":"s","start":0,"offset":0,"dur":1},)");
    const std::string project = dir.file("project.json");
    Orvane::Test::writeFileText(project, text);

    const CommandRun info = player({"info", project});
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_EQ(missingOf(info.out), (std::vector<std::string>{"sound.wav", photo})) << info.out;

    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    const struct {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"render", project, "--frame", "0", "-o", dir.file("frame.png")}, "frame.png"},
        {{"render", project, "--preset", "ultrafast", "-o", dir.file("render.mp4")}, "render.mp4"},
        {{"export", project, "-o", dir.file("export.mp4")}, "export.mp4"},
        // Refused before it looks for a display.
        {{"preview", project}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const CommandRun run = player(c.args);
        EXPECT_EQ(run.code, 1) << run.err;
        expectOneLineNaming(run, {"cannot be decoded", photo, "sound.wav"});
        EXPECT_EQ(run.err.find("colour0.png"), std::string::npos) << run.err;
        if (!c.output.empty()) {
            EXPECT_FALSE(std::filesystem::exists(dir.file(c.output)));
        }
    }
    // A file that cannot be read at all is named as before.
    std::filesystem::remove(photo);
    const CommandRun gone = player({"preview", project});
    EXPECT_EQ(gone.code, 1);
    expectOneLineNaming(gone, {"cannot be read", photo});
}

// A template's own picture that is not in its folder, or named outside it,
// would be left out of every frame: render refuses unless the caller's file
// stands in for it, and info lists what is missing.
TEST_F(PlayerUnusableFilesTest, TemplateAssetsThatCannotBeReadAreRefusedUnlessReplaced) {
    const std::string folder = templateFolder(dir, "pictures", R"({"type":1,"fps":10,"main":"main",
        "comps":[{"name":"main","size":[32,16],"duration":2,"layers":[
            {"type":1,"uuid":"a","source":"own","range":[0,2]},
            {"type":1,"uuid":"b","source":"outside","range":[0,2]},
            {"type":1,"uuid":"c","source":"slot","range":[0,2]},
            {"type":1,"uuid":"d","source":"here","range":[0,2]}]}],
        "assets":[{"key":"own","type":1,"name":"photo.png","size":[16,16]},
                  {"key":"outside","type":1,"name":"../up.png","size":[16,16]},
                  {"key":"slot","type":1,"name":"slot.png","size":[16,16],"ui":{"type":1}},
                  {"key":"here","type":1,"name":"here.png","size":[16,16]}]})");
    ::mkdir((folder + "/assets").c_str(), 0755);
    writePicture(folder + "/assets/here.png");
    writePicture(dir.file("up.png"));
    const std::string own = folder + "/assets/photo.png";
    const std::string slot = folder + "/assets/slot.png";

    const CommandRun info = player({"info", folder});
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_EQ(missingOf(info.out), (std::vector<std::string>{own, "../up.png", slot})) << info.out;
    const std::string frame = dir.file("frame.png");
    CommandRun run = player({"render", folder, "--frame", "0", "-o", frame});
    EXPECT_EQ(run.code, 1) << run.err;
    expectOneLineNaming(run, {own, "../up.png", slot});
    EXPECT_FALSE(std::filesystem::exists(frame));

    // A --media file fills the replaceable slot; the others still miss.
    const std::string media = dir.file("media.png");
    writePicture(media);
    run = player({"render", folder, "--media", media, "--frame", "0", "-o", frame});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_EQ(run.err.find(slot), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(frame));
    const CommandRun described = player({"info", folder, "--media", media});
    EXPECT_EQ(missingOf(described.out), (std::vector<std::string>{own, "../up.png"})) << described.out;

    // With every asset there the frame is drawn.
    writePicture(own);
    const std::string inside = templateFolder(dir, "inside", R"({"type":1,"fps":10,"main":"main",
        "comps":[{"name":"main","size":[32,16],"duration":2,"layers":[
            {"type":1,"uuid":"a","source":"own","range":[0,2]}]}],
        "assets":[{"key":"own","type":1,"name":"photo.png","size":[16,16]}]})");
    ::mkdir((inside + "/assets").c_str(), 0755);
    writePicture(inside + "/assets/photo.png");
    run = player({"render", inside, "--frame", "0", "-o", frame});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(frame));
    EXPECT_EQ(missingOf(player({"info", inside}).out), std::vector<std::string>{});
}

// info checks its --media files as render does, instead of planning frames
// around files that are not there.
TEST_F(PlayerUnusableFilesTest, InfoChecksMediaFilesAsRenderDoes) {
    const std::string folder = templateFolder(dir, "slot", R"({"type":1,"fps":10,"main":"main",
        "comps":[{"name":"main","size":[32,16],"duration":2,"layers":[
            {"type":1,"uuid":"c","source":"slot","range":[0,2]}]}],
        "assets":[{"key":"slot","type":1,"name":"slot.png","size":[16,16],"ui":{"type":1}}]})");
    const std::string fifo = dir.file("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string text = dir.file("text.png");
    Orvane::Test::writeFileText(text, "not a picture\n");
    for (const std::string& media : {dir.file("none.png"), fifo, dir.path(), text}) {
        SCOPED_TRACE(media);
        const CommandRun info = player({"info", folder, "--media", media});
        const CommandRun render = player({"render", folder, "--media", media, "--frame", "0", "-o", dir.file("f.png")});
        EXPECT_EQ(info.code, 1) << info.out;
        EXPECT_EQ(info.code, render.code);
        EXPECT_TRUE(info.out.empty()) << info.out;
        EXPECT_EQ(info.err, render.err);
        expectOneLineNaming(info, {"cannot use --media " + media});
    }
}
