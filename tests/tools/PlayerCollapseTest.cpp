// Collapsed precompositions (layer type 0x20000) in the player: each layer
// that collapses a composition draws its layers with its own transform
// (parenting and 3D included), as the same scene without the bit draws the
// composition's picture; and a tower of compositions each collapsing the one
// below several times ends in about the time its few dozen layers take,
// whatever kind of template holds it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

// Named: the unity batch holds other files' names.
namespace PlayerCollapse {

constexpr int kCollapseBit = 0x20000;
constexpr int k3DBit = 0x10000;
const char* const kBoundLine = "layer draws a frame through collapsed layers";

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ",") + part;
    }
    return text;
}

// A layer showing the composition "sq" with its top-left corner at (x, y, z);
// `more` adds layer members, `turn` transform members.
std::string sqLayer(int type, const std::string& id, int x, int y, int z, const std::string& more = "",
                    const std::string& turn = "") {
    return R"({"type":)" + std::to_string(type) + R"(,"uuid":")" + id + R"(","source":"sq_k","range":[0,3])" + more +
           R"(,"transform":{"a":[0,0,0],"p":[)" + std::to_string(x) + "," + std::to_string(y) + "," +
           std::to_string(z) + "]" + turn + "}}";
}

// A black 128 x 192 frame whose layers show "sq", 32 x 32 holding a red
// 32 x 32 solid at (0, 0), in three bands 64 high: two copies side by side;
// three, one parented to another; two 3D ones (one turned, one deeper) seen
// through a camera, whose solid is 3D as well, so that both ways project one
// plane. With `collapse` those layers carry the collapse bit.
std::string copiesScene(bool collapse) {
    const int type = 1 | (collapse ? kCollapseBit : 0);
    const std::vector<std::string> layers = {
        sqLayer(type, "a", 32, 16, 0), sqLayer(type, "b", 96, 16, 0),
        // e hangs from d: it lands at (40, 80) + d's (4, 64).
        sqLayer(type, "d", 4, 64, 0), sqLayer(type, "e", 40, 16, 0, R"(,"parent":"d")"),
        sqLayer(type, "f", 90, 94, 0),
        R"({"type":4,"uuid":"cam","transform":{"p":[64,96,-300],"a":[64,96,0]}})",
        sqLayer(type | k3DBit, "g", 20, 138, 0, "", R"(,"r":[0,30,0])"), sqLayer(type | k3DBit, "h", 80, 148, 50)};
    return R"({"type":1,"fps":25,"main":"main","comps":[
        {"name":"main","size":[128,192],"duration":3,"bg":"#FF000000","layers":[)" +
           joined(layers) + R"(]},
        {"name":"sq","size":[32,32],"duration":3,"layers":[{"type":)" +
           std::to_string(1 | k3DBit) + R"(,"uuid":"s","source":"red","range":[0,3],"transform":{"a":[0,0,0],"p":[0,0,0]}}]}],
        "assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[32,32]},{"key":"sq_k","type":3,"name":"sq"}]})";
}

// Compositions t0 (the main one, on white) to t<levels-1>, `side` pixels
// square, each showing the next through `copies` layers (collapsed with
// `collapse`) at (j, j) for the j-th; the last shows `copies` red 4 x 4
// solids likewise. A template of `type`, with `extra` members.
std::string tower(int levels, int copies, bool collapse, int side, int type = 1, const std::string& extra = "") {
    std::vector<std::string> comps;
    std::vector<std::string> assets = {R"({"key":"red","type":4,"name":"#FFFF0000","size":[4,4]})"};
    const std::string size = std::to_string(side);
    for (int i = 0; i < levels; ++i) {
        const bool last = i + 1 == levels;
        const std::string next = "t" + std::to_string(i + 1);
        std::vector<std::string> layers;
        for (int j = 0; j < copies; ++j) {
            const int layerType = 1 | (collapse && !last ? kCollapseBit : 0);
            layers.push_back(R"({"type":)" + std::to_string(layerType) + R"(,"uuid":"l)" + std::to_string(j) +
                             R"(","source":")" + (last ? std::string("red") : next + "_k") +
                             R"(","range":[0,3],"transform":{"a":[0,0],"p":[)" + std::to_string(j) + "," +
                             std::to_string(j) + "]}}");
        }
        comps.push_back(R"({"name":"t)" + std::to_string(i) + R"(","size":[)" + size + "," + size +
                        R"(],"duration":3)" + (i == 0 ? R"(,"bg":"#FFFFFFFF")" : "") + R"(,"layers":[)" +
                        joined(layers) + "]}");
        if (!last) {
            assets.push_back(R"({"key":")" + next + R"(_k","type":3,"name":")" + next + R"("})");
        }
    }
    return R"({"type":)" + std::to_string(type) + R"(,"fps":25,"main":"t0",)" + extra + R"("comps":[)" +
           joined(comps) + R"(],"assets":[)" + joined(assets) + "]}";
}

class PlayerCollapseTest : public ::testing::Test {
protected:
    std::string folder(const std::string& name, const std::string& json) { return templateFolder(dir, name, json); }
    // Frame 0 of `source` (with `more` options) into `png`; a hung player
    // is ended after a minute.
    CommandRun render(const std::string& source, const std::string& png, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"render", source, "--frame", "0", "-o", dir.file(png)};
        args.insert(args.end(), more.begin(), more.end());
        return runPlayerWithin(60, args, dir);
    }
    ScopedTempDir dir{"orvane-player-collapse"};
};

TEST_F(PlayerCollapseTest, EachCollapsedLayerDrawsTheCompositionWithItsOwnTransform) {
    const CommandRun plainRun = render(folder("plain", copiesScene(false)), "plain.png");
    ASSERT_EQ(plainRun.code, 0) << plainRun.err;
    const CommandRun collapsedRun = render(folder("collapsed", copiesScene(true)), "collapsed.png");
    ASSERT_EQ(collapsedRun.code, 0) << collapsedRun.err;
    Png plain(dir.file("plain.png"));
    Png collapsed(dir.file("collapsed.png"));
    ASSERT_NE(plain.dib, nullptr);
    ASSERT_NE(collapsed.dib, nullptr);
    ASSERT_EQ(collapsed.width, 128);
    ASSERT_EQ(collapsed.height, 192);
    // The 2D bands: solids at whole pixels, the same pixels either way.
    int differing2D = 0;
    int differing3D = 0;
    int worst3D = 0;
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 128; ++x) {
            const std::vector<int> p = plain.at(x, y);
            const std::vector<int> q = collapsed.at(x, y);
            int worst = 0;
            for (size_t c = 0; c < p.size(); ++c) {
                worst = std::max(worst, std::abs(p[c] - q[c]));
            }
            (y < 128 ? differing2D : differing3D) += worst != 0 ? 1 : 0;
            if (y >= 128) {
                worst3D = std::max(worst3D, worst);
            }
        }
    }
    EXPECT_EQ(differing2D, 0);
    // Through the camera the plain way samples the composition's picture
    // where the collapsed way rasterises the solid itself: only pixels on
    // the squares' slanted edges may differ.
    EXPECT_LE(differing3D, 80) << "largest difference " << worst3D;
    // And where each square lies, from its placement.
    const std::vector<int> kRed = {255, 0, 0, 255};
    const std::vector<int> kBlack = {0, 0, 0, 255};
    const std::pair<int, int> corners[] = {{32, 16}, {96, 16}, {4, 64}, {44, 80}, {90, 94}};
    for (const auto& corner : corners) {
        for (const auto& inside : {std::make_pair(1, 1), std::make_pair(30, 30)}) {
            const int x = corner.first + inside.first;
            const int y = corner.second + inside.second;
            EXPECT_TRUE(near(collapsed.at(x, y), kRed, 0)) << x << "," << y;
        }
        EXPECT_TRUE(near(collapsed.at(corner.first + 16, corner.second - 1), kBlack, 0)) << corner.first;
    }
    int red3D = 0;
    for (int y = 128; y < 192; ++y) {
        for (int x = 0; x < 128; ++x) {
            red3D += near(collapsed.at(x, y), kRed, 0) ? 1 : 0;
        }
    }
    // Both squares, each somewhat smaller than 32 x 32 (turned, or farther).
    EXPECT_GT(red3D, 2 * 20 * 20);
}

// "mid" (32 x 32) collapses "inner" through one layer at (4, 4); a black
// 128 x 48 main shows mid twice, at x = 16 and x = 80, by collapsed layers.
// Each showing draws inner's 8 x 8 red solid in its own place, as the same
// scene without the collapse bit draws it.
std::string twoLevelsScene(bool collapse) {
    const std::string type = std::to_string(1 | (collapse ? kCollapseBit : 0));
    auto layer = [&](const std::string& id, const std::string& source, int x, int y) {
        return R"({"type":)" + type + R"(,"uuid":")" + id + R"(","source":")" + source +
               R"(","range":[0,3],"transform":{"a":[0,0,0],"p":[)" + std::to_string(x) + "," + std::to_string(y) +
               ",0]}}";
    };
    return R"({"type":1,"fps":25,"main":"main","comps":[
        {"name":"main","size":[128,48],"duration":3,"bg":"#FF000000","layers":[)" +
           layer("a", "mid_k", 16, 8) + "," + layer("b", "mid_k", 80, 8) + R"(]},
        {"name":"mid","size":[32,32],"duration":3,"layers":[)" +
           layer("m", "inner_k", 4, 4) + R"(]},
        {"name":"inner","size":[32,32],"duration":3,"layers":[{"type":1,"uuid":"s","source":"red","range":[0,3],"transform":{"a":[0,0,0],"p":[0,0,0]}}]}],
        "assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[8,8]},{"key":"mid_k","type":3,"name":"mid"},
                  {"key":"inner_k","type":3,"name":"inner"}]})";
}

