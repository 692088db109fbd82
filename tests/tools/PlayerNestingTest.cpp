// Compositions that show themselves, or nest past the limit, in every kind of
// template the player loads: overlays, dynamic templates, the templates a
// project names. Each is broken at load with one line, and what info says
// is what render and export meet.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

// Named: the unity batch holds other files' names.
namespace PlayerNesting {

const char* const kLoopLine = "would draw itself through layer";
const char* const kCutLine = "Compositions nest deeper than 64 levels";
// Said while drawing when a nesting was not cut at load.
const char* const kDrawnEmptyLine = "drawn empty";
const std::vector<int> kGreen = {0, 255, 0, 255};
// Solid colours drawn untransformed over an opaque frame: only rounding.
constexpr int kTolerance = 2;

// 16 x 16 white, 3 frames.
const char* kPlain = R"({"type":1,"fps":25,"main":"main","comps":[
    {"name":"main","size":[16,16],"duration":3,"bg":"#FFFFFFFF","layers":[]}]})";

std::string join(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ",") + part;
    }
    return text;
}

// Compositions c0 (the main one) .. c<count-1> of 16 x 16, each showing a
// green solid over the composition `next(i)` shows (none when negative),
// for a template of `type`; `extra` adds members (a sticker's placement).
std::string linked(int type, int count, int (*next)(int, int), const std::string& extra = "") {
    std::vector<std::string> comps;
    std::vector<std::string> assets = {R"({"key":"green","type":4,"name":"#FF00FF00","size":[16,16]})"};
    for (int i = 0; i < count; ++i) {
        const std::string name = "c" + std::to_string(i);
        std::string layers;
        const int target = next(i, count);
        if (target >= 0) {
            layers = R"({"type":1,"uuid":"to)" + std::to_string(target) + R"(","source":"k)" + std::to_string(target) +
                     R"(","range":[0,3]},)";
        }
        layers += R"({"type":1,"uuid":"g)" + std::to_string(i) +
                  R"(","source":"green","range":[0,3],"transform":{"a":[0,0],"p":[0,0]}})";
        comps.push_back(R"({"name":")" + name + R"(","size":[16,16],"duration":3,"layers":[)" + layers + "]}");
        assets.push_back(R"({"key":"k)" + std::to_string(i) + R"(","type":3,"name":")" + name + R"("})");
    }
    return R"({"type":)" + std::to_string(type) + R"(,"fps":25,"main":"c0",)" + extra + R"("comps":[)" + join(comps) +
           R"(],"assets":[)" + join(assets) + "]}";
}

int ring(int i, int count) {
    return (i + 1) % count;
}
int chain(int i, int count) {
    return i + 1 < count ? i + 1 : -1;
}

const char* kStickerPlacement = R"("sticker":{"absolute":false,"anchor":5,"position":[50,50]},)";
const char* kCameraSettings = R"("camera":{"camera_Key":"cam","filling":0},)";

class PlayerNestingTest : public ::testing::Test {
protected:
    std::string folder(const std::string& name, const std::string& json) { return templateFolder(dir, name, json); }
    CommandRun player(const std::vector<std::string>& args, const std::string& cwd = "") {
        return runCommand(ORVANE_PLAYER_PATH, args, dir, cwd);
    }

    ScopedTempDir dir{"orvane-player-nesting"};
    std::string plain = folder("plain", kPlain);
};

// 16 x 16 white, 3 frames, whose compositions bear the overlays' names: c0
// shows c1, which shows c2.
const char* kSameNames = R"({"type":1,"fps":25,"main":"c0","comps":[
    {"name":"c0","size":[16,16],"duration":3,"bg":"#FFFFFFFF","layers":[{"type":1,"uuid":"b","source":"k1","range":[0,3]}]},
    {"name":"c1","size":[16,16],"duration":3,"layers":[{"type":1,"uuid":"b","source":"k2","range":[0,3]}]},
    {"name":"c2","size":[16,16],"duration":3,"layers":[]}],
    "assets":[{"key":"k1","type":3,"name":"c1"},{"key":"k2","type":3,"name":"c2"}]})";

