// Inputs that are not regular files, or are huge: a FIFO without a writer
// (opening it as a file would wait for ever), /dev/zero (reading it never
// ends) and a sparse 2 GiB file (no disk, but reading it whole would take
// gigabytes of memory). Wherever orvane-player or the engine takes a file,
// each is refused at once with one line, or skipped, and never read whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <rapidjson/document.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestGif.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

class PlayerInputKindsTest : public ::testing::Test {
protected:
    // A hang shows as a failure (timeout's exit code 124), not a stuck test.
    CommandRun player(const std::vector<std::string>& args) { return runPlayerWithin(60, args, io); }

    std::string fifo(const std::string& name) {
        const std::string path = dir.file(name);
        EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
        return path;
    }

    std::string device(const std::string& name) {
        const std::string path = dir.file(name);
        std::filesystem::create_symlink("/dev/zero", path);
        return path;
    }

    // `start` followed by zeros up to 2 GiB, without using the disk.
    std::string huge(const std::string& name, const std::string& start = "") {
        const std::string path = dir.file(name);
        Orvane::Test::writeFileText(path, start);
        std::filesystem::resize_file(path, std::uintmax_t{2} << 30);
        return path;
    }

    // A template folder whose config.json is `make(folder + "/config.json")`.
    template <typename Make> std::string templateWith(const std::string& name, Make make) {
        ::mkdir(dir.file(name).c_str(), 0755);
        make(name + "/config.json");
        return dir.file(name);
    }

    ScopedTempDir dir{"orvane-player-input-kinds"};
    ScopedTempDir io{"orvane-player-input-kinds-io"};
};

} // namespace

TEST_F(PlayerInputKindsTest, FifosDevicesAndHugeFilesFailAtOnceWithOneLine) {
    const std::string plain = templateFolder(dir, "plain", R"({"type":1,"fps":10,"main":"main",
        "comps":[{"name":"main","size":[32,16],"duration":2,"layers":[]}]})");
    const std::string fifoTemplate = templateWith("fifo-template", [&](const std::string& n) { fifo(n); });
    const std::string zeroTemplate = templateWith("zero-template", [&](const std::string& n) { device(n); });
    const std::string hugeTemplate =
        templateWith("huge-template", [&](const std::string& n) { huge(n, "{"); });
    const std::string hugeDescription = huge("replace.json", "[");
    const std::string hugeProject = huge("project.json", R"({"options":)");
    // A GIF's header and one frame, then zeros: only its size tells.
    Orvane::Test::TestGifParams params;
    params.width = 4;
    params.height = 4;
    params.globalColors = {{255, 0, 0}, {0, 255, 0}};
    params.frames.push_back(Orvane::Test::TestGifFrame());
    const std::string gif = dir.file("small.gif");
    ASSERT_TRUE(Orvane::Test::writeTestGif(gif, params));
    std::string gifBytes = Orvane::Test::readFileBytes(gif);
    gifBytes.pop_back(); // the trailer
    const std::string hugeGif = huge("huge.gif", gifBytes);
    const std::string hugeVideo = huge("huge.mp4");
    const std::string zero = device("zero.mp4");
    const std::string pipe = fifo("pipe.mp4");
    const std::string notRegular = "not a readable regular file";
    const std::string tooLarge = "larger than the 64 MiB allowed for a document";

    // A template says why in the engine's error line (shown from level
    // "error" up), then the player's own line.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string line;
        int lines = 1;
    } cases[] = {
        {{"info", fifoTemplate}, 1, "config.json could not be read (not a regular file): ", 2},
        {{"info", zeroTemplate}, 1, "config.json could not be read (not a regular file): ", 2},
        {{"info", hugeTemplate}, 1, "config.json could not be read (" + tooLarge + ")", 2},
        {{"info", plain, "--replace", zero},
         1,
         "cannot read the replace description " + zero + ": " + notRegular},
        {{"info", plain, "--replace", hugeDescription},
         1,
         "cannot read the replace description " + hugeDescription + ": " + tooLarge},
        {{"info", hugeProject}, 1, "cannot read " + hugeProject + ": " + tooLarge},
        {{"export", hugeProject, "-o", dir.file("a.mp4")}, 1, "cannot read " + hugeProject + ": " + tooLarge},
        {{"gif2mp4", hugeGif, "-o", dir.file("b.mp4")}, 1, "cannot convert " + hugeGif},
        {{"gif2mp4", zero, "-o", dir.file("c.mp4")}, 1, "cannot read " + zero + ": " + notRegular},
        {{"compose", hugeVideo, "-o", dir.file("d.mp4")}, 1, hugeVideo},
        {{"compose", hugeGif, "-o", dir.file("f.mp4")}, 1, "cannot read " + hugeGif},
        {{"reverse", hugeVideo, "-o", dir.file("e.mp4")}, 1, hugeVideo},
        {{"gif2mp4", pipe, "-o", dir.file("g.mp4")}, 1, "cannot read " + pipe + ": " + notRegular},
        {{"compose", zero, "-o", dir.file("h.mp4")}, 1, "cannot read " + zero + ": " + notRegular},
        {{"compose", pipe, "-o", dir.file("i.mp4")}, 1, "cannot read " + pipe + ": " + notRegular},
        {{"reverse", zero, "-o", dir.file("j.mp4")}, 1, "cannot read " + zero + ": " + notRegular},
        {{"reverse", pipe, "-o", dir.file("k.mp4")}, 1, "cannot read " + pipe + ": " + notRegular},
    };
    for (const auto& c : cases) {
        const CommandRun run = player(c.args);
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_EQ(run.code, c.code) << run.err;
        const size_t last = run.err.rfind('\n', run.err.size() - 2);
        EXPECT_EQ(run.err.compare(last == std::string::npos ? 0 : last + 1, 15, "orvane-player: "), 0)
            << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.lines) << run.err;
    }
}

