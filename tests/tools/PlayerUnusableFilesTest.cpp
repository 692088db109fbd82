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
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedEnv;
using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

class PlayerUnusableFilesTest : public ::testing::Test {
protected:
    CommandRun player(const std::vector<std::string>& args) { return runPlayerWithin(60, args, io); }

    void writePicture(const std::string& path) {
        ASSERT_TRUE(Orvane::Test::writeTestImage(path, Orvane::Test::TestImageFormat::PNG32, 16, 16,
                                                 [](int, int) { return Orvane::Test::Rgba8(0, 200, 0, 255); }));
    }

    // "valid" of an "info" answer; false when there is none.
    static bool validOf(const std::string& answer) {
        rapidjson::Document document;
        document.Parse(answer.c_str());
        return document.IsObject() && document.HasMember("valid") && document["valid"].IsBool() &&
               document["valid"].GetBool();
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
    EXPECT_FALSE(validOf(info.out)) << info.out;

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

namespace {

// A 16 x 16 layer for each asset key, side by side on a 32 x 16 main
// composition of 2 frames.
std::string templateShowing(const std::vector<std::string>& keys, const std::string& assets) {
    std::string layers;
    for (size_t i = 0; i < keys.size(); ++i) {
        layers += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":")" + keys[i] + R"(","source":")" +
                  keys[i] + R"(","range":[0,2],"transform":{"a":[0,0],"p":[)" + std::to_string(16 * i) +
                  ",0]}}";
    }
    return R"({"type":1,"fps":10,"main":"main",)"
           R"("comps":[{"name":"main","size":[32,16],"duration":2,"layers":[)" +
           layers + R"(]}],"assets":[)" + assets + "]}";
}

} // namespace

// A template's own pictures, videos and image sequences that are there but
// cannot be decoded, numbered files of a sequence that are absent, and
// sequence "preset" entries that name a device, a FIFO or a folder: each
// left its layers out of every frame while render exited 0 and info listed
// nothing. Render refuses, naming them; info lists them and is not valid;
// a --media file standing in for a replaceable one lets the frame be drawn.
TEST_F(PlayerUnusableFilesTest, TemplateAssetsThatCannotBeDecodedAreRefusedUnlessReplaced) {
    const std::string folder = dir.file("assets-kinds");
    const std::string assets = folder + "/assets/";
    std::filesystem::create_directories(assets);
    // Exist, and cannot be decoded.
    Orvane::Test::writeFileText(assets + "text.png", "not a picture\n");
    // A JPEG 2000 file whose header box lies behind 62 empty boxes, past
    // the boxes the reader looks at: signature, file type, the empty boxes,
    // then a header of a 16 x 16 picture of three 8-bit components.
    std::string hidden("\0\0\0\x0CjP  \r\n\x87\n\0\0\0\024ftypjp2 \0\0\0\0jp2 ", 32);
    for (int i = 0; i < 62; ++i) {
        hidden += std::string("\0\0\0\010free", 8);
    }
    hidden += std::string("\0\0\0\x1Ejp2h\0\0\0\x16ihdr\0\0\0\x10\0\0\0\x10\0\x03\x07\x07\0\0", 30);
    ASSERT_TRUE(Orvane::Test::writeFileBytes(assets + "hidden.jp2", hidden.data(), hidden.size()));
    // An MP4 whose index comes last, cut to a third: nothing to open.
    const std::string clip = dir.file("clip.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(clip, 16, 16, 10, 10));
    const std::string whole = Orvane::Test::readFileBytes(clip);
    ASSERT_TRUE(Orvane::Test::writeFileBytes(assets + "cut.mp4", whole.data(), whole.size() / 3));
    // A sequence of three of which the last is text, one whose second is
    // absent, and sequences of presets.
    for (const char* name : {"seq_0.png", "seq_1.png", "gap_0.png", "gap_2.png", "good.png"}) {
        writePicture(assets + name);
    }
    Orvane::Test::writeFileText(assets + "seq_2.png", "not a picture\n");
    ASSERT_EQ(::mkfifo((folder + "/pipe.png").c_str(), 0644), 0);

    struct Row {
        std::string key;
        std::string asset;
        // As info lists it and render names it, and how render says so.
        std::string listed;
        std::string what;
    };
    const std::vector<Row> rows = {
        {"text", R"("name":"text.png")", assets + "text.png", "cannot be decoded"},
        {"jp2", R"("name":"hidden.jp2")", assets + "hidden.jp2", "cannot be decoded"},
        {"cut", R"("name":"cut.mp4")", assets + "cut.mp4", "cannot be decoded"},
        {"seq", R"("name":"seq.png","num":3)", assets + "seq_2.png", "cannot be decoded"},
        {"gap", R"("name":"gap.png","num":3)", assets + "gap_1.png", "cannot be read"},
        {"device", R"("num":2,"preset":["assets/good.png","/dev/zero"])", "/dev/zero", "cannot be read"},
        {"fifo", R"("num":2,"preset":["assets/good.png","pipe.png"])", folder + "/pipe.png",
         "cannot be read"},
        {"folder", R"("num":2,"preset":["assets/good.png","assets"])", folder + "/assets", "cannot be read"},
    };
    // One template for the files that cannot be decoded, one for those that
    // cannot be read, each beside a good picture.
    const std::string frame = dir.file("frame.png");
    for (const std::string what : {"cannot be decoded", "cannot be read"}) {
        SCOPED_TRACE(what);
        std::vector<std::string> keys = {"good"};
        std::string entries = R"({"key":"good","type":1,"name":"good.png","size":[16,16]})";
        std::vector<std::string> listed;
        for (const Row& row : rows) {
            if (row.what == what) {
                keys.push_back(row.key);
                entries += R"(,{"key":")" + row.key + R"(","type":1,"size":[16,16],)" + row.asset + "}";
                listed.push_back(row.listed);
            }
        }
        Orvane::Test::writeFileText(folder + "/config.json", templateShowing(keys, entries));
        const CommandRun info = player({"info", folder});
        EXPECT_EQ(info.code, 0) << info.err;
        EXPECT_EQ(missingOf(info.out), listed) << info.out;
        EXPECT_FALSE(validOf(info.out)) << info.out;
        const CommandRun run = player({"render", folder, "--frame", "0", "-o", frame});
        EXPECT_EQ(run.code, 1) << run.err;
        listed.push_back(what);
        expectOneLineNaming(run, listed);
        EXPECT_FALSE(std::filesystem::exists(frame));
    }

    // Replaceable, the undecodable picture gives way to the caller's file.
    Orvane::Test::writeFileText(
        folder + "/config.json",
        templateShowing({"text", "good"}, R"({"key":"text","type":1,"name":"text.png","size":[16,16],"ui":{}},
                                             {"key":"good","type":1,"name":"good.png","size":[16,16]})"));
    const std::string media = dir.file("media.png");
    ASSERT_TRUE(Orvane::Test::writeTestImage(media, Orvane::Test::TestImageFormat::PNG32, 16, 16,
                                             [](int, int) { return Orvane::Test::Rgba8(0, 0, 255, 255); }));
    const CommandRun info = player({"info", folder, "--media", media});
    EXPECT_EQ(missingOf(info.out), std::vector<std::string>{}) << info.out;
    EXPECT_TRUE(validOf(info.out)) << info.out;
    const CommandRun run = player({"render", folder, "--media", media, "--frame", "0", "-o", frame});
    ASSERT_EQ(run.code, 0) << run.err;
    Png drawn(frame);
    ASSERT_NE(drawn.dib, nullptr);
    // The caller's blue, then the template's own green picture.
    EXPECT_TRUE(near(drawn.at(8, 8), {0, 0, 255, 255}, 2));
    EXPECT_TRUE(near(drawn.at(24, 8), {0, 200, 0, 255}, 2));
}

// Files a --replace description names ("main_file" of an entry, "file" of a
// precise element, "font_file" of a text's attributes; a dynamic template's
// "main_file" and segment elements alike) that are absent or are no picture,
// video or font: the engine logged an error and drew the template's
// placeholder with exit 0, and info listed nothing. Render refuses with one
// line naming the file and why; info lists it and is not valid.
TEST_F(PlayerUnusableFilesTest, FilesOfAReplaceDescriptionAreCheckedAsMediaFilesAre) {
    const std::string slots = templateFolder(dir, "slots", R"({"type":1,"fps":10,"main":"main",
        "comps":[{"name":"main","size":[32,16],"duration":2,"layers":[
            {"type":1,"uuid":"m","source":"slot","range":[0,2]},
            {"type":1,"uuid":"t","source":"title","range":[0,2],"transform":{"a":[0,0],"p":[16,0]}}]}],
        "assets":[{"key":"slot","type":1,"name":"slot.png","size":[16,16],"ui":{"type":1},"ui_key":"photo"},
                  {"key":"title","type":1,"name":"title.png","size":[16,16],
                   "ui":{"type":2,"editSize":[16,16]}}]})");
    ::mkdir((slots + "/assets").c_str(), 0755);
    writePicture(slots + "/assets/slot.png");
    writePicture(slots + "/assets/title.png");
    const std::string dynamic = templateFolder(dir, "dynamic", R"({"type":2,"fps":25,"size":[16,16],
        "expand":0,
        "sources":[{"name":"src","size":[16,16],"duration":10,"fps":25,"layers":[
            {"type":1,"uuid":"img","ui_key":"_dynamic_img_","source":"black","range":[0,0,10]}]}],
        "segments":[{"name":"seg","size":[16,16],"duration":10,"fps":25,"layers":[
            {"type":1,"uuid":"slot","ui_key":"dimg_title","source":"s1","range":[0,0,10]},
            {"type":1,"uuid":"logo","ui_key":"dimg_logo","source":"black","range":[0,0,10]}]}],
        "assets":[{"key":"s1","type":3,"name":"src"},
                  {"key":"black","type":4,"name":"#FF000000","size":[16,16]}]})");
    const std::string good = dir.file("good.png");
    writePicture(good);
    const std::string text = dir.file("text.png");
    Orvane::Test::writeFileText(text, "not a picture\n");
    const std::string fake = dir.file("fake.ttf");
    Orvane::Test::writeFileText(fake, "not a font\n");
    const std::string gone = dir.file("gone.mp4");
    const std::string noFont = dir.file("gone.ttf");

    // Each named file with why it cannot be used, in the order info lists
    // them: pictures and videos, then fonts.
    using Named = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* name;
        std::string folder;
        std::string description;
        Named files;
    } cases[] = {
        {"ordinary", slots,
         R"([{"main_file":")" + gone + R"("},
             {"type":2,"attr":{"text":"A","font_file":")" + noFont + R"("}},
             {"main_file":")" + text + R"("},
             {"power_text":{"text":"A","font_file":")" + fake + R"("},
              "replaces":[{"type":1,"d_key":"photo","file":")" + dir.path() + R"("}]}])",
         {{gone, "no such file"},
          {text, "not a picture or video"},
          {dir.path(), "a folder"},
          {noFont, "no such file"},
          {fake, "not a font file"}}},
        {"dynamic", dynamic,
         R"([{"main_file":")" + text + R"("},
             {"main_file":")" + good + R"(",
              "replaces":[{"type":1,"d_key":"dimg_logo","file":")" + gone + R"("}]}])",
         {{text, "not a picture or video"}, {gone, "no such file"}}},
    };
    const std::string description = dir.file("replace.json");
    const std::string frame = dir.file("frame.png");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Orvane::Test::writeFileText(description, c.description);
        std::vector<std::string> listed;
        std::vector<std::string> named = {"replace description " + description};
        for (const auto& file : c.files) {
            listed.push_back(file.first);
            named.push_back(file.first + " (" + file.second);
        }
        const CommandRun info = player({"info", c.folder, "--replace", description});
        EXPECT_EQ(info.code, 0) << info.err;
        EXPECT_EQ(missingOf(info.out), listed) << info.out;
        EXPECT_FALSE(validOf(info.out)) << info.out;
        const CommandRun run =
            player({"render", c.folder, "--replace", description, "--frame", "0", "-o", frame});
        EXPECT_EQ(run.code, 1) << run.err;
        expectOneLineNaming(run, named);
        EXPECT_FALSE(std::filesystem::exists(frame));
    }
}

