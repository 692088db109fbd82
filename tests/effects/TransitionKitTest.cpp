#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effects/LayerSceneFixture.h"
#include "effects/ParamJson.h"
#include "effects/TransitionKit.h"
#include "effects/TransitionKitDigits.h"
#include "effects/WarpEffectFixture.h"
#include "gpu/Driver.h"

using namespace Orvane::Core;
using EffectTest::Param;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

TransitionKit* kitWith(RenderLayer* layer, const std::vector<Param>& params) {
    auto* kit = new TransitionKit(layer);
    kit->loadFromJson(EffectTest::parseJson(EffectTest::effectJson("JW_Transition_Kit", params)), nullptr);
    return kit;
}

} // namespace

TEST(TransitionKit, DigitTable) {
    const char* digits = TransitionKitDigits::kDigits;
    EXPECT_EQ(std::strlen(digits), 10021u);
    EXPECT_EQ(std::string(digits, 50), "31415926535897932384626433832795028841971693993751");
    EXPECT_EQ(std::string(digits + 10021 - 20), "56672279661988578279");
}

TEST(TransitionKit, ShakeValues) {
    float out[2];
    TransitionKit::GetDstValueForIndex(0, out, 1, 1.0f);
    EXPECT_NEAR(out[0], -0.371682f, 1e-6f);
    TransitionKit::GetDstValueForIndex(1, out, 1, 1.0f);
    EXPECT_NEAR(out[0], -0.77889f, 1e-6f);
    TransitionKit::GetDstValueForIndex(1, out, 2, 1.0f);
    EXPECT_NEAR(out[0], -0.126422f, 1e-6f);
    EXPECT_NEAR(out[1], -0.957212f, 1e-6f);
    TransitionKit::GetDstValueForIndex(0, out, 1, 3.0f);
    EXPECT_NEAR(out[0], -3.0f * 0.371682f, 1e-5f);
    // sin(200 degrees) < 0 reads k = 0 like index 0.
    TransitionKit::GetDstValueForIndex(200, out, 1, 1.0f);
    EXPECT_NEAR(out[0], -0.371682f, 1e-6f);

    float a[1];
    float b[1];
    TransitionKit::GetDstValueForIndex(3, a, 1, 2.0f);
    TransitionKit::GetDstValueForIndex(4, b, 1, 2.0f);
    // 10 samples per second: t = 0.325 lies a quarter of the way from 3 to 4.
    TransitionKit::GetResultForFrame(0.325, out, 1, 2.0f, 10.0f);
    EXPECT_NEAR(out[0], 0.75f * a[0] + 0.25f * b[0], 1e-5f);
    // On a sample (within 1e-6) the value is the sample's own.
    TransitionKit::GetResultForFrame(0.3 + 5e-8, out, 1, 2.0f, 10.0f);
    EXPECT_FLOAT_EQ(out[0], a[0]);
    // Frequency 0 and negative times read index 0 (a negative time is not
    // extrapolated from index 0).
    TransitionKit::GetResultForFrame(12.5, out, 1, 1.0f, 0.0f);
    EXPECT_NEAR(out[0], -0.371682f, 1e-6f);
    TransitionKit::GetResultForFrame(-4.0, out, 1, 1.0f, 3.0f);
    EXPECT_NEAR(out[0], -0.371682f, 1e-6f);
}

TEST(TransitionKit, ActionProgress) {
    EXPECT_FLOAT_EQ(TransitionKit::ActionProgress(0.25f, 0), 0.5f);
    EXPECT_FLOAT_EQ(TransitionKit::ActionProgress(0.5f, 0), 1.0f);
    EXPECT_FLOAT_EQ(TransitionKit::ActionProgress(1.0f, 0), 0.0f);
    EXPECT_FLOAT_EQ(TransitionKit::ActionProgress(0.25f, 1), 0.25f);
    EXPECT_FLOAT_EQ(TransitionKit::ActionProgress(0.75f, 3), 0.75f);
}

