// Precompositions shown by several layers at once: each is drawn once for
// each time it is shown at, and the picture one layer draws is the one
// every other layer showing it at that time gets, whatever the times, time
// remaps, effects and sources in between. Towers of such precompositions
// (each shown twice by the one above) are walked once per composition, not
// once per path, by every question asked of the tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "composition/CompositionTestSupport.h"
#include "composition/effects/RenderEffect.h"
#include "composition/effects/RenderEffectManager.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/layers/RenderLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderContext.h"
#include "composition/tree/RenderManager.h"
#include "foundation/TimeData.h"
#include "gpu/Driver.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "template/Config.h"

using namespace Orvane::Core;
using Orvane::Test::Rgba8;

namespace {

// Paints its layer's whole output green.
class SharedPrecompGreenEffect : public RenderEffect {
public:
    static constexpr const char* kName = "OrvaneTest_SharedPrecompGreen";
    explicit SharedPrecompGreenEffect(RenderLayer* layer) : RenderEffect(layer) {}
    std::string matchName() const override { return kName; }
    void drawSelf(GLTexture, const TimeUnit&) override {
        Driver::GL()->glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        Driver::GL()->glClear(GL_COLOR_BUFFER_BIT);
    }
};

constexpr int kSharedWidth = 64;
constexpr int kSharedHeight = 32;
// Q shows P a second time this many frames later.
constexpr int kInnerLead = 2;
// The right-hand layer of the main composition, when shifted, shows Q this
// many frames later.
constexpr int kOuterLead = 3;

// How the main composition's right-hand layer shows Q, beside the left-hand
// one showing it at the main composition's time.
enum class RightLayer {
    kLater,     // kOuterLead frames later
    kDoubled,   // through a time remap, at twice the main composition's time
    kSameTime,  // at the same time
    kGreen,     // at the same time, its picture painted green by an effect
    kMatted,    // at the same time, through an alpha matte: Q kOuterLead
                // frames later, shown by a hidden layer at the same place
};

// P (32 x 16) draws a red 4 x 4 solid at (f, 0) at its frame f. Q (32 x 32)
// shows P at (0, 0) at Q's time and at (0, 16) kInnerLead frames later. The
// main composition (64 x 32 on white) shows Q at (0, 0) at its own time and
// at (32, 0) as `right` says; with `ownSources`, each layer reaches its
// precomposition through an asset of its own instead of a shared one.
std::string sharedTemplate(RightLayer right, bool ownSources) {
    const std::string p1 = ownSources ? "p_b" : "p_a";
    const std::string q1 = ownSources ? "q_b" : "q_a";
    std::string rightLayer = R"({"type":1,"uuid":"right","source":")" + q1 + R"(","transform":{"a":[0,0],"p":[32,0]})";
    switch (right) {
    case RightLayer::kLater:
        rightLayer += R"(,"range":[-)" + std::to_string(kOuterLead) + ",0,10]}";
        break;
    case RightLayer::kDoubled:
        rightLayer += R"(,"range":[0,10],"remap":"remap.json"})";
        break;
    case RightLayer::kSameTime:
        rightLayer += R"(,"range":[0,10]})";
        break;
    case RightLayer::kGreen:
        rightLayer += R"(,"range":[0,10],"effects":[{"name":")" + std::string(SharedPrecompGreenEffect::kName) +
                      R"("}]})";
        break;
    case RightLayer::kMatted:
        rightLayer += R"(,"range":[0,10],"matte":1},{"type":1,"uuid":"matte","source":")" + q1 +
                      R"(","enabled":false,"transform":{"a":[0,0],"p":[32,0]},"range":[-)" +
                      std::to_string(kOuterLead) + ",0,10]}";
        break;
    }
    return R"({"type":1,"fps":25,"main":"main","comps":[
      {"name":"main","size":[64,32],"duration":10,"bg":"#FFFFFFFF","layers":[
        {"type":1,"uuid":"left","source":"q_a","range":[0,10],"transform":{"a":[0,0],"p":[0,0]}},)" +
           rightLayer + R"(]},
      {"name":"Q","size":[32,32],"duration":40,"layers":[
        {"type":1,"uuid":"top","source":"p_a","range":[0,40],"transform":{"a":[0,0],"p":[0,0]}},
        {"type":1,"uuid":"bottom","source":")" +
           p1 + R"(","range":[-)" + std::to_string(kInnerLead) + R"(,0,40],"transform":{"a":[0,0],"p":[0,16]}}]},
      {"name":"P","size":[32,16],"duration":40,"layers":[
        {"type":1,"uuid":"solid","source":"red","range":[0,40],"transform":"positions.json"}]}],
      "assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[4,4]},
        {"key":"p_a","type":3,"name":"P"},{"key":"p_b","type":3,"name":"P"},
        {"key":"q_a","type":3,"name":"Q"},{"key":"q_b","type":3,"name":"Q"}]})";
}