// An audio track whose clip-sequence text gives nothing to play (nested past
// the reader's depth, no JSON object, no clip, no length) was left out of
// the mix: info answered valid with "audio": 0 and render and export wrote
// a movie without sound, exit 0. Such a sequence is refused as an
// undecodable file is, named by the start of its text; one with a clip of
// sound is heard.
TEST_F(PlayerUnusableFilesTest, AudioClipSequencesThatGiveNothingToPlayAreRefused) {
    ASSERT_TRUE(Orvane::Test::writeTestAudio(dir.file("tone.wav"), 1.0));
    // As the document's JSON string holds it.
    const auto quotedJson = [](const std::string& json) {
        std::string quoted;
        for (char c : json) {
            quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
        }
        return quoted;
    };
    // One audio track for each sequence.
    const auto document = [&](const std::vector<std::string>& sequences) {
        std::string tracks;
        for (size_t i = 0; i < sequences.size(); ++i) {
            tracks += std::string(i == 0 ? "" : ",") + R"({"type":3,"id":"a)" + std::to_string(i) +
                      R"(","start":0,"offset":0,"dur":1,"pack":")" + quotedJson(sequences[i]) + R"("})";
        }
        const std::string path = dir.file("sequence.json");
        Orvane::Test::writeFileText(path, R"({"options":{"width":16,"height":16,"fps":25},"base":{"dur_f":25,
            "tracks":[)" + tracks + "]}}");
        return path;
    };
    const std::string deep = R"({"list":)" + std::string(600, '[') + std::string(600, ']') + "}";
    const std::vector<std::string> refused = {deep, "{not json}", R"({"list":[]})",
                                              R"({"list":[{"duration":0,"path":"tone.wav"}]})"};
    const std::vector<std::string> listed = {
        "clip sequence " + deep.substr(0, 40) + "...",
        "clip sequence {not json}",
        R"(clip sequence {"list":[]})",
        R"(clip sequence {"list":[{"duration":0,"path":"tone.wav"...)",
    };
    const std::string project = document(refused);
    const CommandRun info = player({"info", project});
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_EQ(missingOf(info.out), listed) << info.out;
    EXPECT_FALSE(validOf(info.out)) << info.out;
    for (const std::string command : {"render", "export"}) {
        const std::string movie = dir.file(command + ".mp4");
        const CommandRun run = command == "render"
                                   ? player({"render", project, "--preset", "ultrafast", "-o", movie})
                                   : player({"export", project, "-o", movie});
        EXPECT_EQ(run.code, 1) << command << ": " << run.err;
        std::vector<std::string> named = listed;
        named.push_back("cannot be decoded");
        expectOneLineNaming(run, named);
        EXPECT_FALSE(std::filesystem::exists(movie)) << command;
    }
    const CommandRun heard =
        player({"info", document({R"({"width":16,"height":16,"fps":25,"sample_rate":44100,"channels":1,)"
                                  R"("list":[{"duration":1,"path":"tone.wav"}]})"})});
    EXPECT_EQ(heard.code, 0) << heard.err;
    EXPECT_EQ(missingOf(heard.out), std::vector<std::string>{}) << heard.out;
    EXPECT_TRUE(validOf(heard.out)) << heard.out;
    EXPECT_NE(heard.out.find("\"audio\": 1,"), std::string::npos) << heard.out;
}

