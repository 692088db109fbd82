/*
 * Checks a displacement effect in two stages: the values it takes from JSON parameters, then the
 * pixels it draws through a layer. A list of numbered parameters is turned into JSON and loaded
 * into an effect, which is either read directly or added to a layer and run over a small gradient
 * image. Several drawing tests start from a map of one flat value, so every pixel moves by the
 * same amount and the expected colour is the gradient at a shifted x. Tests then append the
 * parameters they vary to that base list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/DisplacementMap.h"
#include "effects/ParamJson.h"
#include "effects/WarpEffectFixture.h"
#include "gpu/Driver.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

using EffectTest::Param;

// The caller owns the returned effect until it passes it to addEffect; tests that keep it away
// from a layer wrap it in a unique_ptr. Each parameter is its index, a type tag (5 goes with
// numbers here, 9 with strings) and the raw JSON text of the value, which is why strings carry
// their own quotes.
DisplacementMap* mapWith(RenderLayer* layer, const std::vector<Param>& params) {
    auto* effect = new DisplacementMap(layer);
    effect->loadFromJson(EffectTest::parseJson(EffectTest::effectJson("JW_Displacement_Map", params)), nullptr);
    return effect;
}

// Pattern mode with gamma 0 makes the map white everywhere; inverted it is
// black. Scale 100 % keeps the sampling grid.
std::vector<Param> flatMap(bool white, bool reflect) {
    // Offset (25), edge type (33), aberration (34) and show map (21) are left out, so a test can
    // append them without making a duplicate index.
    return {{2, 5, "1"},
            {19, 5, "0"},
            {20, 5, white ? "0" : "1"},
            {24, 5, reflect ? "1" : "0"},
            {29, 5, "100"},
            {30, 5, "100"}};
}

} // namespace

TEST(DisplacementMap, ValuesByIndexAndForm) {
    // Columns (4) and gamma (19) are set on purpose although the mode is 2: they must leave the
    // pattern group at its defaults.
    std::unique_ptr<DisplacementMap> effect(mapWith(nullptr, {{2, 5, "2"},
                                                              {4, 5, "12"},
                                                              {16, 9, "\"map\""},
                                                              {17, 5, "3"},
                                                              {19, 5, "2.5"},
                                                              {21, 5, "1"},
                                                              {24, 5, "0"},
                                                              {25, 5, "10"},
                                                              {29, 5, "50"},
                                                              {31, 5, "90"},
                                                              {33, 5, "4"},
                                                              {34, 5, "10"}}));
    // The accessors below are checked only after readFrame, which follows loading.
    effect->readFrame(0);
    EXPECT_EQ(effect->mode(), DisplacementMap::kModeLayer);
    EXPECT_EQ(effect->mapLayerName(), "map");
    // Choices count from 1 in the data and from 0 in the effect: channel 3 becomes 2 here, and
    // edge type 4 becomes 3 below.
    EXPECT_EQ(effect->mapChannel(), 2);
    // The pattern group is not read in layer mode.
    EXPECT_EQ(effect->pattern().mColumns, 30);
    // Percentages are stored as fractions, so offset 10 gives 0.1 and scale 50 gives 0.5, while
    // the rotation stays in degrees.
    const DisplacementMap::DisplacementData& d = effect->displacement();
    EXPECT_FALSE(d.mReflect);
    EXPECT_FLOAT_EQ(d.mOffset.x, 0.1f);
    EXPECT_FLOAT_EQ(d.mScale.x, 0.5f);
    EXPECT_FLOAT_EQ(d.mRotation, 90.0f);
    EXPECT_EQ(d.mEdgeType, 3);
    EXPECT_FLOAT_EQ(d.mChromaticAberration, 0.1f);

    // Wrong types and missing parameters keep the defaults; nothing logged.
    EffectTest::LogCapture log;
    // Three kinds of mismatch: a string for the mode, text under a number's type tag, and a number
    // where the layer name belongs. The capture is already open, so both loading and reading have
    // to stay silent.
    std::unique_ptr<DisplacementMap> bad(mapWith(nullptr, {{2, 9, "\"x\""}, {4, 5, "\"many\""}, {16, 5, "3"}}));
    bad->readFrame(0);
    EXPECT_EQ(bad->pattern().mColumns, 30);
    EXPECT_TRUE(bad->displacement().mReflect);
    const std::string logged = log.stop();
    EXPECT_TRUE(logged.empty()) << logged;
    std::unique_ptr<DisplacementMap> none(new DisplacementMap(static_cast<RenderLayer*>(nullptr)));
    // Here "data" is a number instead of a list, so no parameter can be found at all.
    none->loadFromJson(EffectTest::parseJson(R"({"data": 7})"), nullptr);
    none->readFrame(3);
    EXPECT_EQ(none->mode(), DisplacementMap::kModePattern);
    EXPECT_EQ(none->pattern().mRows, 30);
}

// ---- On llvmpipe ----

class DisplacementMapDraw : public EffectTest::WarpEffectFixture {
protected:
    // With a width of 80, offsets of 10 % and 25 % are whole shifts of 8 and 20 px, so the
    // expected colours need no interpolation.
    static constexpr int kW = 80;
    static constexpr int kH = 40;

    // Red and blue encode x and green encodes y, all linear and within 0 to 255 (red ends at 237,
    // green at 234, blue at 42), so a colour tells which pixel was sampled, even between two
    // pixels. The source is opaque, so alpha 0 in a result means sampling fell outside it.
    static Rgba8 source(int x, int y) { return Rgba8(x * 3, y * 6, 200 - x * 2, 255); }

    Image drawn(const std::vector<Param>& params, bool flipped = false, bool blendOn = false, int ratio = 100,
                DisplacementMap** out = nullptr) {
        manager(ratio);
        RenderLayer* l = layer(kW, kH);
        DisplacementMap* effect = mapWith(l, params);
        l->addEffect(effect);
        if (out != nullptr) {
            *out = effect;
        }
        TestTexture input(kW, kH, EffectTest::makePixels(kW, kH, source), flipped);
        // Blending is switched on before the effect runs, to show that state left by earlier
        // drawing does not change the result.
        if (blendOn) {
            Orvane::Core::Driver::GL()->glEnable(GL_BLEND);
        }
        return run(l, input.glTexture());
    }
};

TEST_F(DisplacementMapDraw, ZeroAmountIsIdentity) {
    for (bool flipped : {false, true}) {
        // The second round combines an upside-down input with blending; both rounds must give the
        // same upright picture.
        const Image out = drawn(flatMap(false, false), flipped, flipped);
        ASSERT_EQ(out.width(), kW);
        int worst = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                worst = std::max(worst, out.at(x, y).maxDifference(source(x, y)));
            }
        }
        EXPECT_LE(worst, 2) << flipped;
    }
}

TEST_F(DisplacementMapDraw, WhiteMapTranslatesByTheOffset) {
    std::vector<Param> params = flatMap(true, false);
    params.push_back({25, 5, "10"});
    const Image out = drawn(params);
    // White means the full offset: 10 % of 80 is 8 px to the right, so x = 9 shows source x = 1,
    // and the 8 columns on the left have nothing to show.
    const int shift = kW / 10;
    for (int y = 2; y < kH; y += 5) {
        for (int x = 0; x < kW; x += 3) {
            if (x >= shift) {
                EXPECT_LE(out.at(x, y).maxDifference(source(x - shift, y)), 2) << x << "," << y;
            } else {
                EXPECT_EQ(out.at(x, y).a, 0) << x << "," << y;
            }
        }
    }
}

TEST_F(DisplacementMapDraw, HalfResolutionKeepsProportions) {
    std::vector<Param> params = flatMap(true, false);
    params.push_back({25, 5, "10"});
    const Image half = drawn(params, false, false, 50);
    // A shift wrongly kept at 8 output pixels would be 16 template pixels, showing x = 45 instead
    // of 53: 24 off in red, well beyond the tolerance of 8 used below.
    ASSERT_EQ(half.width(), kW / 2);
    // Half pixel 30 covers template x 60 to 62, which shows x 52 to 54.
    EXPECT_LE(half.at(30, 10).maxDifference(source(53, 21)), 8);
    // Half pixel 3 covers template x 6 to 8, still inside the uncovered 8 px.
    EXPECT_EQ(half.at(3, 10).a, 0);
}

// Edge types 1 to 4 in the data beyond the left edge after moving 25 %.
TEST_F(DisplacementMapDraw, EdgeTypes) {
    const int shift = kW / 4;
    const struct {
        const char* type;
        // After a shift of 20, x = 5 samples x = -15. Repeating gives 80 - 15 = 65, mirroring
        // gives 14 because -1 maps to 0, and clamping gives 0.
        int sourceX; // what x = 5 shows; -1 transparent
    } cases[] = {{"1", -1}, {"2", kW - shift + 5}, {"3", shift - 5 - 1}, {"4", 0}};
    for (const auto& c : cases) {
        std::vector<Param> params = flatMap(true, false);
        params.push_back({25, 5, "25"});
        params.push_back({33, 5, c.type});
        const Image out = drawn(params);
        if (c.sourceX < 0) {
            EXPECT_EQ(out.at(5, 20).a, 0) << c.type;
        } else {
            EXPECT_LE(out.at(5, 20).maxDifference(source(c.sourceX, 20)), 3) << c.type;
        }
    }
}

TEST_F(DisplacementMapDraw, ShowMapAndAberration) {
    std::vector<Param> params = flatMap(true, false);
    params.push_back({21, 5, "1"});
    EXPECT_TRUE(drawn(params).at(10, 10).near(Rgba8(255, 255, 255, 255), 1));
    // The map is black now, so green stays in place and only the aberration moves red and blue.
    // Reassigning the list also drops the show-map parameter.
    params = flatMap(false, false);
    params.push_back({25, 5, "100"}); // one whole width per unit of amount
    params.push_back({33, 5, "2"});   // repeat
    params.push_back({34, 5, "10"});  // red at -0.01, blue at +0.01
    const Image out = drawn(params);
    // Amount -0.01 samples red 0.8 px to the right, +0.01 blue 0.8 px left.
    const int y = 20;
    for (int x = 10; x < 70; x += 9) {
        // At x = 10 this expects red 32.4 and, below, blue 181.6, with green unmoved at 120.
        EXPECT_NEAR(out.at(x, y).r, 3.0 * (x + 0.8), 2.5) << x;
        EXPECT_NEAR(out.at(x, y).b, 200 - 2.0 * (x - 0.8), 2.5) << x;
        EXPECT_NEAR(out.at(x, y).g, source(x, y).g, 1) << x;
    }
}

TEST_F(DisplacementMapDraw, PatternCellsAreFlatWithoutBlur) {
    const Image out = drawn({{2, 5, "1"}, {4, 5, "4"}, {5, 5, "2"}, {21, 5, "1"}});
    // A grid of 20 x 20 px around the image centre: each cell is centred on
    // a grid point and holds one grey.
    int distinct = 0;
    // Four columns and two rows over 80 x 40 give the 20 px cells. The cell around x = 20 spans
    // about 10 to 30, so the diagonal probes at -6 and +5 stay inside it.
    for (int cx = 20; cx <= 60; cx += 20) {
        const Rgba8 centre = out.at(cx, 20);
        for (int d : {-6, 5}) {
            EXPECT_LE(out.at(cx + d, 20 + d).maxDifference(centre), 2) << cx << " " << d;
        }
        if (out.at(cx + 20, 20).maxDifference(centre) > 2) {
            ++distinct;
        }
    }
    EXPECT_GE(distinct, 2);
}

// The line names the map number as written.
TEST_F(DisplacementMapDraw, UnknownModeCopiesAndLogsOnce) {
    // One number on either side of the valid modes 1 and 2.
    for (const char* map : {"3", "0"}) {
        RenderLayer* l = layer(kW, kH);
        // The 40 % offset would move the picture by 32 px if the effect drew anyway, so an
        // unchanged pixel at x = 17 proves the plain copy.
        l->addEffect(mapWith(l, {{2, 5, map}, {25, 5, "40"}}));
        // Opened after loading, so the line that is counted comes from drawing; two runs must
        // produce it once.
        EffectTest::LogCapture log;
        TestTexture input(kW, kH, EffectTest::makePixels(kW, kH, source));
        Image out = run(l, input.glTexture());
        out = run(l, input.glTexture(), 1);
        EXPECT_LE(out.at(17, 9).maxDifference(source(17, 9)), 1) << map;
        const std::string logged = log.stop();
        const std::string line = std::string("(JW_Displacement_Map) param_index 2 \"map\" ") + map +
                                 " is neither 1 (a pattern) nor 2 (a layer); the layer is drawn unchanged.";
        EXPECT_EQ(EffectTest::countOf(logged, line), 1u) << logged;
    }
}

TEST_F(DisplacementMapDraw, CloneDrawsAfterTheOriginalIsGone) {
    std::vector<Param> params = flatMap(true, false);
    params.push_back({25, 5, "10"});
    RenderLayer* l = layer(kW, kH);
    std::unique_ptr<DisplacementMap> original(mapWith(l, params));
    auto* copy = new DisplacementMap(*original);
    // The original never joined the layer, so it can be destroyed here. Doing it before the draw
    // exposes a copy that still leans on the original's data.
    original.reset();
    l->addEffect(copy);
    TestTexture input(kW, kH, EffectTest::makePixels(kW, kH, source));
    const Image out = run(l, input.glTexture());
    EXPECT_LE(out.at(40, 20).maxDifference(source(32, 20)), 2);
}
