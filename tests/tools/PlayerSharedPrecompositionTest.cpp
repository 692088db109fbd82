// orvane-player on towers of shared precompositions: each composition shown
// by the one above through two layers, so that the paths to the deepest one
// double with every level. Drawing, the sound spans of a dynamic template
// and replacing by UI key each visit a composition once, so a tower of
// twenty-odd levels costs what its few dozen layers cost. On a player that
// walked every path these would run for minutes and gigabytes: each run is
// held to a time and an address-space limit, so such a player fails here
// at once.

#include <gtest/gtest.h>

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

class PlayerSharedPrecompositionTest : public ::testing::Test {
protected:
    // The player held to 30 s and 1.5 GB of address space: a timeout exits
    // 124, running out of memory aborts.
    CommandRun bounded(const std::vector<std::string>& args) {
        std::vector<std::string> line = {"-c", "ulimit -v 1500000 && exec timeout 30 \"$0\" \"$@\"",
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