// The solid's place in P at P's frames 0 to 39: (f, 0).
std::string solidPositions() {
    std::string positions;
    for (int f = 0; f < 40; ++f) {
        positions += std::string(f == 0 ? "" : ",") + R"({"a":[0,0],"p":[)" + std::to_string(f) + ",0]}";
    }
    return "[" + positions + "]";
}

// Source seconds of main's frames 0 to 9 at twice their time.
std::string doublingRemap() {
    std::string values;
    for (int f = 0; f < 10; ++f) {
        values += std::string(f == 0 ? "" : ",") + std::to_string(2.0 * f / 25.0);
    }
    return R"({"index":0,"value":[)" + values + "]}";
}

// The picture of main's frame t, computed from the description above.
std::vector<Rgba8> expectedFrame(RightLayer right, int t) {
    const Rgba8 white(255, 255, 255, 255);
    const Rgba8 red(255, 0, 0, 255);
    std::vector<Rgba8> pixels(kSharedWidth * kSharedHeight, white);
    const auto fill = [&](int x0, int y0, int w, int h, Rgba8 colour) {
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                pixels[static_cast<size_t>(y * kSharedWidth + x)] = colour;
            }
        }
    };
    // Whether Q at frame q is red at (x, y) of its own.
    const auto qRed = [](int q, int x, int y) {
        return (y < 4 && x >= q && x < q + 4) || (y >= 16 && y < 20 && x >= q + kInnerLead && x < q + kInnerLead + 4);
    };
    // Q at frame q drawn with its left edge at x.
    const auto drawQ = [&](int x, int q) {
        fill(x + q, 0, 4, 4, red);
        fill(x + q + kInnerLead, 16, 4, 4, red);
    };
    drawQ(0, t);
    switch (right) {
    case RightLayer::kLater:
        drawQ(32, t + kOuterLead);
        break;
    case RightLayer::kDoubled:
        drawQ(32, 2 * t);
        break;
    case RightLayer::kSameTime:
        drawQ(32, t);
        break;
    case RightLayer::kGreen:
        fill(32, 0, 32, 32, Rgba8(0, 255, 0, 255));
        break;
    case RightLayer::kMatted:
        // Q's red is opaque, the rest of it transparent.
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                if (qRed(t, x, y) && qRed(t + kOuterLead, x, y)) {
                    fill(32 + x, y, 1, 1, red);
                }
            }
        }
        break;
    }
    return pixels;
}

