// Layers that draw with other layers' pictures: track mattes (the layer after
// each) and the layer inputs of effects. Loops among them are cut at load
// with one line and the rest of the frame draws; long chains of mattes are
// made once a frame, without recursion.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

// Named: the unity batch holds other files' names.
namespace PlayerDrawGraph {

const char* const kLoopLine = "would draw with its own picture through layers ";
const char* const kDepthLine = "would draw through more than 64 levels of layers";
const std::vector<int> kWhite = {255, 255, 255, 255};
const std::vector<int> kRed = {255, 0, 0, 255};
const std::vector<int> kGreen = {0, 255, 0, 255};
const std::vector<int> kBlue = {0, 0, 255, 255};
// Solids drawn unscaled over an opaque frame: only rounding. The blurred
// chain is read well away from its edge.
constexpr int kTolerance = 3;

std::string join(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ",") + part;
    }
    return text;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// A solid layer placed by its top-left corner; `extra` adds members.
std::string solid(const std::string& id, const std::string& source, int x, int y, const std::string& extra = "") {
    return R"({"type":1,"uuid":")" + id + R"(","source":")" + source +
           R"(","range":[0,2],"transform":{"a":[0,0],"p":[)" + std::to_string(x) + "," + std::to_string(y) + "]}" +
           (extra.empty() ? "" : "," + extra) + "}";
}

// A 64 x 48 white template of the given layers over the solids "red",
// "blue" (16 x 16), "green" (64 x 48) and "half" (32 x 48, blue); `type`
// and `extra` make an overlay.
std::string frameOf(const std::vector<std::string>& layers, int type = 1, const std::string& extra = "") {
    return R"({"type":)" + std::to_string(type) + R"(,"fps":25,"main":"c0",)" + extra +
           R"("comps":[{"name":"c0","size":[64,48],"duration":2,"bg":"#FFFFFFFF","layers":[)" + join(layers) +
           R"(]}],"assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[16,16]},
            {"key":"blue","type":4,"name":"#FF0000FF","size":[16,16]},
            {"key":"green","type":4,"name":"#FF00FF00","size":[64,48]},
            {"key":"half","type":4,"name":"#FF0000FF","size":[32,48]}]})";
}

std::string param(int index, int type, const std::string& value) {
    return R"({"name":"p)" + std::to_string(index) + R"(","start_frame":0,"type":)" + std::to_string(type) +
           R"(,"param_index":)" + std::to_string(index) + R"(,"frames":1,"value":)" + value + "}";
}

// Each effect that draws with another layer's picture, naming layer `target`.
struct InputEffect {
    const char* name;
    std::string (*data)(const std::string& target);
};
const InputEffect kInputEffects[] = {
    {"JW_Displacement_Map",
     [](const std::string& t) { return "[" + param(2, 5, "2") + "," + param(16, 9, "\"" + t + "\"") + "]"; }},
    {"JW_Transition_Kit",
     [](const std::string& t) { return "[" + param(1, 9, "\"" + t + "\"") + "," + param(3, 5, "50") + "]"; }},
    {"JW_Simple_Box", [](const std::string& t) { return "[" + param(3, 5, "1") + "," + param(4, 9, "\"" + t + "\"") + "]"; }},
    {"JW_Simple_Cylinder", [](const std::string& t) { return "[" + param(1, 9, "\"" + t + "\"") + "]"; }},
    {"JW_Super_Pattern",
     [](const std::string& t) { return "[" + param(3, 5, "11") + "," + param(5, 9, "\"" + t + "\"") + "]"; }},
    {"JW_Super_Frame", [](const std::string& t) { return R"([6,")" + t + R"(",")" + t + R"(",8,8,8,8,2,4,4,4,4,1])"; }},
    {"JW_Look_Up_Image", [](const std::string& t) { return R"({"layer":")" + t + R"(","type":1})"; }},
};

