// Names in a template, a project or a replace description that point at
// nothing, and values outside what they mean: each is told in one line that
// names the place and the name, instead of an empty layer, black frames or
// a line about something else.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::occurrences;
using Orvane::Test::ScopedEnv;
using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

class PlayerDanglingNamesTest : public ::testing::Test {
protected:
    CommandRun player(const std::vector<std::string>& args) { return runPlayerWithin(60, args, io); }

    // A 32 x 16 template of two frames at `fps` whose main composition
    // "main" has one layer "red" showing `source`, with `transform`.
    std::string solidTemplate(const std::string& name, const std::string& type, const std::string& fps,
                              const std::string& main, const std::string& source,
                              const std::string& transform = R"({"a":[0,0],"p":[0,0]})",
                              const std::string& colours = R"("bg":"#FF336699")",
                              const std::string& solid = "#FFFF0000") {
        return templateFolder(dir, name,
                              R"({"type":)" + type + R"(,"version":"2.1.0","fps":)" + fps + R"(,"main":)" +
                                  main + R"(,"comps":[{"name":"main","size":[32,16],"duration":2,)" +
                                  colours + R"(,"layers":[{"type":1,"uuid":"red","source":")" + source +
                                  R"(","range":[0,2],"transform":)" + transform +
                                  R"(}]}],"assets":[{"key":"red","type":4,"name":")" + solid +
                                  R"(","size":[32,16]}]})");
    }

    ScopedTempDir dir{"orvane-player-names"};
    ScopedTempDir io{"orvane-player-names-io"};
};

} // namespace