// Fonts and a project's media and packs are skipped or listed as missing;
// the command itself goes on.
TEST_F(PlayerInputKindsTest, FontsAndProjectFilesThatCannotBeReadAreLeftOut) {
    const std::string fonts = dir.file("fonts");
    ::mkdir(fonts.c_str(), 0755);
    fifo("fonts/pipe.ttf");
    device("fonts/zero.ttf");
    huge("fonts/huge.ttf");
    const std::string plain = templateFolder(dir, "plain", R"({"type":1,"fps":10,"main":"main",
        "comps":[{"name":"main","size":[32,16],"duration":2,"layers":[]}]})");
    const CommandRun info = player({"info", plain, "--fonts", fonts});
    EXPECT_EQ(info.code, 0) << info.err;

    // Media files and a track animation's template folder (its config.json
    // a FIFO, then a sparse 2 GiB file) are listed as missing.
    fifo("pipe.wav");
    device("zero.wav");
    templateWith("fifo-pack", [&](const std::string& n) { fifo(n); });
    templateWith("huge-pack", [&](const std::string& n) { huge(n, "{"); });
    const std::string anim =
        R"({"base":{"type":7,"dur":1.0},"t_anim":{"pack":{"type":13,"w":64,"h":64,"path":")";
    const std::string project = dir.file("project.json");
    Orvane::Test::writeFileText(
        project, R"({"options":{"width":16,"height":16,"fps":25},"base":{"dur_f":5,"tracks":[
            {"type":3,"pack":"pipe.wav","id":"a"},
            {"type":3,"pack":"zero.wav","id":"b"},
            {"type":0,"base":{"ta_eff":{"t_anims":[)" +
                     anim + R"(fifo-pack","ext":{}}}},)" + anim + R"(huge-pack","ext":{}}}}]}}}]}})");
    const CommandRun described = player({"info", project});
    EXPECT_EQ(described.code, 0) << described.err;
    rapidjson::Document document;
    document.Parse(described.out.c_str());
    ASSERT_TRUE(document.IsObject() && document.HasMember("missing") && document["missing"].IsArray())
        << described.out;
    std::vector<std::string> missing;
    for (const auto& path : document["missing"].GetArray()) {
        missing.emplace_back(path.GetString());
    }
    EXPECT_EQ(missing, (std::vector<std::string>{"pipe.wav", "zero.wav", "fifo-pack", "huge-pack"}));

    // A template's picture that is a FIFO or /dev/zero cannot be read: the
    // render refuses it in one line. A sparse 2 GiB file of zeros is no
    // picture: refused as well, without reading it whole.
    const std::string picture = R"({"type":1,"fps":10,"main":"main",
        "comps":[{"name":"main","size":[32,16],"duration":2,
                  "layers":[{"type":1,"uuid":"p","source":"pic","range":[0,2]}]}],
        "assets":[{"key":"pic","type":1,"name":"photo.png","size":[16,16]}]})";
    const struct {
        std::string name;
        std::function<void(const std::string&)> make;
        int code;
    } assets[] = {
        {"fifo-asset", [&](const std::string& n) { fifo(n); }, 1},
        {"zero-asset", [&](const std::string& n) { device(n); }, 1},
        {"huge-asset", [&](const std::string& n) { huge(n); }, 1},
    };
    for (const auto& asset : assets) {
        SCOPED_TRACE(asset.name);
        const std::string folder = templateFolder(dir, asset.name, picture);
        ::mkdir((folder + "/assets").c_str(), 0755);
        asset.make(asset.name + "/assets/photo.png");
        const std::string frame = dir.file(asset.name + ".png");
        const CommandRun run = player({"render", folder, "-o", frame, "--frame", "0"});
        EXPECT_EQ(run.code, asset.code) << run.err;
        EXPECT_EQ(std::filesystem::is_regular_file(frame), asset.code == 0);
        EXPECT_NE(run.err.find(folder + "/assets/photo.png"), std::string::npos) << run.err;
        EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    }
}