namespace {

// The files under "datas/" a template names: a layer's animated transform,
// its mask, an effect's data and a text asset's text. Each as it loads, then
// broken: a transform file holding an object, a mask cut short, a text file
// holding an array and an effect's data a bare number.
struct DataFileRow {
    const char* file;
    const char* key;
    const char* good;
    const char* broken;
    const char* brokenWhy;
};
const DataFileRow kDataFileRows[] = {
    {"move.json", "\"transform\" of layer \"moved\"", R"([{"a":[0,0],"p":[0,0]},{"a":[0,0],"p":[1,0]}])",
     R"({"a":[0,0],"p":[0,0]})", "it holds an object, not an array"},
    {"shape.json", "\"mask\" of layer \"masked\"",
     R"({"index":0,"data":[[{"lines":[[[0,0],[64,0]],[[64,0],[64,48]],[[64,48],[0,48]]]}]]})", R"({"index":0,)",
     "a JSON syntax error at line 1, column 12"},
    {"gamma.json", "\"data\" of effect \"JW_Gamma\" of layer \"toned\"", "[1.0,1.0]", "7",
     "it holds a number, not an array"},
    {"words.json", "\"text_anim\" of asset \"words\"", R"({"text_property":{"default":"A","size":12}})", "[1]",
     "it holds an array, not an object"},
};

// A 64 x 48 template of 2 frames whose layers name every kind of data file.
std::string dataFilesTemplate(const std::string& head) {
    return "{" + head + R"(,"version":"2.3.0","fps":10,"main":"main","size":[64,48],
        "comps":[{"name":"main","size":[64,48],"duration":2,"layers":[
            {"type":1,"uuid":"moved","source":"solid","range":[0,2],"transform":"move.json"},
            {"type":1,"uuid":"masked","source":"solid","range":[0,2],"mask":"shape.json"},
            {"type":1,"uuid":"toned","source":"solid","range":[0,2],
             "effects":[{"name":"JW_Gamma","data":"gamma.json"}]},
            {"type":1,"uuid":"text","source":"words","range":[0,2]}]}],
        "assets":[{"key":"solid","type":4,"name":"#FF00FF00","size":[16,16]},
                  {"key":"words","type":6,"text_anim":"words.json","size":[32,16]}]})";
}

