// orvane-player on drawing graphs whose paths double with every level:
// towers of precompositions each shown several times by the one above (at
// one time or at several), and chains of layers whose frame effect names
// the next layer twice. Drawing, the sound spans of a dynamic template,
// replacing by UI key and the source times each visit a composition or a
// layer once for each time it is shown at, so such a graph costs what its
// few dozen layers cost. On a player that walked every path these would run
// for minutes and gigabytes: each run is held to a time and an
// address-space limit, so such a player fails here at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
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

// Compositions t0 to t<levels-1>, 16 x 16, ten frames; each but the last
// shows the next through two layers at (0, 0), through one shared asset or
// (ownSources) an asset per layer. The last one's two layers show `leaf`
// with the UI key "logo". Their layers as the list of a composition.
std::string towerComps(int levels, bool ownSources, const std::string& leaf, std::string& assets) {
    std::string comps;
    for (int i = 0; i < levels; ++i) {
        const bool last = i + 1 == levels;
        std::string layers;
        for (int j = 0; j < 2; ++j) {
            const std::string next = "t" + std::to_string(i + 1) + (ownSources ? "_" + std::to_string(j) : "");
            layers += std::string(j == 0 ? "" : ",") + R"({"type":1,"uuid":"l)" + std::to_string(j) +
                      R"(","source":")" + (last ? leaf : next) + R"(","range":[0,0,10])" +
                      (last ? R"(,"ui_key":"logo")" : "") + R"(,"transform":{"a":[0,0],"p":[0,0]}})";
            if (!last && (ownSources || j == 0)) {
                assets += R"(,{"key":")" + next + R"(","type":3,"name":"t)" + std::to_string(i + 1) + R"("})";
            }
        }
        comps += std::string(i == 0 ? "" : ",") + R"({"name":"t)" + std::to_string(i) +
                 R"(","size":[16,16],"duration":10,"fps":25)" + (i == 0 ? R"(,"bg":"#FFFFFFFF")" : "") +
                 R"(,"layers":[)" + layers + "]}";
    }
    return comps;
}

// An ordinary template whose main composition is the tower's top; the leaf
// is a red 8 x 8 solid.
std::string towerTemplate(int levels, bool ownSources) {
    std::string assets = R"({"key":"red","type":4,"name":"#FFFF0000","size":[8,8]})";
    const std::string comps = towerComps(levels, ownSources, "red", assets);
    return R"({"type":1,"version":"2.0.0","fps":25,"main":"t0","comps":[)" + comps + R"(],"assets":[)" + assets +
           "]}";
}

// Frames of a time-shifted tower, and how many later the layers of each
// level show the one below: "later" starts that many frames early, "ahead"
// maps its time there through a time remap (both held to the last frame).
constexpr int kShiftFrames = 64;
constexpr int kLaterFrames = 4;
constexpr int kAheadFrames = 12;