// Draws the player's frame t and compares it with `expected`, row by row
// from the top: solids at whole pixels are copied exactly, 1 allows for
// rounding.
void expectSharedFrame(RenderContext& player, int t, const std::vector<Rgba8>& expected) {
    player.setCurrentCompTime(TimeUnit(static_cast<long long>(t), 25.0));
    player.draw(GLTexture());
    player.beginReadContent();
    const Orvane::Test::Image frame(kSharedWidth, kSharedHeight,
                                    Orvane::Test::readFrameBuffer(0, 0, kSharedWidth, kSharedHeight));
    player.endReadContent();
    int wrong = 0;
    std::string first;
    for (int y = 0; y < kSharedHeight; ++y) {
        for (int x = 0; x < kSharedWidth; ++x) {
            if (!frame.at(x, y).near(expected[static_cast<size_t>(y * kSharedWidth + x)], 1) && wrong++ == 0) {
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "first at " << first;
}

class SharedPrecompositionDrawTest : public Orvane::Test::GLTestFixture {
protected:
    SharedPrecompositionDrawTest() : GLTestFixture(kSharedWidth, kSharedHeight) {}

    static void SetUpTestSuite() {
        RenderEffectManager::registerEffect(
            SharedPrecompGreenEffect::kName,
            [](RenderLayer* layer) -> RenderEffect* { return new SharedPrecompGreenEffect(layer); },
            [](RenderEffect*, RenderLayer* layer) -> RenderEffect* { return new SharedPrecompGreenEffect(layer); });
    }

    Orvane::Test::ScopedTempDir dir{"orvane-shared-precomp"};
};

// Frames out of order and repeated, so that a picture kept from another
// frame, another layer or another source would show.
TEST_F(SharedPrecompositionDrawTest, EveryLayerShowsThePictureOfItsOwnTime) {
    const struct {
        RightLayer right;
        bool ownSources;
        const char* name;
    } cases[] = {
        {RightLayer::kLater, false, "later, shared sources"},
        {RightLayer::kLater, true, "later, own sources"},
        {RightLayer::kDoubled, false, "time remap, shared sources"},
        {RightLayer::kDoubled, true, "time remap, own sources"},
        {RightLayer::kSameTime, false, "same time, shared sources"},
        {RightLayer::kSameTime, true, "same time, own sources"},
        {RightLayer::kGreen, false, "effect, shared sources"},
        {RightLayer::kGreen, true, "effect, own sources"},
        {RightLayer::kMatted, false, "matte at another time, shared sources"},
        {RightLayer::kMatted, true, "matte at another time, own sources"},
    };
    ::mkdir(dir.file("datas").c_str(), 0755);
    ASSERT_TRUE(Orvane::Test::writeFileText(dir.file("datas/remap.json"), doublingRemap()));
    ASSERT_TRUE(Orvane::Test::writeFileText(dir.file("datas/positions.json"), solidPositions()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Orvane::Test::writeFileText(dir.file("config.json"), sharedTemplate(c.right, c.ownSources)));
        Config config(dir.path());
        RenderContext player(&config, context(), false, 0u, -1);
        ASSERT_TRUE(player.isTemplateLoaded());
        for (int t : {0, 5, 5, 2, 9, 1}) {
            SCOPED_TRACE("frame " + std::to_string(t));
            expectSharedFrame(player, t, expectedFrame(c.right, t));
        }
    }
}

// A tower of `levels` compositions in `dir`, t0 the main one: each shows
// the next at (0, 0) through two layers, through one shared asset or
// (ownSources) an asset per layer; the last one's two layers show a red
// still photo with the UI key "logo", running `leafEffect` when one is named.
void writeTower(const Orvane::Test::ScopedTempDir& dir, int levels, bool ownSources,
                const std::string& leafEffect = "") {
    std::string comps;
    std::string assets = R"({"key":"photo","type":1,"name":"photo.png","size":[8,8]})";
    const std::string effects = leafEffect.empty() ? "" : R"(,"effects":[{"name":")" + leafEffect + R"("}])";
    for (int i = 0; i < levels; ++i) {
        const bool last = i + 1 == levels;
        std::string layers;
        for (int j = 0; j < 2; ++j) {
            const std::string next = "t" + std::to_string(i + 1) + (ownSources ? "_" + std::to_string(j) : "");
            layers += std::string(j == 0 ? "" : ",") + R"({"type":1,"uuid":"l)" + std::to_string(j) +
                      R"(","source":")" + (last ? "photo" : next) + R"(","range":[0,0,10])" +
                      (last ? R"(,"ui_key":"logo")" + effects : "") + "}";
            if (!last && (ownSources || j == 0)) {
                assets += R"(,{"key":")" + next + R"(","type":3,"name":"t)" + std::to_string(i + 1) + R"("})";
            }
        }
        comps += std::string(i == 0 ? "" : ",") + R"({"name":"t)" + std::to_string(i) +
                 R"(","size":[16,16],"duration":10,"layers":[)" + layers + "]}";
    }
    ::mkdir(dir.file("assets").c_str(), 0755);
    Orvane::Test::writeTestImage(dir.file("assets/photo.png"), Orvane::Test::TestImageFormat::PNG32, 8, 8,
                                 [](int, int) { return Rgba8(255, 0, 0, 255); });
    Orvane::Test::writeFileText(dir.file("config.json"), R"({"type":1,"version":"2.0.0","fps":25,"main":"t0",)"
                                                         R"("comps":[)" + comps + R"(],"assets":[)" + assets + "]}");
}