struct DataFileCase {
    const char* kind;
    // What config.json says the template is.
    const char* head;
};

class PlayerDataFilesTest : public PlayerUnusableFilesTest, public ::testing::WithParamInterface<DataFileCase> {};

} // namespace

// A data file under "datas/" of a template, of a filter, sticker or camera
// template laid over it, or of a template folder a project names, that is
// missing or does not hold what its loader reads: the layer lost its motion,
// mask, effect or text while the command exited 0 and info listed nothing.
// Info lists each file; every command that draws refuses with one line
// naming each file, the key that names it and why, and writes nothing.
TEST_P(PlayerDataFilesTest, DataFilesThatCannotBeUsedAreListedAndRefused) {
    const DataFileCase& c = GetParam();
    const std::string kind = c.kind;
    const bool project = kind == "pack";
    const std::string folder = templateFolder(dir, kind, dataFilesTemplate(c.head));
    ::mkdir((folder + "/datas").c_str(), 0755);
    const std::string base = templateFolder(dir, "base", R"({"type":1,"fps":10,"main":"main",
        "comps":[{"name":"main","size":[64,48],"duration":2,"layers":[]}]})");
    const std::string document = dir.file("project.json");
    Orvane::Test::writeFileText(document, R"({"options":{"width":64,"height":48,"fps":10},"composite":[],
        "base":{"dur_f":2,"tracks":[{"type":1,
            "base":{"id":"s","t_sta":0.0,"t_off":0.0,"t_dur":0.2,"mat":[32,24,1,1,0,1]},
            "sticker":{"pack":{"type":5,"w":64,"h":48,"path":"pack","ext":{}}}}],
        "groups":[{"id":"g","tracks":["s"]}]}})");
    // What info describes and what render draws: the template itself, or
    // the overlay over an empty one, or the project.
    std::vector<std::string> input = {project ? document : kind == "main" ? folder : base};
    if (kind == "filter" || kind == "sticker" || kind == "camera") {
        input.insert(input.end(), {"--" + std::string(kind == "camera" ? "camera-template" : kind), folder});
    }
    auto command = [&input](const std::string& name, const std::vector<std::string>& more) {
        std::vector<std::string> args = {name, input.front()};
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), input.begin() + 1, input.end());
        return args;
    };
    ScopedTempDir out("orvane-player-datas-out");
    std::vector<std::vector<std::string>> draws = {command("render", {"--frame", "0", "-o", out.file("f.png")})};
    if (project) {
        draws.push_back(command("export", {"-o", out.file("e.mp4")}));
        draws.push_back(command("preview", {}));
    }
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);

    auto writeAll = [&folder](bool good) {
        for (const DataFileRow& row : kDataFileRows) {
            Orvane::Test::writeFileText(folder + "/datas/" + row.file, good ? row.good : row.broken);
        }
    };
    // As the project names them: from its folder.
    const std::string shown = project ? "pack/datas/" : folder + "/datas/";

    // Readable, they load and the frame is drawn.
    writeAll(true);
    CommandRun run = player(draws.front());
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(out.file("f.png")));
    std::filesystem::remove(out.file("f.png"));

    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "broken");
        if (missing) {
            for (const DataFileRow& row : kDataFileRows) {
                std::filesystem::remove(folder + "/datas/" + row.file);
            }
        } else {
            writeAll(false);
        }
        const CommandRun info = player(command("info", {}));
        EXPECT_EQ(info.code, 0) << info.err;
        EXPECT_FALSE(validOf(info.out)) << info.out;
        std::vector<std::string> listed = missingOf(info.out);
        std::sort(listed.begin(), listed.end());
        std::vector<std::string> named = {"template data files cannot be used"};
        std::vector<std::string> files;
        for (const DataFileRow& row : kDataFileRows) {
            files.push_back(shown + row.file);
            named.push_back(shown + row.file + ": " + (missing ? "no such file" : row.brokenWhy));
            named.push_back(std::string(", named by ") + row.key);
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(listed, files) << info.out;
        // The project's commands share one check: the broken files are
        // shown refused by render alone.
        for (size_t i = 0; i < (missing ? draws.size() : 1); ++i) {
            const std::vector<std::string>& args = draws[i];
            SCOPED_TRACE(args.front());
            run = player(args);
            EXPECT_EQ(run.code, 1) << run.err;
            expectOneLineNaming(run, named);
        }
        EXPECT_EQ(namesIn(out.path()), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(TemplateKinds, PlayerDataFilesTest,
                         ::testing::Values(DataFileCase{"main", R"("type":513)"},
                                           DataFileCase{"filter", R"("type":516)"},
                                           DataFileCase{"sticker", R"("type":640)"},
                                           DataFileCase{"camera", R"("type":768,"camera":{"filling":0})"},
                                           DataFileCase{"pack", R"("type":513,"mod_type":66)"}),
                         [](const ::testing::TestParamInfo<DataFileCase>& info) {
                             return std::string(info.param.kind);
                         });