TEST_F(PlayerCollapseTest, CollapsedTwoLevelsDeepEachShowingDrawsInItsOwnPlace) {
    const CommandRun plainRun = render(folder("plain2", twoLevelsScene(false)), "plain2.png");
    ASSERT_EQ(plainRun.code, 0) << plainRun.err;
    const CommandRun collapsedRun = render(folder("collapsed2", twoLevelsScene(true)), "collapsed2.png");
    ASSERT_EQ(collapsedRun.code, 0) << collapsedRun.err;
    Png plain(dir.file("plain2.png"));
    Png collapsed(dir.file("collapsed2.png"));
    ASSERT_NE(plain.dib, nullptr);
    ASSERT_NE(collapsed.dib, nullptr);
    const std::vector<int> kRed = {255, 0, 0, 255};
    const std::vector<int> kBlack = {0, 0, 0, 255};
    int differing = 0;
    int misplaced = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 128; ++x) {
            // Solids at whole pixels: the same pixels either way.
            differing += collapsed.at(x, y) == plain.at(x, y) ? 0 : 1;
            // Red exactly on the two 8 x 8 squares at (20, 12) and (84, 12).
            const bool inside = y >= 12 && y < 20 && ((x >= 20 && x < 28) || (x >= 84 && x < 92));
            misplaced += near(collapsed.at(x, y), inside ? kRed : kBlack, 0) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(misplaced, 0);
}