// A template's folder or config.json where a project document is expected,
// and a project's folder where a template folder is expected: each command
// names what it was given and what to give instead.
TEST_F(PlayerInputKindsTest, TheWrongKindOfInputIsNamedWithWhatToGive) {
    const std::string templ = templateFolder(dir, "templ", R"({"type":1,"fps":10,"main":"main",
        "comps":[{"name":"main","size":[16,16],"duration":2,"layers":[]}]})");
    ::mkdir(dir.file("proj").c_str(), 0755);
    const std::string project = dir.file("proj/edit.json");
    Orvane::Test::writeFileText(project, R"({"options":{"width":16,"height":16,"fps":25},"base":{"dur_f":2}})");
    const std::string projectFolder = dir.file("proj");
    const std::string config = templ + "/config.json";
    ScopedTempDir outputs{"orvane-player-input-kinds-out"};
    const std::string png = outputs.file("out.png");
    const std::string mp4 = outputs.file("out.mp4");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string line;
    };
    const std::string asTemplate = "this is a template's config.json, not a project document; give the "
                                   "template's folder to info or render";
    const std::string asProjectFolder =
        "it holds the project document " + project + ": give that file instead";
    const Case cases[] = {
        {{"info", config}, 1, asTemplate},
        {{"render", config, "--frame", "0", "-o", png}, 1, asTemplate},
        {{"export", config, "-o", mp4}, 1, asTemplate},
        {{"info", projectFolder}, 1, asProjectFolder},
        {{"render", projectFolder, "--frame", "0", "-o", png}, 1, asProjectFolder},
        {{"export", templ, "-o", mp4}, 2,
         templ + " is a template folder: render it with `orvane-player render " + templ + " -o out.mp4`"},
        {{"export", projectFolder, "-o", mp4}, 2, projectFolder + " is a folder: give the project document in it, " +
                                                      project},
        {{"preview", projectFolder}, 2, "give the project document in it, " + project},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const CommandRun run = player(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        EXPECT_TRUE(namesIn(outputs.path()).empty());
    }
}