TEST(TransitionKit, ValuesAndPlacement) {
    std::unique_ptr<TransitionKit> kit(kitWith(nullptr, {{1, 9, "\"next\""},
                                                         {2, 5, "[1, 1, 2, 3]", 4},
                                                         {3, 5, "100"},
                                                         {5, 3, "[40, 25]"},
                                                         {6, 5, "50"},
                                                         {8, 5, "2"},
                                                         {16, 5, "20"},
                                                         {20, 5, "1"},
                                                         {19, 5, "0"}}));
    EXPECT_FALSE(kit->readFrame(0));
    EXPECT_EQ(kit->nextLayerName(), "next");
    EXPECT_FLOAT_EQ(kit->progress(), 1.0f);
    // Without an original size or layer the centre stays as authored.
    EXPECT_EQ(kit->centre(), Vec2(40, 25));
    EXPECT_TRUE(kit->readFrame(2));
    EXPECT_EQ(kit->edgeMode(), 1);

    // Progress 1, one-way position: the previous picture moved by half the
    // width, the next one at rest.
    Affine previous;
    Affine next;
    kit->makeTransform(TimeUnit(0LL, 25.0), 1, Vec2(160, 100), previous);
    kit->makeTransform(TimeUnit(0LL, 25.0), -1, Vec2(160, 100), next);
    // Without a layer the pivot is (0, 0); it lands on the centre (80, 50)
    // plus the movement.
    Vec2 p0(0, 0);
    previous.getInverse().transform(p0);
    EXPECT_NEAR(p0.x, 160.0f, 1e-3f);
    EXPECT_NEAR(p0.y, 50.0f, 1e-3f);
    Vec2 p1(0, 0);
    next.getInverse().transform(p1);
    EXPECT_NEAR(p1.x, 80.0f, 1e-3f);
    EXPECT_NEAR(p1.y, 50.0f, 1e-3f);
    // Uniform shake copies one value to both axes (amplitude 20 x width 0).
    EXPECT_EQ(kit->currentPositionShake().x, kit->currentPositionShake().y);

    // Wrong types keep defaults; no parameters at all draw the defaults.
    EffectTest::LogCapture log;
    std::unique_ptr<TransitionKit> bad(kitWith(nullptr, {{1, 5, "3"}, {3, 9, "\"x\""}, {5, 5, "4"}}));
    bad->readFrame(0);
    EXPECT_EQ(bad->nextLayerName(), "");
    EXPECT_FLOAT_EQ(bad->progress(), 0.0f);
    const std::string logged = log.stop();
    EXPECT_TRUE(logged.empty()) << logged;
}

// ---- On llvmpipe, without a next layer ----

class TransitionKitDraw : public EffectTest::WarpEffectFixture {
protected:
    static constexpr int kW = 160;
    static constexpr int kH = 100;

    static Rgba8 gradient(int x, int y) { return Rgba8(x * 3 / 2, y * 2, 255 - x, 255); }

    Image drawn(const std::vector<Param>& params, bool flipped = false, int ratio = 100, bool blendOn = false) {
        manager(ratio).draw(GLTexture()); // makes the transparent texture
        RenderLayer* l = layer(kW, kH);
        std::unique_ptr<TransitionKit> original(kitWith(l, params));
        l->addEffect(new TransitionKit(*original));
        original.reset();
        TestTexture input(kW, kH, EffectTest::makePixels(kW, kH, gradient), flipped);
        if (blendOn) {
            Driver::GL()->glEnable(GL_BLEND);
        }
        return run(l, input.glTexture());
    }
};

TEST_F(TransitionKitDraw, CentredPivotKeepsThePicture) {
    for (bool flipped : {false, true}) {
        const Image out = drawn({{5, 3, "[80, 50]"}}, flipped, 100, flipped);
        ASSERT_EQ(out.width(), kW);
        for (int y = 3; y < kH; y += 17) {
            for (int x = 1; x < kW; x += 13) {
                EXPECT_LE(out.at(x, y).maxDifference(gradient(x, y)), 2) << x << "," << y << " " << flipped;
            }
        }
    }
}

// Without a centre the pivot is the layer's middle: at rest the picture
// stays where it is; a centre at the corner moves it by half its size.
TEST_F(TransitionKitDraw, DefaultCentreIsTheLayersMiddle) {
    const Image out = drawn({});
    for (int y = 3; y < kH; y += 17) {
        for (int x = 1; x < kW; x += 13) {
            EXPECT_LE(out.at(x, y).maxDifference(gradient(x, y)), 2) << x << "," << y;
        }
    }
    // Turned a quarter about the middle (halfway, mixed half and half with
    // the transparent next picture): the middle stays, the corner goes.
    const Image turned = drawn({{3, 5, "50"}, {12, 5, "90"}});
    const Rgba8 middle = turned.at(80, 50);
    EXPECT_NEAR(middle.r, gradient(80, 50).r / 2.0, 2.5) << middle;
    EXPECT_NEAR(middle.b, gradient(80, 50).b / 2.0, 2.5) << middle;
    EXPECT_NEAR(middle.a, 127.5, 1.5) << middle;
    EXPECT_EQ(turned.at(2, 2).a, 0);
    const Image corner = drawn({{5, 3, "[0, 0]"}});
    EXPECT_EQ(corner.at(20, 20).a, 0);
    EXPECT_EQ(corner.at(79, 49).a, 0);
    EXPECT_EQ(corner.at(150, 20).a, 0);
    EXPECT_LE(corner.at(100, 70).maxDifference(gradient(20, 20)), 2);
}