// A "main" naming no composition, and a "type" or "fps" written as a
// string, were all told as "Template invalid: fps 0, size 0x0" and a folder
// "not valid" without a reason; a "source" naming no asset gave an empty
// layer and no line at all.
TEST_F(PlayerDanglingNamesTest, TemplateNamesAndKindsThatPointAtNothingAreNamed) {
    const struct {
        const char* name;
        std::string folder;
        // The player's refusal after "not a valid template folder: DIR/: ";
        // empty when the template plays.
        std::string reason;
        // A warning the engine gives once, when the template plays.
        std::string warning;
        // Render too (info and render read the folder alike; each start
        // costs a GL context's warm-up).
        bool drawn;
    } cases[] = {
        {"main", solidTemplate("main", "1", "25", R"("Main")", "red"),
         R"("main": "Main" names no composition)", "", true},
        {"fps", solidTemplate("fps", "1", R"("30")", R"("main")", "red"),
         R"("fps" is "30", not a number from 1 to 1000)", "", false},
        {"fps and main", solidTemplate("both", "1", "1e-300", "7", "red"),
         R"("fps" is 1e-300, not a number from 1 to 1000; "main" is 7, not a composition's name)", "", false},
        {"type", solidTemplate("type", R"("1")", "25", R"("main")", "red"),
         R"("type" is "1", not an integer)", "", false},
        {"source", solidTemplate("source", "1", "25", R"("main")", "rde"), "",
         R"(Template layer red: "source" "rde" names no asset; the layer shows nothing)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = dir.file(std::string(c.name) + ".png");
        const CommandRun info = player({"info", c.folder});
        const CommandRun render = c.drawn ? player({"render", c.folder, "--frame", "0", "-o", png}) : info;
        if (!c.reason.empty()) {
            const std::string line =
                "orvane-player: not a valid template folder: " + c.folder + "/: " + c.reason + "\n";
            for (const CommandRun* run : {&info, &render}) {
                EXPECT_EQ(run->code, 1) << run->err;
                EXPECT_EQ(run->out, "");
                ASSERT_GE(run->err.size(), line.size()) << run->err;
                EXPECT_EQ(run->err.substr(run->err.size() - line.size()), line) << run->err;
            }
            EXPECT_NE(::access(png.c_str(), F_OK), 0) << "no frame is written";
            continue;
        }
        EXPECT_EQ(render.code, 0) << render.err;
        EXPECT_EQ(occurrences(render.err, c.warning), 1u) << render.err;
        EXPECT_EQ(occurrences(info.err, c.warning), 1u) << info.err;
        EXPECT_NE(info.out.find(R"("valid": true)"), std::string::npos) << info.out;
    }
}

// An opacity "t" of 50 (meant as 50 %) multiplied the layer's colours by 50
// and blew them out; -1 drew below black. Both are held to 0..1 with one
// line naming the layer.
TEST_F(PlayerDanglingNamesTest, LayerOpacityIsHeldToZeroToOne) {
    // A grey 0x60 solid over a background of 0x20.
    const struct {
        const char* t;
        int expected;
        std::string warning;
    } cases[] = {
        {"50", 0x60, R"(RenderLayer: layer red: opacity "t" 50 held to 1; opacity runs from 0 to 1)"},
        {"-1", 0x20, R"(RenderLayer: layer red: opacity "t" -1 held to 0; opacity runs from 0 to 1)"},
        {"0.5", 0x40, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const std::string folder = solidTemplate(std::string("opacity") + c.t, "1", "25", R"("main")", "red",
                                                 std::string(R"({"a":[0,0],"p":[0,0],"t":)") + c.t + "}",
                                                 R"("bg":"#FF202020")", "#FF606060");
        const std::string png = dir.file(std::string("opacity") + c.t + ".png");
        const CommandRun run = player({"render", folder, "--frame", "0", "-o", png});
        ASSERT_EQ(run.code, 0) << run.err;
        if (c.warning.empty()) {
            EXPECT_EQ(run.err.find("opacity"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(occurrences(run.err, c.warning), 1u) << run.err;
        }
        const Png image(png);
        ASSERT_NE(image.dib, nullptr);
        // Blending is 8-bit: within 2 of src * t + bg * (1 - t).
        const std::vector<int> grey = {c.expected, c.expected, c.expected, 255};
        EXPECT_TRUE(near(image.at(16, 8), grey, 2)) << image.at(16, 8)[0];
    }
}

// A media track showing a sub-composite by an id no composite has ("sub2"
// where only "sub1" exists, or one read after it) was valid for info and
// drawn as an empty texture by render with exit 0. Info lists it, and
// render, export and preview refuse it naming the track and the id.
TEST_F(PlayerDanglingNamesTest, SubCompositeIdsThatNameNoCompositeAreRefused) {
    auto picture = [](const std::string& id, const std::string& pack) {
        return R"({"type":0,"base":{"id":")" + id +
               R"(","t_sta":0,"t_off":0,"t_dur":1,"mat":[8,8,1,1,0,1]},)" + R"("media":{"pack":)" + pack +
               "}}";
    };
    auto composite = [](const std::string& name, const std::string& tracks, const std::string& group) {
        return R"({"name":")" + name + R"(","width":16,"height":16,"dur_f":10,"fps":10,"tracks":[)" + tracks +
               R"(],"groups":[{"id":"g","tracks":[")" + group + R"("]}]})";
    };
    const std::string texture = R"({"type":1,"w":16,"h":16,"tex":0})";
    const struct {
        const char* name;
        std::string composites;
        std::string comp;
        // Info's one "missing" entry; empty when the document is valid.
        std::string missing;
    } cases[] = {
        {"known", composite("sub1", picture("inner", texture), "inner"), R"("sub1")", ""},
        {"unknown", composite("sub1", picture("inner", texture), "inner"), R"("sub2")",
         "composite sub2 (track clip)"},
        // A sub-composite shows only those read before it.
        {"later",
         composite("sub1", picture("inner", R"({"type":2,"w":16,"h":16,"comp":"sub2"})"), "inner") + "," +
             composite("sub2", picture("leaf", texture), "leaf"),
         R"("sub2")",
         "composite sub2 (track inner): sub2 is listed after sub1, which shows it; a sub-composite must come "
         "before every composite whose tracks show it"},
        {"no id", composite("sub1", picture("inner", texture), "inner"), "5", "composite 5 (track clip)"},
    };
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string document = dir.file("project.json");
        Orvane::Test::writeFileText(document,
                                    R"({"options":{"width":16,"height":16,"fps":10},"composite":[)" +
                                        c.composites + R"(],"base":{"dur_f":10,"tracks":[)" +
                                        picture("clip", R"({"type":2,"w":16,"h":16,"comp":)" + c.comp + "}") +
                                        R"(],"groups":[{"id":"g","tracks":["clip"]}]}})");
        const CommandRun info = player({"info", document});
        EXPECT_EQ(info.code, 0) << info.err;
        const bool valid = c.missing.empty();
        EXPECT_NE(info.out.find(valid ? R"("valid": true)" : R"("valid": false)"), std::string::npos)
            << info.out;
        EXPECT_NE(info.out.find(R"("missing": [)" + (valid ? std::string() : "\"" + c.missing + "\"") + "]}"),
                  std::string::npos)
            << info.out;
        // Render, export and preview check the document as info does; each
        // start costs a GL context's warm-up, so on one case only.
        if (std::string(c.name) != "unknown") {
            continue;
        }
        EXPECT_NE(info.err.find("resource unavailable: type:2"), std::string::npos) << info.err;
        const std::string line =
            "orvane-player: the project's tracks show composites it does not have: " + c.missing + "\n";
        const std::vector<std::vector<std::string>> commands = {
            {"render", document, "--frame", "0", "-o", dir.file("frame.png")},
            {"export", document, "-o", dir.file("export.mp4")},
            {"preview", document},
        };
        for (const std::vector<std::string>& args : commands) {
            const CommandRun run = player(args);
            EXPECT_EQ(run.code, 1) << args[0] << ": " << run.err;
            EXPECT_EQ(run.err, line) << args[0];
        }
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"project.json"});
    }
}