// 30 levels of 16 x 16: 2^29 (or 3^29) paths to the bottom solids.
constexpr int kLevels = 30;
constexpr int kSide = 16;

TEST_F(PlayerCollapseTest, CollapsedTowersDrawLevelsThroughTheirPicturesPastTheBound) {
    const CommandRun plain = render(folder("plain", tower(kLevels, 2, false, kSide)), "plain.png");
    ASSERT_EQ(plain.code, 0) << plain.err;
    for (int copies : {2, 3}) {
        SCOPED_TRACE(std::to_string(copies) + " copies a level");
        const std::string png = "tower" + std::to_string(copies) + ".png";
        const CommandRun run = render(folder("tower" + std::to_string(copies), tower(kLevels, copies, true, kSide)), png);
        ASSERT_EQ(run.code, 0) << run.err;
        // 2^10 draws fit in the bound at t20, 3^6 at t24: the level above
        // shows it through pictures, and so on up the tower.
        const std::string first = copies == 2 ? "Composition t19 " : "Composition t23 ";
        EXPECT_NE(run.err.find(first + "would make more than 1024 " + kBoundLine), std::string::npos) << run.err;
        if (copies == 2) {
            // Solids at whole pixels in 2D: the pictures give what the
            // flattened levels would.
            Png a(dir.file("plain.png"));
            Png b(dir.file(png));
            ASSERT_NE(a.dib, nullptr);
            ASSERT_NE(b.dib, nullptr);
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x) {
                    EXPECT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
                }
            }
        }
    }
}

// The same tower as each kind of overlay, and as a project's sticker track:
// they load through the same path.
TEST_F(PlayerCollapseTest, CollapsedTowersInOverlaysAndProjectsEnd) {
    const std::string host = folder("host", R"({"type":1,"fps":25,"main":"main","comps":[
        {"name":"main","size":[16,16],"duration":3,"bg":"#FFFFFFFF","layers":[]}]})");
    // All three on one frame: each says its line for its own t19.
    const std::string filter = folder("filter", tower(kLevels, 2, true, kSide, 4));
    const std::string sticker = folder(
        "sticker", tower(kLevels, 2, true, kSide, 128, R"("sticker":{"absolute":false,"anchor":5,"position":[50,50]},)"));
    const std::string camera =
        folder("camera", tower(kLevels, 2, true, kSide, 256, R"("camera":{"camera_Key":"cam","filling":0},)"));
    const CommandRun overlays =
        render(host, "o.png", {"--filter", filter, "--sticker", sticker, "--camera-template", camera});
    ASSERT_EQ(overlays.code, 0) << overlays.err;
    size_t lines = 0;
    const std::string line = std::string("Composition t19 would make more than 1024 ") + kBoundLine;
    for (size_t at = overlays.err.find(line); at != std::string::npos; at = overlays.err.find(line, at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 3u) << overlays.err;
    ::mkdir(dir.file("stickers").c_str(), 0755);
    folder("stickers/tower", tower(kLevels, 2, true, kSide, 1, R"("mod_type":66,"size":[16,16],)"));
    const std::string document = stickerProject(dir, "stickers/tower", 16, 16);
    const CommandRun run = render(document, "p.png");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find(kBoundLine), std::string::npos) << run.err;
}

} // namespace PlayerCollapse