// Counts the draws of the layers that run it.
class SharedPrecompCountingEffect : public RenderEffect {
public:
    static constexpr const char* kName = "OrvaneTest_SharedPrecompCounting";
    explicit SharedPrecompCountingEffect(RenderLayer* layer) : RenderEffect(layer) {}
    std::string matchName() const override { return kName; }
    void draw(GLTexture, const TimeUnit&) override { ++draws; }
    static int draws;
};

int SharedPrecompCountingEffect::draws = 0;

void registerSharedPrecompCounting() {
    RenderEffectManager::registerEffect(
        SharedPrecompCountingEffect::kName,
        [](RenderLayer* layer) -> RenderEffect* { return new SharedPrecompCountingEffect(layer); },
        [](RenderEffect*, RenderLayer* layer) -> RenderEffect* { return new SharedPrecompCountingEffect(layer); });
}

// The leaves of a tower of 8 levels are drawn once each a frame: each
// composition is drawn once for its time, however many layers and assets
// show it, and whether the frame's time moved or not.
TEST_F(SharedPrecompositionDrawTest, TowersDrawEachCompositionOncePerTime) {
    registerSharedPrecompCounting();
    for (bool ownSources : {false, true}) {
        SCOPED_TRACE(ownSources ? "an asset per layer" : "shared assets");
        Orvane::Test::ScopedTempDir tower("orvane-tower-draw");
        writeTower(tower, 8, ownSources, SharedPrecompCountingEffect::kName);
        Config config(tower.path());
        RenderContext player(&config, context(), false, 0u, -1);
        ASSERT_TRUE(player.isTemplateLoaded());
        for (long long frame : {0LL, 1LL, 1LL, 4LL}) {
            SharedPrecompCountingEffect::draws = 0;
            player.setCurrentCompTime(TimeUnit(frame, 25.0));
            player.draw(GLTexture());
            EXPECT_LE(SharedPrecompCountingEffect::draws, 2) << "frame " << frame;
        }
    }
}

// How a layer of a time-shifted tower shows the composition below: at its
// own composition's time, a frame later, or (through a time remap) at twice
// that time; the frames of compositions of 40 frames.
enum class Shift { kNow, kLater, kTwice };
constexpr Shift kShifts[] = {Shift::kNow, Shift::kLater, Shift::kTwice};
constexpr int kShiftedFrames = 40;

int shifted(Shift shift, int frame) {
    switch (shift) {
    case Shift::kLater:
        return std::min(frame + 1, kShiftedFrames - 1);
    case Shift::kTwice:
        return std::min(2 * frame, kShiftedFrames - 1);
    case Shift::kNow:
        break;
    }
    return frame;
}