// Offset X 50 % at the peak of a there-and-back move: x = 40 shows x = -40.
TEST_F(TransitionKitDraw, EdgeModes) {
    const struct {
        const char* mode;
        int sourceX; // -1 transparent
    } cases[] = {{"1", -1}, {"2", 120}, {"3", 39}};
    for (const auto& c : cases) {
        const Image out = drawn({{5, 3, "[80, 50]"}, {2, 5, c.mode}, {3, 5, "50"}, {6, 5, "50"}});
        const Rgba8 p = out.at(40, 30);
        if (c.sourceX < 0) {
            EXPECT_EQ(p.a, 0) << c.mode;
        } else {
            // Mixed half and half with the transparent next picture.
            const Rgba8 s = gradient(c.sourceX, 30);
            EXPECT_NEAR(p.r, s.r / 2.0, 2.5) << c.mode;
            EXPECT_NEAR(p.b, s.b / 2.0, 2.5) << c.mode;
            EXPECT_NEAR(p.a, 127.5, 1.5) << c.mode;
        }
        // Inside the picture the moved copy shows.
        EXPECT_NEAR(out.at(120, 30).r, gradient(40, 30).r / 2.0, 2.5) << c.mode;
    }
}

TEST_F(TransitionKitDraw, HalfResolutionKeepsProportions) {
    const Image out = drawn({{5, 3, "[0, 0]"}}, false, 50);
    ASSERT_EQ(out.width(), kW / 2);
    EXPECT_EQ(out.at(20, 10).a, 0);
    EXPECT_LE(out.at(50, 35).maxDifference(gradient(21, 21)), 4);
}

TEST_F(TransitionKitDraw, EdgeModeChangeRebuildsOnce) {
    RenderLayer* l = layer(kW, kH);
    auto* kit = kitWith(l, {{2, 5, "[1, 1, 2, 2, 2]", 5}});
    l->addEffect(kit);
    TestTexture input(kW, kH, EffectTest::makePixels(kW, kH, gradient));
    for (long long frame = 0; frame < 5; ++frame) {
        run(l, input.glTexture(), frame);
    }
    EXPECT_EQ(kit->shaderBuilds(), 2);
}

// ---- In a composition: the next picture is another layer ----

class TransitionKitScene : public EffectTest::LayerSceneFixture {
protected:
    Image transition(const std::string& params) {
        const std::string effects = "[" + params + "]";
        EXPECT_TRUE(load(160, 100,
                         "[" + layer("prev", "red", effects) + "," + layer("next", "green") + "]",
                         "[" + solid("red", "#FFFF0000", 160, 100) + "," + solid("green", "#FF00FF00", 160, 100) +
                             "]"));
        return effectOutput("prev");
    }
};

TEST_F(TransitionKitScene, CrossFadesToTheNextLayer) {
    const struct {
        std::vector<Param> extra;
        Rgba8 colour;
    } cases[] = {
        {{{3, 5, "0"}}, Rgba8(255, 0, 0, 255)},
        {{{3, 5, "50"}}, Rgba8(128, 128, 0, 255)},
        {{{3, 5, "100"}, {8, 5, "2"}, {11, 5, "2"}, {13, 5, "2"}, {25, 5, "2"}, {6, 5, "30"}}, Rgba8(0, 255, 0, 255)},
    };
    for (const auto& c : cases) {
        std::vector<Param> params = {{1, 9, "\"next\""}, {5, 3, "[80, 50]"}};
        params.insert(params.end(), c.extra.begin(), c.extra.end());
        const Image out = transition(EffectTest::effectJson("JW_Transition_Kit", params));
        ASSERT_EQ(out.width(), 160);
        for (int x : {5, 80, 150}) {
            EXPECT_LE(out.at(x, 50).maxDifference(c.colour), 2) << x << " " << out.at(x, 50);
        }
    }
}