std::string effects(const InputEffect& effect, const std::string& target) {
    return R"("effects":[{"name":")" + std::string(effect.name) + R"(","data":)" + effect.data(target) + "}]";
}

// Red 16 x 16 layers l0 .. l<n-1> at the top-left, each with `effect`
// naming the next (the last the first); `drawn` of them are drawn (the
// others are only inputs).
std::vector<std::string> ringLayers(const InputEffect& effect, int n, int drawn = -1) {
    std::vector<std::string> layers;
    for (int i = 0; i < n; ++i) {
        const std::string hidden = drawn >= 0 && i >= drawn ? R"("enabled":false,)" : "";
        layers.push_back(
            solid("l" + std::to_string(i), "red", 0, 0, hidden + effects(effect, "l" + std::to_string((i + 1) % n))));
    }
    return layers;
}

const std::string kMark = solid("mark", "blue", 40, 24);

// The ring under a blue mark at (40, 24).
std::string effectRing(const InputEffect& effect, int n, int drawn = -1) {
    std::vector<std::string> layers = ringLayers(effect, n, drawn);
    layers.push_back(kMark);
    return frameOf(layers);
}

// Layer a is matted by b, whose effect takes a's picture.
std::vector<std::string> ringThroughMatte(const InputEffect& effect) {
    return {solid("a", "red", 0, 0, R"("matte":1)"), solid("b", "red", 0, 0, effects(effect, "a"))};
}

// Compositions case0 .. of the given layers, each shown whole by the main
// composition, under the blue mark.
std::string casesFrame(const std::vector<std::vector<std::string>>& cases) {
    std::vector<std::string> shown;
    std::string comps;
    std::string assets;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "case" + std::to_string(i);
        shown.push_back(solid("s" + std::to_string(i), "k" + name, 0, 0));
        comps += R"(,{"name":")" + name + R"(","size":[64,48],"duration":2,"layers":[)" + join(cases[i]) + "]}";
        assets += R"(,{"key":"k)" + name + R"(","type":3,"name":")" + name + R"("})";
    }
    shown.push_back(kMark);
    std::string json = frameOf(shown);
    json.insert(json.find(R"(]}],"assets":[)") + 2, comps);
    json.insert(json.rfind("]}"), assets);
    return json;
}

class PlayerDrawGraphTest : public ::testing::Test {
protected:
    std::string folder(const std::string& name, const std::string& json) { return templateFolder(dir, name, json); }
    CommandRun player(const std::vector<std::string>& args) { return runCommand(ORVANE_PLAYER_PATH, args, dir); }
    // Renders frame 0 of the template; false (with the failure said) when
    // the player did not exit 0.
    bool render(const std::string& name, const std::string& json, CommandRun& run) {
        run = player({"render", folder(name, json), "--frame", "0", "-o", dir.file(name + ".png")});
        EXPECT_EQ(run.code, 0) << run.err;
        return run.code == 0;
    }
    // Renders frame 0 under a watchdog far past what the chains take.
    CommandRun renderWatched(const std::string& name, const std::string& json) {
        return runCommand("timeout", {"60", ORVANE_PLAYER_PATH, "render", folder(name, json), "--frame", "0", "-o",
                                      dir.file(name + ".png")},
                          dir);
    }
    void expectPixel(const std::string& name, int x, int y, const std::vector<int>& expected) {
        Png picture(dir.file(name + ".png"));
        ASSERT_NE(picture.dib, nullptr);
        const std::vector<int> got = picture.at(x, y);
        EXPECT_TRUE(near(got, expected, kTolerance))
            << name << " at " << x << "," << y << ": " << got[0] << "," << got[1] << "," << got[2];
    }

    ScopedTempDir dir{"orvane-player-draw-graph"};
};