// What reading a project says names the track it is about, and a track no
// "groups" entry names (neither drawn nor heard: a misspelt "groups" gave
// black, silent frames with no word) is told once and counted by info.
TEST_F(PlayerDanglingNamesTest, ProjectWarningsNameTheTrack) {
    const std::string document = dir.file("project.json");
    Orvane::Test::writeFileText(document, R"({"options":{"width":16,"height":16,"fps":10},"composite":[],
        "base":{"dur_f":10,"tracks":[
          {"type":0,"base":{"id":"clip","t_sta":0,"t_off":0,"t_dur":1},
           "media":{"pack":{"type":2,"w":16,"h":16,"comp":"gone"}}},
          {"type":0,"base":{"id":"bare","t_sta":0,"t_off":0,"t_dur":1}},
          {"type":2,"base":{"id":"title","t_sta":0,"t_off":0,"t_dur":1},"text_o":{"t_attr":{"cont":"A","f_size":"9"}}},
          {"type":1,"base":{"id":"star","t_sta":0,"t_off":0,"t_dur":1},"sticker":{}}],
         "group":[{"id":"g","tracks":["clip","title"]}]}})");
    const CommandRun info = player({"info", document});
    EXPECT_EQ(info.code, 0) << info.err;
    for (
        const std::string& warning : {
            std::string(
                R"(Track clip: resource unavailable: type:2, will replace with texture 0; no composite "gone")"),
            std::string(R"(Media track bare: no "media" object; nothing read)"),
            std::string(R"(Text track title: "t_attr" member "f_size" has the wrong type; it is skipped)"),
            std::string(R"(Sticker track star: "sticker" has no "pack" object)"),
            std::string(
                R"(Track clip: no "groups" entry of the base names it, so it is neither drawn nor heard)"),
            std::string(
                R"(Track title: no "groups" entry of the base names it, so it is neither drawn nor heard)"),
        }) {
        EXPECT_EQ(occurrences(info.err, warning), 1u) << warning << "\n" << info.err;
    }
    EXPECT_NE(info.out.find(R"("ungrouped": 2,)"), std::string::npos) << info.out;
}