// A tower of `levels` compositions of 64 x 4 and 64 frames, t0 (on white) the
// main one of a template of `type` (with `extra` members), each but the last
// showing the next through three layers: at its own time, kLaterFrames and
// kAheadFrames later. The last shows a red 1 x 4 bar at x = f at its frame f.
// Paths to the bar: 3^(levels - 1), at a few dozen frames.
std::string shiftedTower(int levels, int type, const std::string& extra, std::string& bars, std::string& ahead) {
    const std::string range = ",0," + std::to_string(kShiftFrames) + "]";
    std::string comps;
    std::string assets = R"({"key":"bar","type":4,"name":"#FFFF0000","size":[1,4]})";
    for (int i = 0; i < levels; ++i) {
        const std::string next = "t" + std::to_string(i + 1);
        const std::string layers =
            i + 1 == levels
                ? R"({"type":1,"uuid":"bar","source":"bar","range":[0)" + range + R"(,"transform":"bars.json"})"
                : R"({"type":1,"uuid":"now","source":")" + next + R"(","range":[0)" + range +
                      R"(},{"type":1,"uuid":"later","source":")" + next + R"(","range":[-)" +
                      std::to_string(kLaterFrames) + range + R"(},{"type":1,"uuid":"ahead","source":")" + next +
                      R"(","range":[0)" + range + R"(,"remap":"ahead.json"})";
        if (i + 1 < levels) {
            assets += R"(,{"key":")" + next + R"(","type":3,"name":")" + next + R"("})";
        }
        comps += std::string(i == 0 ? "" : ",") + R"({"name":"t)" + std::to_string(i) +
                 R"(","size":[64,4],"duration":)" + std::to_string(kShiftFrames) +
                 (i == 0 ? R"(,"bg":"#FFFFFFFF")" : "") + R"(,"layers":[)" + layers + "]}";
    }
    bars.clear();
    ahead.clear();
    for (int f = 0; f < kShiftFrames; ++f) {
        bars += std::string(f == 0 ? "" : ",") + R"({"a":[0,0],"p":[)" + std::to_string(f) + ",0]}";
        ahead += std::string(f == 0 ? "" : ",") +
                 std::to_string(std::min(f + kAheadFrames, kShiftFrames - 1) / 25.0);
    }
    bars = "[" + bars + "]";
    ahead = R"({"index":0,"value":[)" + ahead + "]}";
    return R"({"type":)" + std::to_string(type) + R"(,"version":"2.0.0","fps":25,"main":"t0",)" + extra +
           R"("comps":[)" + comps + R"(],"assets":[)" + assets + "]}";
}

class PlayerSharedPrecompositionTest : public ::testing::Test {
protected:
    // The player held to 30 s and 1.5 GB of address space: a timeout exits
    // 124, running out of memory aborts.
    CommandRun bounded(const std::vector<std::string>& args, int seconds = 30) {
        std::vector<std::string> line = {
            "-c", "ulimit -v 1500000 && exec timeout " + std::to_string(seconds) + " \"$0\" \"$@\"",
            ORVANE_PLAYER_PATH};
        line.insert(line.end(), args.begin(), args.end());
        return runCommand("sh", line, io);
    }

    ScopedTempDir dir{"orvane-player-shared"};
    ScopedTempDir io{"orvane-player-shared-io"};
};

} // namespace

// 24 levels: 2^23 paths to the red solid. Whether the tower's pictures
// changed is asked of each composition once a frame, and each is drawn once
// for its time, shared or own asset alike.
TEST_F(PlayerSharedPrecompositionTest, TowersRenderAsFastAsTheirLayers) {
    for (bool ownSources : {false, true}) {
        SCOPED_TRACE(ownSources ? "an asset per layer" : "shared assets");
        const std::string folder = templateFolder(dir, ownSources ? "own" : "shared", towerTemplate(24, ownSources));
        const std::string out = dir.file(ownSources ? "own.png" : "shared.png");
        const CommandRun run = bounded({"render", folder, "--frame", "3", "-o", out});
        ASSERT_EQ(run.code, 0) << run.err;
        Png png(out);
        ASSERT_NE(png.dib, nullptr);
        EXPECT_TRUE(near(png.at(2, 2), {255, 0, 0, 255}, 1));
        EXPECT_TRUE(near(png.at(12, 12), {255, 255, 255, 255}, 1));
    }
}