TEST_F(PlayerDrawGraphTest, TheMatteIsTheLayerAfterEvenWhenIdsRepeat) {
    // A matte found by id would be the layer after the first of the id: the
    // layer itself, or two layers matting each other. By place it is the
    // hidden blue half, so the green shows in the left half only; a red
    // corner of the first "a" shows top right.
    const std::string hiddenHalf = solid("k", "half", 0, 0, R"("enabled":false)");
    struct Case {
        const char* name;
        std::vector<std::string> layers;
    } cases[] = {
        {"self", {solid("a", "red", 48, 0), solid("a", "green", 0, 0, R"("matte":1)"), hiddenHalf}},
        {"each-other",
         {solid("a", "red", 48, 0), solid("b", "green", 0, 0, R"("matte":1)"),
          solid("a", "half", 0, 0, R"("matte":1,"enabled":false)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandRun run;
        if (!render(c.name, frameOf(c.layers), run)) {
            continue;
        }
        expectPixel(c.name, 16, 24, kGreen);
        expectPixel(c.name, 40, 32, kWhite);
        expectPixel(c.name, 56, 8, kRed);
    }
}

TEST_F(PlayerDrawGraphTest, LoopsOfLayerInputsAreCutAtLoad) {
    // Every effect that takes a layer, in a ring of two layers naming each
    // other; a ring of three and one through a track matte. Each case is a
    // composition of its own: each loop is cut with its own line.
    std::vector<std::vector<std::string>> cases;
    for (const InputEffect& effect : kInputEffects) {
        cases.push_back(ringLayers(effect, 2));
    }
    cases.push_back(ringLayers(kInputEffects[1], 3));
    cases.push_back(ringThroughMatte(kInputEffects[0]));
    CommandRun run;
    if (render("loops", casesFrame(cases), run)) {
        EXPECT_EQ(count(run.err, kLoopLine), cases.size()) << run.err;
        // The mark and the white around the looping layers draw.
        expectPixel("loops", 48, 32, kBlue);
        expectPixel("loops", 60, 4, kWhite);
        expectPixel("loops", 32, 40, kWhite);
    }
}

TEST_F(PlayerDrawGraphTest, ALongRingIsNamedInOneLine) {
    CommandRun run;
    if (render("ring", effectRing(kInputEffects[0], 1000, 1), run)) {
        EXPECT_EQ(count(run.err, kLoopLine), 1u) << run.err;
        EXPECT_NE(run.err.find("l0, l1, l2, l3, l4, l5, l6, l7, ... (1000 layers)"), std::string::npos) << run.err;
        // The composition as config.json names it.
        EXPECT_NE(run.err.find(" of composition c0 would draw"), std::string::npos) << run.err;
        expectPixel("ring", 48, 32, kBlue);
    }
}

// Green layers each matted by the next, the last the hidden blue half; the
// first `drawn` are drawn. With `withEffect` each has a blur, so each matte
// is drawn with its own matte, and the chain leaves the left half.
std::string matteChain(int n, int drawn, bool withEffect) {
    const std::string blur =
        R"("effects":[{"name":"ADBE Gaussian Blur 2","data":[)" + param(1, 5, "1") + "]}]";
    std::vector<std::string> layers;
    for (int i = 0; i < n; ++i) {
        std::string extra = R"("matte":1)";
        extra += i >= drawn ? R"(,"enabled":false)" : "";
        extra += withEffect ? "," + blur : "";
        layers.push_back(solid("l" + std::to_string(i), "green", 0, 0, extra));
    }
    layers.push_back(solid("k", "half", 0, 0, R"("enabled":false)"));
    return frameOf(layers);
}

TEST_F(PlayerDrawGraphTest, LongMatteChainsFinish) {
    struct Case {
        const char* name;
        std::string json;
        // The right half: a plain matte is sampled from its own source, so
        // the first layer's matte is the second's full frame; drawn mattes
        // carry the chain's, the left half.
        std::vector<int> right;
    } cases[] = {
        // Made without recursion, 10,000 deep.
        {"plain-10000", matteChain(10000, 1, false), kGreen},
        // Every layer drawn: each matte is drawn once, not again for every
        // layer above it.
        {"blurred-1000", matteChain(1000, 1000, true), kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun run = renderWatched(c.name, c.json);
        ASSERT_EQ(run.code, 0) << run.err;
        expectPixel(c.name, 8, 24, kGreen);
        expectPixel(c.name, 56, 24, c.right);
    }
}

// Red layers l0 .. l<n-1>, each showing the source picture of the next
// through a finished transition; the last is green and never drawn itself.
// With `allDrawn` the others are drawn, and the last but one sits at
// (40, 0): it shows the green far end unless its input was cut; else only
// the first is drawn. `matted`: each is also matted by the next.
std::string transitionChain(int n, bool allDrawn, bool matted) {
    const std::string data = "[" + param(3, 5, "100") + "," + param(1, 9, R"("l%")") + "]";
    std::vector<std::string> layers;
    for (int i = 0; i < n; ++i) {
        std::string extra = i > 0 && (!allDrawn || i + 1 == n) ? R"("enabled":false)" : "";
        if (i + 1 < n) {
            std::string next = data;
            next.replace(next.find('%'), 1, std::to_string(i + 1));
            extra += std::string(extra.empty() ? "" : ",") + (matted ? R"("matte":1,)" : "") +
                     R"("effects":[{"name":"JW_Transition_Kit","data":)" + next + "}]";
        }
        layers.push_back(solid("l" + std::to_string(i), i + 1 < n ? "red" : "green", allDrawn && i == n - 2 ? 40 : 0,
                               0, extra));
    }
    layers.push_back(kMark);
    return frameOf(layers);
}

TEST_F(PlayerDrawGraphTest, LayerChainsAreHeldToTheNestingLimit) {
    // A layer draws through at most 64 levels of layers, itself included,
    // as compositions nest: past that the reference is cut at load with one
    // line for the composition, and no chain recurses deeper when drawn or
    // asked for its source times.
    struct Case {
        const char* name;
        std::string json;
        size_t depthLines;
        // The last layer but one, drawn at (40, 0) in the chains of all
        // drawn layers; else the white there.
        std::vector<int> lastButOne;
    } cases[] = {
        {"limit", transitionChain(64, true, false), 0, kGreen},
        {"past-limit", transitionChain(65, true, false), 1, kWhite},
        {"effects-10000", transitionChain(10000, false, false), 1, kWhite},
        // The matte and the input of each layer are one layer: asked once.
        {"mattes-with-effects-10000", transitionChain(10000, false, true), 1, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun run = renderWatched(c.name, c.json);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(count(run.err, kDepthLine), c.depthLines) << run.err;
        EXPECT_EQ(count(run.err, kLoopLine), 0u) << run.err;
        expectPixel(c.name, 48, 8, c.lastButOne);
        expectPixel(c.name, 48, 32, kBlue);
        expectPixel(c.name, 32, 40, kWhite);
    }
}

TEST_F(PlayerDrawGraphTest, AStickerTrackWithALoopExports) {
    ::mkdir(dir.file("stickers").c_str(), 0755);
    std::string sticker = effectRing(kInputEffects[1], 2);
    sticker.replace(sticker.find(R"("type":1,"fps")"), 8, R"("type":1,"mod_type":66)");
    folder("stickers/ring", sticker);
    const std::string document = stickerProject(dir, "stickers/ring", 64, 48);
    const CommandRun exported = player({"export", document, "-o", dir.file("out.mp4"), "--loglevel", "error"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    EXPECT_NE(exported.err.find(kLoopLine), std::string::npos) << exported.err;
    const CommandRun frame = player({"render", document, "--frame", "10", "-o", dir.file("p.png")});
    ASSERT_EQ(frame.code, 0) << frame.err;
    // The sticker's mark over the white track, and the track around it.
    expectPixel("p", 48, 32, kBlue);
    expectPixel("p", 60, 4, kWhite);
}

} // namespace PlayerDrawGraph