TEST_F(PlayerNestingTest, OverlayLoopsAreBrokenAtLoad) {
    const std::string sameNames = folder("same-names", kSameNames);
    struct Kind {
        const char* option;
        int type;
        const char* extra;
    } kinds[] = {
        {"--filter", 4, ""}, {"--sticker", 128, kStickerPlacement}, {"--camera-template", 256, kCameraSettings}};
    for (const Kind& kind : kinds) {
        for (int count : {1, 3}) {
            SCOPED_TRACE(std::string(kind.option) + " ring of " + std::to_string(count));
            const std::string overlay = folder("o" + std::to_string(kind.type) + "-" + std::to_string(count),
                                               linked(kind.type, count, ring, kind.extra));
            // Over a template whose compositions bear the same names: each
            // template's names are its own.
            const CommandRun run =
                player({"render", count == 1 ? plain : sameNames, "--frames", "0-2", "-o", dir.file("f%d.png"),
                        kind.option, overlay});
            ASSERT_EQ(run.code, 0) << run.err;
            EXPECT_NE(run.err.find("Composition c0 " + std::string(kLoopLine)), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find(kDrawnEmptyLine), std::string::npos) << run.err;
            // The overlay's own solid is still drawn, over the white frame.
            Png first(dir.file("f0.png"));
            ASSERT_NE(first.dib, nullptr);
            EXPECT_TRUE(near(first.at(8, 8), kGreen, kTolerance))
                << first.at(8, 8)[0] << "," << first.at(8, 8)[1] << "," << first.at(8, 8)[2];
        }
    }
}

// The main composition shown by itself, flattened or not, or through a ring
// of others: told in the line every other loop gets, the rest drawn.
TEST_F(PlayerNestingTest, TheMainCompositionShowingItselfIsToldAsEveryLoop) {
    const std::string collapsed = [] {
        std::string json = linked(1, 1, ring);
        return json.replace(json.find(R"("type":1,"uuid":"to0")"), 8, R"("type":131073)");
    }();
    const struct {
        const char* name;
        std::string json;
    } cases[] = {{"itself", linked(1, 1, ring)}, {"collapsed", collapsed}, {"ring", linked(1, 3, ring)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.file(std::string(c.name) + ".png");
        const CommandRun run = player({"render", folder(c.name, c.json), "--frame", "0", "-o", out});
        ASSERT_EQ(run.code, 0) << run.err;
        const size_t at = run.err.find(kLoopLine);
        EXPECT_NE(at, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(kLoopLine, at + 1), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("c0 would draw itself through layer to0; the layer is left empty"), std::string::npos)
            << run.err;
        Png frame(out);
        ASSERT_NE(frame.dib, nullptr);
        EXPECT_TRUE(near(frame.at(8, 8), kGreen, kTolerance));
    }
}

TEST_F(PlayerNestingTest, OverlayChainsAreCutAtTheNestingLimit) {
    // 70 compositions: the sticker's main one lies one below the frame's,
    // so the layer of the 63rd that shows the 64th is the first cut.
    const std::string sticker = folder("chain", linked(128, 70, chain, kStickerPlacement));
    const CommandRun run = player({"render", plain, "--frame", "0", "-o", dir.file("out.png"), "--sticker", sticker});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find(kCutLine), std::string::npos) << run.err;
    // Compositions are named as config.json writes them.
    EXPECT_NE(run.err.find("the first to63 of composition c62)"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(kDrawnEmptyLine), std::string::npos) << run.err;
}

// A dynamic template of one segment "seg" whose slot is reached through
// `others` (each "o<i>" showing the next, the last the source "src"); the
// members given replace the defaults.
std::string dynamicChain(int others, const std::string& fps = "25") {
    std::vector<std::string> comps;
    std::vector<std::string> assets = {R"({"key":"ph","type":4,"name":"#FF808080","size":[16,16]})",
                                       R"({"key":"src_k","type":3,"name":"src"})"};
    for (int i = 0; i < others; ++i) {
        const std::string next = i + 1 < others ? "o" + std::to_string(i + 1) + "_k" : "src_k";
        comps.push_back(R"({"name":"o)" + std::to_string(i) +
                        R"(","size":[16,16],"duration":50,"fps":25,"layers":[{"type":1,"uuid":"l","source":")" + next +
                        R"(","range":[0,0,50]}]})");
        assets.push_back(R"({"key":"o)" + std::to_string(i) + R"(_k","type":3,"name":"o)" + std::to_string(i) +
                         R"("})");
    }
    const std::string first = others > 0 ? "o0_k" : "src_k";
    return R"({"type":2,"fps":)" + fps + R"(,"size":[16,16],
        "sources":[{"name":"src","size":[16,16],"duration":50,"fps":25,"layers":[
            {"type":1,"uuid":"img","ui_key":"_dynamic_img_","source":"ph","range":[0,0,50]}]}],
        "others":[)" +
           join(comps) + R"(],
        "segments":[{"name":"seg","size":[16,16],"duration":50,"fps":25,"layers":[
            {"type":1,"uuid":"s","source":")" +
           first + R"(","range":[0,0,50]}]}],
        "assets":[)" +
           join(assets) + "]}";
}