// A dynamic template whose segment shows a 22-level tower of "others" beside
// its slot: rendering to MP4 gathers the spans in which each source sounds,
// one span per composition and window rather than one per path.
TEST_F(PlayerSharedPrecompositionTest, DynamicOthersTowerGathersOneSpanPerComposition) {
    std::string assets = R"({"key":"ph","type":4,"name":"#FF00FF00","size":[16,16]},)"
                         R"({"key":"slot","type":3,"name":"src"},{"key":"top","type":3,"name":"t0"},)"
                         R"({"key":"red","type":4,"name":"#FFFF0000","size":[8,8]})";
    const std::string others = towerComps(22, false, "red", assets);
    const std::string json = R"({"type":2,"fps":25,"size":[16,16],"bg":"#FF000000","expand":0,
      "sources":[{"name":"src","size":[16,16],"duration":10,"fps":25,"layers":[
        {"type":1,"uuid":"img","ui_key":"_dynamic_img_","source":"ph","range":[0,0,10]}]}],
      "others":[)" + others + R"(],
      "segments":[{"name":"seg","size":[16,16],"duration":10,"fps":25,"layers":[
        {"type":1,"uuid":"s","source":"slot","range":[0,0,10]},
        {"type":1,"uuid":"deco","source":"top","range":[0,0,10],"transform":{"a":[0,0],"p":[0,0]}}]}],
      "assets":[)" + assets + "]}";
    const std::string folder = templateFolder(dir, "dynamic", json);
    const std::string photo = dir.file("photo.png");
    ASSERT_TRUE(Orvane::Test::writeTestImage(photo, Orvane::Test::TestImageFormat::PNG32, 16, 16,
                                             [](int, int) { return Rgba8(0, 0, 255, 255); }));
    const std::string out = dir.file("dynamic.mp4");
    const CommandRun run = bounded({"render", folder, "--media", photo, "--frames", "0-1", "-o", out});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(probe(out, "v:0", "stream=nb_frames"), "2\n");
}

// A precise replace by UI key ("key_mode" 0) reaches the tower's two leaf
// layers once each, 18 levels down, and fits the file into each once.
TEST_F(PlayerSharedPrecompositionTest, ReplaceByKeyFindsEachLayerOnce) {
    std::string assets = R"({"key":"ph","type":4,"name":"#FF00FF00","size":[16,16]})";
    const std::string comps = towerComps(18, false, "ph", assets);
    const std::string folder = templateFolder(
        dir, "replace",
        R"({"type":1,"version":"2.0.0","fps":25,"main":"t0","comps":[)" + comps + R"(],"assets":[)" + assets + "]}");
    // Blue, twice as wide as the slot: fitted, it fills rows 4 to 11.
    const std::string photo = dir.file("wide.png");
    ASSERT_TRUE(Orvane::Test::writeTestImage(photo, Orvane::Test::TestImageFormat::PNG32, 32, 16,
                                             [](int, int) { return Rgba8(0, 0, 255, 255); }));
    Orvane::Test::writeFileText(dir.file("replace.json"), R"([{"replaces":[{"type":1,"d_key":"logo","key_mode":0,"file":")" +
                                                               photo + R"(","attr":{"adapt_type":2}}]}])");
    const std::string out = dir.file("replaced.png");
    const CommandRun run = bounded({"render", folder, "--replace", dir.file("replace.json"), "--frame", "0", "-o", out});
    ASSERT_EQ(run.code, 0) << run.err;
    Png png(out);
    ASSERT_NE(png.dib, nullptr);
    EXPECT_TRUE(near(png.at(8, 8), {0, 0, 255, 255}, 2));
    EXPECT_TRUE(near(png.at(8, 1), {255, 255, 255, 255}, 1));
}