// A tower of `levels` compositions g0 (the main one, on white) to the leaf,
// each but the leaf showing the next through three layers, one for each
// Shift, by one shared asset or (ownSources) an asset per layer. The leaf
// shows a red 1 x 1 solid at (f % 8, (f / 8) % 4) at its frame f, running
// `leafEffect` when one is named. As a `grid`, the leaf is 8 x 4 and each
// composition above twice as wide and high, its layers placing the one below
// at (0, 0), (w, 0) and (0, h) by Shift (w x h the size below): each path
// from the top to the leaf has a cell of its own. Otherwise all are 16 x 16
// at (0, 0). `greenLater` runs the green effect on g0's "later" layer.
void writeShiftedTower(const Orvane::Test::ScopedTempDir& dir, int levels, bool ownSources, bool grid,
                       const std::string& leafEffect = "", bool greenLater = false) {
    std::string comps;
    std::string assets = R"({"key":"dot","type":4,"name":"#FFFF0000","size":[1,1]})";
    const std::string range = ",0," + std::to_string(kShiftedFrames) + "]";
    for (int i = 0; i < levels; ++i) {
        const int scale = grid ? 1 << (levels - 1 - i) : 2;
        const int below = grid ? scale / 2 : 0;
        std::string layers;
        if (i + 1 == levels) {
            layers = R"({"type":1,"uuid":"dot","source":"dot","range":[0)" + range + R"(,"transform":"dots.json")" +
                     (leafEffect.empty() ? "" : R"(,"effects":[{"name":")" + leafEffect + R"("}])") + "}";
        }
        for (int j = 0; i + 1 < levels && j < 3; ++j) {
            const std::string key = "g" + std::to_string(i + 1) + (ownSources ? "_" + std::to_string(j) : "");
            const Shift shift = kShifts[j];
            layers += std::string(j == 0 ? "" : ",") + R"({"type":1,"uuid":"s)" + std::to_string(j) +
                      R"(","source":")" + key + R"(","range":[)" + (shift == Shift::kLater ? "-1" : "0") + range +
                      R"(,"transform":{"a":[0,0],"p":[)" + std::to_string(j == 1 ? 8 * below : 0) + "," +
                      std::to_string(j == 2 ? 4 * below : 0) + "]}" +
                      (shift == Shift::kTwice ? R"(,"remap":"twice.json")" : "") +
                      (greenLater && i == 0 && shift == Shift::kLater
                           ? R"(,"effects":[{"name":")" + std::string(SharedPrecompGreenEffect::kName) + R"("}])"
                           : "") +
                      "}";
            if (ownSources || j == 0) {
                assets += R"(,{"key":")" + key + R"(","type":3,"name":"g)" + std::to_string(i + 1) + R"("})";
            }
        }
        comps += std::string(i == 0 ? "" : ",") + R"({"name":"g)" + std::to_string(i) + R"(","size":[)" +
                 std::to_string(8 * scale) + "," + std::to_string(grid ? 4 * scale : 16) + R"(],"duration":)" +
                 std::to_string(kShiftedFrames) + (i == 0 ? R"(,"bg":"#FFFFFFFF")" : "") + R"(,"layers":[)" + layers +
                 "]}";
    }
    std::string dots;
    std::string twice;
    for (int f = 0; f < kShiftedFrames; ++f) {
        dots += std::string(f == 0 ? "" : ",") + R"({"a":[0,0],"p":[)" + std::to_string(f % 8) + "," +
                std::to_string(f / 8 % 4) + "]}";
        twice += std::string(f == 0 ? "" : ",") + std::to_string(2.0 * f / 25.0);
    }
    ::mkdir(dir.file("datas").c_str(), 0755);
    ASSERT_TRUE(Orvane::Test::writeFileText(dir.file("datas/dots.json"), "[" + dots + "]"));
    ASSERT_TRUE(Orvane::Test::writeFileText(dir.file("datas/twice.json"), R"({"index":0,"value":[)" + twice + "]}"));
    ASSERT_TRUE(Orvane::Test::writeFileText(dir.file("config.json"),
                                            R"({"type":1,"version":"2.0.0","fps":25,"main":"g0","comps":[)" + comps +
                                                R"(],"assets":[)" + assets + "]}"));
}

// The frames the leaf of a tower of `levels` is shown at for the top's frame t.
std::set<int> leafFrames(int levels, int t) {
    std::set<int> frames{t};
    for (int level = 1; level < levels; ++level) {
        std::set<int> next;
        for (int frame : frames) {
            for (Shift shift : kShifts) {
                next.insert(shifted(shift, frame));
            }
        }
        frames.swap(next);
    }
    return frames;
}