// The source "a" shows the segment "z" that shows it; "a" comes first by name.
const char* kSourceShowsItsSegment = R"({"type":2,"fps":25,"size":[16,16],
    "sources":[{"name":"a","size":[16,16],"duration":50,"fps":25,"layers":[
        {"type":1,"uuid":"img","ui_key":"_dynamic_img_","source":"ph","range":[0,0,50]},
        {"type":1,"uuid":"back","source":"z_k","range":[0,0,50]}]}],
    "segments":[{"name":"z","size":[16,16],"duration":50,"fps":25,"layers":[
        {"type":1,"uuid":"s","source":"a_k","range":[0,0,50]}]}],
    "assets":[{"key":"ph","type":4,"name":"#FF808080","size":[16,16]},
        {"key":"a_k","type":3,"name":"a"},{"key":"z_k","type":3,"name":"z"}]})";

TEST_F(PlayerNestingTest, DynamicInfoAndRenderAgree) {
    const std::string media = dir.file("blue.png");
    Orvane::Test::writeTestImage(media, Orvane::Test::TestImageFormat::PNG32, 16, 16,
                                 [](int, int) { return Orvane::Test::Rgba8(0, 0, 255, 255); });
    struct Case {
        const char* name;
        std::string json;
        // Empty: info tells 50 frames and render draws the file.
        std::string line;
    } cases[] = {
        // The segment lies one below the frame: through 61 others the
        // source is drawn 64 deep, through 62 it would be 65.
        {"within", dynamicChain(61), ""},
        {"past", dynamicChain(62), "orvane-player: the dynamic template builds no frames around the given files\n"},
        {"loop", kSourceShowsItsSegment, ""},
        {"rate", dynamicChain(1, "1e-300"), ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folderPath = folder(c.name, c.json);
        if (std::string(c.name) == "rate") {
            c.line = "orvane-player: not a valid template folder: " + folderPath +
                     "/: \"fps\" is 1e-300, not a number from 1 to 1000\n";
        }
        const CommandRun info = player({"info", folderPath, "--media", media, "--loglevel", "quiet"});
        const std::string out = dir.file(std::string(c.name) + ".png");
        const CommandRun render =
            player({"render", folderPath, "--media", media, "--frame", "0", "-o", out, "--loglevel", "quiet"});
        if (c.line.empty()) {
            EXPECT_EQ(info.code, 0) << info.err;
            EXPECT_NE(info.out.find("\"frames\": 50,"), std::string::npos) << info.out;
            EXPECT_EQ(render.code, 0) << render.err;
            Png frame(out);
            // The file fills the source composition.
            EXPECT_TRUE(frame.dib != nullptr && near(frame.at(8, 8), {0, 0, 255, 255}, kTolerance));
        } else {
            EXPECT_EQ(info.code, 1);
            EXPECT_EQ(info.err, c.line);
            EXPECT_EQ(render.code, 1);
            EXPECT_EQ(render.err, c.line);
        }
    }
}

TEST_F(PlayerNestingTest, ProjectTemplatesThatShowThemselvesExport) {
    // A track filter and a sticker track, each a template whose composition
    // shows itself under its green solid.
    const std::string self = R"({"type":1,"mod_type":%d,"main":"main","fps":30,"size":[16,16],
        "comps":[{"name":"main","size":[16,16],"duration":30,"layers":[
            {"type":1,"uuid":"self","source":"k","range":[0,30]},
            {"type":1,"uuid":"w","source":"green","range":[0,30],"transform":{"a":[0,0],"p":[0,0]}}]}],
        "assets":[{"key":"green","type":4,"name":"#FF00FF00","size":[16,16]},{"key":"k","type":3,"name":"main"}]})";
    const auto withModule = [&self](int module) {
        std::string text = self;
        return text.replace(text.find("%d"), 2, std::to_string(module));
    };
    ::mkdir(dir.file("looks").c_str(), 0755);
    ::mkdir(dir.file("stickers").c_str(), 0755);
    folder("looks/self", withModule(2));
    folder("stickers/self", withModule(66));
    Orvane::Test::writeTestImage(dir.file("white.png"), Orvane::Test::TestImageFormat::PNG32, 32, 32,
                                 [](int, int) { return Orvane::Test::Rgba8(255, 255, 255, 255); });
    const std::string document = dir.file("project.json");
    Orvane::Test::writeFileText(document, R"({"options":{"width":32,"height":32,"fps":30},"composite":[],
        "base":{"dur_f":30,"tracks":[
        {"type":0,"base":{"id":"t","t_sta":0.0,"t_off":0.0,"t_dur":1.0,"mat":[16,16,1,1,0,1],
          "f_eff":{"filters":[{"base":{"type":4,"start":0.0,"dur":1.0,"fo_type":0,"ext_type":0,"speed":1.0},
            "filter":{"alpha":1.0,"pack":{"type":9,"w":16,"h":16,"path":"looks/self","ext":{}}}}]}},
          "media":{"speed":1.0,"pack":{"type":4,"w":32,"h":32,"path":"white.png"}}},
        {"type":1,"base":{"id":"s","t_sta":0.0,"t_off":0.0,"t_dur":1.0,"loop":true,"mat":[8,8,1,1,0,1]},
          "sticker":{"pack":{"type":5,"w":16,"h":16,"path":"stickers/self","ext":{}}}}],
        "groups":[{"id":"g","tracks":["t"]},{"id":"g2","tracks":["s"]}]}})");
    const CommandRun info = player({"info", document});
    EXPECT_EQ(info.code, 0) << info.err;
    const CommandRun exported = player({"export", document, "-o", dir.file("out.mp4"), "--loglevel", "error"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    EXPECT_NE(exported.err.find(kLoopLine), std::string::npos) << exported.err;
    const CommandRun frame = player({"render", document, "--frame", "10", "-o", dir.file("p.png")});
    ASSERT_EQ(frame.code, 0) << frame.err;
    Png picture(dir.file("p.png"));
    ASSERT_NE(picture.dib, nullptr);
    // The filter's green covers the track.
    EXPECT_TRUE(near(picture.at(24, 24), kGreen, kTolerance))
        << picture.at(24, 24)[0] << "," << picture.at(24, 24)[1] << "," << picture.at(24, 24)[2];
}

} // namespace PlayerNesting