// A replace entry of another kind than its slot (a text for a picture, a
// file for a solid) changed nothing and said nothing.
TEST_F(PlayerDanglingNamesTest, ReplaceEntriesOfTheWrongKindAreNamed) {
    const std::string folder =
        templateFolder(dir, "slots", R"({"type":1,"version":"2.1.0","fps":25,"main":"main",
        "comps":[{"name":"main","size":[16,16],"duration":1,"layers":[
          {"type":1,"uuid":"a","source":"photo","range":[0,1]},{"type":1,"uuid":"b","source":"fill","range":[0,1]}]}],
        "assets":[{"key":"photo","type":1,"name":"photo.png","size":[8,8],"ui":{"type":1}},
                  {"key":"fill","type":4,"name":"#FF00FF00","size":[8,8],"ui":{"type":1}}]})");
    ::mkdir((folder + "/assets").c_str(), 0755);
    ASSERT_TRUE(Orvane::Test::writeTestImage(folder + "/assets/photo.png",
                                             Orvane::Test::TestImageFormat::PNG32, 8, 8,
                                             [](int, int) { return Orvane::Test::Rgba8(0, 0, 255, 255); }));
    ASSERT_TRUE(Orvane::Test::writeTestImage(dir.file("other.png"), Orvane::Test::TestImageFormat::PNG32, 8,
                                             8,
                                             [](int, int) { return Orvane::Test::Rgba8(255, 0, 0, 255); }));
    const std::string description = dir.file("replace.json");
    Orvane::Test::writeFileText(description, R"([{"power_text":{"text":"HI"}},{"main_file":")" +
                                                 dir.file("other.png") + R"("}])");
    const CommandRun run =
        player({"render", folder, "--replace", description, "--frame", "0", "-o", dir.file("frame.png")});
    EXPECT_EQ(run.code, 0) << run.err;
    for (const std::string& warning : {
             std::string(
                 R"(Replace: entry 1, a power text, does not fit replaceable asset "photo", a picture or )"
                 R"(video; it changes nothing)"),
             std::string(
                 R"(Replace: entry 2, a media file, does not fit replaceable asset "fill", a solid; it )"
                 R"(changes nothing)"),
         }) {
        EXPECT_EQ(occurrences(run.err, warning), 1u) << warning << "\n" << run.err;
    }
}

// A transition blends its track into the next one of the group only while
// both show: read from a document with the next track starting at the
// end (or with no next track) it was silently never drawn.
TEST_F(PlayerDanglingNamesTest, TransitionsWithNothingToOverlapAreNamed) {
    templateFolder(dir, "fade", R"({"type":1,"mod_type":1,"version":"2.1.0","fps":10,"main":"main",
        "comps":[{"name":"main","size":[16,16],"duration":10,"layers":[
          {"type":1,"uuid":"a","source":"first","range":[0,10]},{"type":1,"uuid":"b","source":"second","range":[0,10]}]}],
        "assets":[{"key":"first","type":4,"name":"#FFFF0000","size":[16,16]},
                  {"key":"second","type":4,"name":"#FF0000FF","size":[16,16]}],
        "transition":{"first":"first","second":"second"}})");
    // A track from `start` for 2 s, with a 1 s transition into the next
    // when `tran`.
    auto track = [](const std::string& id, double start, bool tran) {
        return R"({"type":0,"base":{"id":")" + id + R"(","t_sta":)" + std::to_string(start) +
               R"(,"t_off":0,"t_dur":2},"media":{"pack":{"type":1,"w":16,"h":16,"tex":0})" +
               (tran ? R"(,"tran":{"base":{"type":0,"start":0,"dur":1,"fo_type":2,"ext_type":2,"speed":1},)"
                       R"("tran":{"pack":{"type":10,"w":16,"h":16,"path":"fade"}}})"
                     : "") +
               "}}";
    };
    const std::string document = dir.file("project.json");
    Orvane::Test::writeFileText(document, R"({"options":{"width":16,"height":16,"fps":10},"composite":[],
        "base":{"dur_f":40,"tracks":[)" + track("late", 0, true) +
                                              "," + track("after", 2, false) + "," + track("last", 0, true) +
                                              "," + track("early", 0, true) + "," +
                                              track("overlap", 1, false) + R"(],
         "groups":[{"id":"g1","tracks":["late","after"]},{"id":"g2","tracks":["last"]},
                   {"id":"g3","tracks":["early","overlap"]}]}})");
    const CommandRun info = player({"info", document});
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_EQ(
        occurrences(
            info.err,
            R"(Track late: its transition of 1 s needs track after to start by 1 s, that long )"
            R"(before late ends, but it starts at 2 s; the transition shows only while both tracks do)"),
        1u)
        << info.err;
    EXPECT_EQ(occurrences(info.err,
                          "Track last: its transition has no media track after it in group g2 to lead into; "
                          "it is not drawn"),
              1u)
        << info.err;
    EXPECT_EQ(occurrences(info.err, "its transition"), 2u)
        << "the overlapping pair is not named: " << info.err;
}