// A grid tower of 4 levels (64 x 32 at the top, 27 paths to the leaf, each
// in a cell of its own) drawn at frames out of order and repeated: every cell
// shows the leaf at the frame of its own path, whichever layers, sources and
// frames drew and kept the pictures of the compositions on the way.
TEST_F(SharedPrecompositionDrawTest, TimeShiftedTowersShowEachPathAtItsOwnTime) {
    constexpr int kLevels = 4;
    const struct {
        bool ownSources;
        bool greenLater;
        const char* name;
    } cases[] = {
        {false, false, "shared sources"},
        {true, false, "own sources"},
        {false, true, "effect on a layer, shared sources"},
        {true, true, "effect on a layer, own sources"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Orvane::Test::ScopedTempDir tower("orvane-shifted-grid");
        writeShiftedTower(tower, kLevels, c.ownSources, true, "", c.greenLater);
        Config config(tower.path());
        RenderContext player(&config, context(), false, 0u, -1);
        ASSERT_TRUE(player.isTemplateLoaded());
        for (int t : {0, 2, 1, 3, 3, 1}) {
            SCOPED_TRACE("frame " + std::to_string(t));
            std::vector<Rgba8> expected(kSharedWidth * kSharedHeight, Rgba8(255, 255, 255, 255));
            // Each path: its cell's corner and the leaf's frame there.
            std::vector<std::array<int, 3>> paths{{0, 0, t}};
            for (int level = 1; level < kLevels; ++level) {
                const int w = 8 << (kLevels - 1 - level);
                const int h = 4 << (kLevels - 1 - level);
                std::vector<std::array<int, 3>> next;
                for (const auto& path : paths) {
                    next.push_back({path[0], path[1], shifted(Shift::kNow, path[2])});
                    next.push_back({path[0] + w, path[1], shifted(Shift::kLater, path[2])});
                    next.push_back({path[0], path[1] + h, shifted(Shift::kTwice, path[2])});
                }
                paths.swap(next);
            }
            for (const auto& path : paths) {
                const int x = path[0] + path[2] % 8;
                const int y = path[1] + path[2] / 8 % 4;
                expected[static_cast<size_t>(y * kSharedWidth + x)] = Rgba8(255, 0, 0, 255);
            }
            if (c.greenLater) {
                for (int y = 0; y < 16; ++y) {
                    for (int x = 32; x < 64; ++x) {
                        expected[static_cast<size_t>(y * kSharedWidth + x)] = Rgba8(0, 255, 0, 255);
                    }
                }
            }
            expectSharedFrame(player, t, expected);
        }
    }
}

// A tower of 8 levels shows its leaf through 2,187 paths, at a few dozen
// frames: a frame draws the leaf once for each of them.
TEST_F(SharedPrecompositionDrawTest, TimeShiftedTowersDrawEachCompositionOncePerTime) {
    registerSharedPrecompCounting();
    constexpr int kLevels = 8;
    for (bool ownSources : {false, true}) {
        SCOPED_TRACE(ownSources ? "an asset per layer" : "shared assets");
        Orvane::Test::ScopedTempDir tower("orvane-shifted-draw");
        writeShiftedTower(tower, kLevels, ownSources, false, SharedPrecompCountingEffect::kName);
        Config config(tower.path());
        RenderContext player(&config, context(), false, 0u, -1);
        ASSERT_TRUE(player.isTemplateLoaded());
        for (int frame : {1, 3, 3, 0}) {
            SharedPrecompCountingEffect::draws = 0;
            player.setCurrentCompTime(TimeUnit(static_cast<long long>(frame), 25.0));
            player.draw(GLTexture());
            EXPECT_LE(SharedPrecompCountingEffect::draws, static_cast<int>(leafFrames(kLevels, frame).size()))
                << "frame " << frame;
        }
    }
}

// The tower of writeTower loaded as the player loads it, without GL.
class Tower {
public:
    Tower(int levels, bool ownSources) {
        writeTower(dir, levels, ownSources);
        config = std::make_unique<Config>(dir.path());
        manager = std::make_unique<RenderManager>(config.get(), false, 0u, -1);
        RenderContext::loadCompositions(manager.get(), config.get());
        RenderManager::loadTemplateAsset(manager.get(), config.get());
    }
    ~Tower() {
        manager.reset();
        config.reset();
    }

    // The key of the asset that shows t1.
    std::string middleKey() const { return config->prefix() + "t1"; }

    RenderComp* comp(int level) const {
        return level == 0 ? manager.get() : manager->comp(config->prefix() + "t" + std::to_string(level));
    }

    Orvane::Test::ScopedTempDir dir{"orvane-tower"};
    std::unique_ptr<Config> config;
    std::unique_ptr<RenderManager> manager;
};

// 12 levels: 2,048 paths to the photo. Each question reaches each
// composition once, so each layer, span and time is found once.
TEST(SharedPrecompositionWalkTest, TowersAreWalkedOncePerComposition) {
    constexpr int kLevels = 12;
    for (bool ownSources : {false, true}) {
        SCOPED_TRACE(ownSources ? "an asset per layer" : "shared assets");
        Tower tower(kLevels, ownSources);
        ASSERT_NE(tower.comp(kLevels - 1), nullptr);

        std::vector<RenderLayer*> found;
        tower.manager->digLayersByUIKey("logo", found);
        std::vector<RenderLayer*> leaves = tower.comp(kLevels - 1)->layers();
        std::sort(found.begin(), found.end());
        std::sort(leaves.begin(), leaves.end());
        EXPECT_EQ(found, leaves);

        // Every layer spans the whole timeline: one span for each source.
        std::map<std::string, std::vector<TimeData>> ranges;
        tower.manager->sourceTimeRange(ranges, TimeData(0.0, 0.4, 0.0));
        // The photo's and each composition asset's.
        EXPECT_EQ(ranges.size(), ownSources ? 2u * (kLevels - 1) + 1 : kLevels);
        for (const auto& entry : ranges) {
            EXPECT_EQ(entry.second.size(), 1u) << entry.first;
        }

        std::map<std::string, std::vector<double>> times;
        tower.manager->generateSourceTime(TimeUnit(3LL, 25.0), times);
        // The photo's time, once for each of the two layers that show it.
        ASSERT_EQ(times.size(), 1u);
        EXPECT_EQ(times.begin()->second, std::vector<double>(2, 0.0));
    }
}

// A composition that shows itself (made after loading: the loader breaks
// such loops) is still asked once by every walk, each of which ends.
TEST(SharedPrecompositionWalkTest, WalksEndOnACompositionShowingItself) {
    Tower tower(3, false);
    RenderComp* middle = tower.comp(1);
    RenderComp* last = tower.comp(2);
    ASSERT_NE(last, nullptr);
    // The last composition's first layer shows the middle one instead.
    auto* loop = static_cast<RenderAVLayer*>(last->layers().front());
    loop->setSourceID(tower.middleKey(), true);
    ASSERT_NE(loop->layerSource(), nullptr);
    ASSERT_EQ(loop->layerSource()->sourceComp(), middle);

    for (int level = 0; level < 3; ++level) {
        tower.comp(level)->markContentDirty(false);
    }
    EXPECT_FALSE(tower.manager->isContentDirty());
    last->markContentDirty(true);
    EXPECT_TRUE(tower.manager->isContentDirty());
    EXPECT_TRUE(middle->isContentDirty());

    std::vector<RenderLayer*> found;
    tower.manager->digLayersByUIKey("logo", found);
    EXPECT_EQ(found.size(), 2u);
    std::map<std::string, std::vector<TimeData>> ranges;
    tower.manager->sourceTimeRange(ranges, TimeData(0.0, 0.4, 0.0));
    EXPECT_EQ(ranges.count(tower.config->prefix() + "photo"), 1u);
    std::map<std::string, std::vector<double>> times;
    tower.manager->generateSourceTime(TimeUnit(3LL, 25.0), times);
    EXPECT_EQ(times.count(tower.config->prefix() + "photo"), 1u);
}

} // namespace