// An 18-level tower showing each composition at three times (129 million
// paths to the bar, 5 KB of template), as a template, a sticker and a
// filter over a white template of its size: each composition is drawn once
// for each time it is shown at, so the frame takes what its few hundred
// pictures take. The bar shows at every frame a path reaches.
TEST_F(PlayerSharedPrecompositionTest, TimeShiftedTowersDrawEachTimeOnce) {
    constexpr int kLevels = 18;
    constexpr int kFrame = 3;
    std::set<int> reached{kFrame};
    for (int level = 1; level < kLevels; ++level) {
        std::set<int> next;
        for (int f : reached) {
            next.insert({f, std::min(f + kLaterFrames, kShiftFrames - 1), std::min(f + kAheadFrames, kShiftFrames - 1)});
        }
        reached.swap(next);
    }
    const std::string plain = templateFolder(dir, "plain", R"({"type":1,"fps":25,"main":"m","comps":[
        {"name":"m","size":[64,4],"duration":64,"bg":"#FFFFFFFF","layers":[]}]})");
    const struct {
        const char* option;  // null: the tower is the template
        int type;
        const char* extra;
    } kinds[] = {{nullptr, 1, ""},
                 {"--sticker", 128, R"("sticker":{"absolute":false,"anchor":5,"position":[50,50]},)"},
                 {"--filter", 4, ""}};
    for (const auto& kind : kinds) {
        const std::string name = kind.option != nullptr ? kind.option + 2 : "template";
        SCOPED_TRACE(name);
        std::string bars;
        std::string ahead;
        const std::string folder = templateFolder(dir, name, shiftedTower(kLevels, kind.type, kind.extra, bars, ahead));
        ::mkdir((folder + "/datas").c_str(), 0755);
        ASSERT_TRUE(Orvane::Test::writeFileText(folder + "/datas/bars.json", bars));
        ASSERT_TRUE(Orvane::Test::writeFileText(folder + "/datas/ahead.json", ahead));
        const std::string out = dir.file(name + ".png");
        std::vector<std::string> args = {"render", kind.option != nullptr ? plain : folder, "--frame",
                                         std::to_string(kFrame), "-o", out};
        if (kind.option != nullptr) {
            args.insert(args.end(), {kind.option, folder});
        }
        const CommandRun run = bounded(args, 60);
        ASSERT_EQ(run.code, 0) << run.err;
        Png png(out);
        ASSERT_NE(png.dib, nullptr);
        for (int x = 0; x < 64; ++x) {
            const std::vector<int> want =
                reached.count(x) != 0 ? std::vector<int>{255, 0, 0, 255} : std::vector<int>{255, 255, 255, 255};
            EXPECT_TRUE(near(png.at(x, 1), want, 1)) << "x " << x;
        }
    }
}

// Layer i's frame effect names layer i + 1 as both its frame and its content,
// every layer showing a blue picture: the source times of a frame ask each
// layer once, not once for each of the 2^(n-1) paths down the chain.
TEST_F(PlayerSharedPrecompositionTest, FrameChainsAskEachLayerOnce) {
    for (int count : {22, 50}) {
        SCOPED_TRACE(std::to_string(count) + " layers");
        std::string layers;
        for (int i = 0; i < count; ++i) {
            const std::string next = "l" + std::to_string(i + 1);
            layers += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":"l)" + std::to_string(i) +
                      R"(","source":"photo","range":[0,0,2])" +
                      (i + 1 < count ? R"(,"effects":[{"name":"JW_Super_Frame","data":[3,")" + next + R"(",")" + next +
                                           R"(",0,0,0,0,3,0,0,0,0,1]}])"
                                     : "") +
                      "}";
        }
        const std::string folder = templateFolder(
            dir, "frames" + std::to_string(count),
            R"({"type":1,"version":"2.0.0","fps":25,"main":"c0","comps":[{"name":"c0","size":[64,48],"duration":2,)"
            R"("layers":[)" + layers + R"(]}],"assets":[{"key":"photo","type":1,"name":"photo.png","size":[64,48]}]})");
        ::mkdir((folder + "/assets").c_str(), 0755);
        ASSERT_TRUE(Orvane::Test::writeTestImage(folder + "/assets/photo.png", Orvane::Test::TestImageFormat::PNG32, 64,
                                                 48, [](int, int) { return Rgba8(0, 0, 255, 255); }));
        const std::string out = dir.file("frames.png");
        const CommandRun run = bounded({"render", folder, "--frame", "0", "-o", out}, 60);
        ASSERT_EQ(run.code, 0) << run.err;
        Png png(out);
        ASSERT_NE(png.dib, nullptr);
        EXPECT_TRUE(near(png.at(32, 24), {0, 0, 255, 255}, 1));
    }
}
