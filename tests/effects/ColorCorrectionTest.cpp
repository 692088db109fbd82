// Gamma, contrast, hue and saturation, channel push, levels, tint, tritone
// and colour-matte removal against CPU references on llvmpipe.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "composition/effects/RenderEffectManager.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "effects/ColorChannelAdjustment.h"
#include "effects/ColorChart.h"
#include "effects/ContrastEffect.h"
#include "effects/GammaEffect.h"
#include "effects/HueAndSaturationEffect.h"
#include "effects/LevelAdjustment.h"
#include "effects/RemoveColorMatteEffect.h"
#include "effects/TintEffect.h"
#include "effects/TritoneEffect.h"
#include "gpu/GLRenderDestination.h"
#include "support/media/ScopedTempDir.h"
#include "template/Config.h"

using namespace Orvane::Core;
using EffectTest::Rgb;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;

namespace {

const double kPi = 3.14159265358979323846;

// The YIQ hue turn, from its definition.
Rgb rotateHue(const Rgb& c, double radians) {
    // Splits the colour into brightness y and a colour vector (i, q), turns the vector and
    // converts back, so y is kept. Red turned by 180 degrees gives about (-0.402, 0.598, 0.598).
    // The result is not clamped here; expectTexel does that, as an 8-bit target would.
    const double y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    double i = 0.595716 * c[0] - 0.274453 * c[1] - 0.321263 * c[2];
    double q = 0.211456 * c[0] - 0.522591 * c[1] + 0.31135 * c[2];
    // The angle is subtracted, which sets the direction of a positive hue. For a grey both i and q
    // are close to 0, so the angle means little, but the chroma is then close to 0 too and the
    // colour hardly moves.
    const double hue = std::atan2(q, i) - radians;
    const double chroma = std::sqrt(i * i + q * q);
    i = chroma * std::cos(hue);
    q = chroma * std::sin(hue);
    return {y + 0.9563 * i + 0.6210 * q, y - 0.2721 * i - 0.6474 * q, y - 1.1070 * i + 1.7046 * q};
}

// 0 gives the grey of the same luminance, 1 leaves the colour alone, and values above 1 push the
// channels further from grey, possibly outside 0 to 1. Pure red at 0 becomes 0.2125 in all three
// channels.
Rgb saturate(const Rgb& c, double s) {
    const double l = EffectTest::luminance(c);
    return {EffectTest::mixd(l, c[0], s), EffectTest::mixd(l, c[1], s), EffectTest::mixd(l, c[2], s)};
}

// A positive amount moves the channel towards 1 and a negative one towards 0, by that share of the
// remaining way: 0.2 pushed by 0.5 is 0.6, and 0.6 pushed by -0.5 is 0.3.
double push(double x, double p) {
    return p >= 0 ? EffectTest::mixd(x, 1.0, p) : EffectTest::mixd(x, 0.0, -p);
}

Rgb each(const Rgb& c, const std::function<double(double)>& f) {
    return {f(c[0]), f(c[1]), f(c[2])};
}

// The caller owns the result. An empty json string skips loading altogether, while "{}" does load
// and so tests data without a "data" entry. The check is an EXPECT because an ASSERT can only be
// used in a function returning void.
RenderEffect* make(const std::string& name, const std::string& json, Config* config = nullptr,
                   RenderLayer* layer = nullptr) {
    RenderEffect* effect = RenderEffectManager::createEffect(name, layer);
    EXPECT_NE(effect, nullptr) << name;
    if (effect != nullptr && !json.empty()) {
        effect->loadFromJson(EffectTest::parseJson(json), config);
    }
    return effect;
}

// Levels take their numbers through set and not through JSON. The cast relies on the name creating
// a LevelAdjustment.
RenderEffect* makeLevels(float inBlack, float gamma, float inWhite, float outBlack, float outWhite,
                         RenderLayer* layer = nullptr) {
    auto* levels = dynamic_cast<LevelAdjustment*>(make("JW_Level_Adjustment", "", nullptr, layer));
    levels->set(inBlack, gamma, inWhite, outBlack, outWhite);
    return levels;
}

// An effect paired with its CPU formula. make builds a fresh effect at each call, with a null
// layer for drawing under the test parent or a real one for the resolution test. reference takes
// colour and alpha from 0 to 1 and may return values outside that range.
struct Case {
    const char* name;
    std::function<RenderEffect*(RenderLayer*)> make;
    std::function<Rgb(const Rgb&, double)> reference;
};

std::vector<Case> chartCases() {
    using EffectTest::mixd;
    return {
        {"gamma 2.2", [](RenderLayer* l) { return make("JW_Gamma", R"({"data": 2.2})", nullptr, l); },
         [](const Rgb& c, double) { return each(c, [](double x) { return std::pow(x, 2.2); }); }},
        {"contrast 2, brightness 10",
         [](RenderLayer* l) { return make("JW_Contrast", R"({"data": [2, 10]})", nullptr, l); },
         [](const Rgb& c, double) { return each(c, [](double x) { return (x - 0.5) * 2.0 + 0.5 + 0.1; }); }},
        {"contrast without data brightens by 1",
         [](RenderLayer* l) { return make("JW_Contrast", "{}", nullptr, l); },
         [](const Rgb& c, double) { return each(c, [](double x) { return x + 1.0; }); }},
        {"hue 90, saturation 1.5",
         [](RenderLayer* l) { return make("JW_Hue_And_Saturation", R"({"data": [90, 1.5]})", nullptr, l); },
         [](const Rgb& c, double) { return saturate(rotateHue(c, kPi / 2), 1.5); }},
        {"hue -90, saturation 0.5",
         [](RenderLayer* l) { return make("JW_Hue_And_Saturation", R"({"data": [-90, 0.5]})", nullptr, l); },
         [](const Rgb& c, double) { return saturate(rotateHue(c, -kPi / 2), 0.5); }},
        {"hue without data turns 1 degree",
         [](RenderLayer* l) { return make("JW_Hue_And_Saturation", "{}", nullptr, l); },
         [](const Rgb& c, double) { return rotateHue(c, kPi / 180); }},
        {"channel push",
         [](RenderLayer* l) {
             return make("JW_Color_Channel_Adjustment", R"({"data": [0.5, -0.5, 0.25, 0.8]})", nullptr, l);
         },
         [](const Rgb& c, double) {
             // The push comes first and the saturation second. The order matters, because the grey
             // that saturate mixes with is the luminance of the pushed colour. The fourth number
             // of the data is the saturation.
             return saturate({push(c[0], 0.5), push(c[1], -0.5), push(c[2], 0.25)}, 0.8);
         }},
        {"levels", [](RenderLayer* l) { return makeLevels(0.2f, 2.0f, 0.8f, 0.1f, 0.9f, l); },
         [](const Rgb& c, double) {
             return each(c, [](double x) {
                 // The gamma of 2 is applied as the exponent 1 / 2. An input of 0.5 becomes 0.3 /
                 // 0.6 = 0.5, then 0.7071, then 0.1 + 0.8 * 0.7071 = 0.666. The lower clamp must
                 // come before the power, since a negative base would give NaN.
                 return mixd(0.1, 0.9, std::pow(std::min(std::max(x - 0.2, 0.0) / 0.6, 1.0), 0.5));
             });
         }},
        {"tint",
         [](RenderLayer* l) {
             // Two colours of four numbers each, for dark and for light, then the amount. The
             // colours' own alphas play no part in the result.
             return make("ADBE Tint", R"({"data": [0.2, 0, 0, 1, 1, 1, 0.5, 1, 0.7]})", nullptr, l);
         },
         [](const Rgb& c, double) {
             const double l = EffectTest::luminance(c);
             // Luminance 0 maps to the first colour and 1 to the second, channel by channel.
             const Rgb ramp = {mixd(0.2, 1, l), mixd(0, 1, l), mixd(0, 0.5, l)};
             return Rgb{mixd(c[0], ramp[0], 0.7), mixd(c[1], ramp[1], 0.7), mixd(c[2], ramp[2], 0.7)};
         }},
        {"tritone",
         [](RenderLayer* l) {
             // Three colours of four numbers each, dark, middle and light, then the factor as the
             // thirteenth number.
             return make("ADBE Tritone", R"({"data": [0, 0, 0.5, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0.25]})", nullptr,
                         l);
         },
         [](const Rgb& c, double) {
             const double l = EffectTest::luminance(c);
             const Rgb dark = {0, 0, 0.5}, middle = {1, 0, 0}, light = {1, 1, 0};
             Rgb ramp;
             for (int k = 0; k < 3; ++k) {
                 // Two straight ramps that meet in the middle colour at luminance 0.5. At 0.25 the
                 // result is halfway from dark to middle, (0.5, 0, 0.25).
                 ramp[k] =
                     l < 0.5 ? mixd(dark[k], middle[k], l / 0.5) : mixd(middle[k], light[k], (l - 0.5) / 0.5);
             }
             // Here the factor is the share of the original colour that is kept, the reverse of
             // the tint's amount, so 0.25 leaves three quarters tritone.
             return Rgb{mixd(ramp[0], c[0], 0.25), mixd(ramp[1], c[1], 0.25), mixd(ramp[2], c[2], 0.25)};
         }},
        {"remove white matting",
         [](RenderLayer* l) {
             return make("ADBE Remove Color Matting", R"({"data": [1, 0.5, 0, 1]})", nullptr, l);
         },
         [](const Rgb& c, double a) {
             const Rgb bg = {1, 0.5, 0};
             // Undoes a blend over the background: if c = a * f + (1 - a) * bg, this solves for f.
             // Dividing by a works on the chart because its lowest alpha is 135 / 255, in the
             // bottom row. At alpha 1 the colour comes back unchanged.
             return Rgb{(c[0] - (1 - a) * bg[0]) / a, (c[1] - (1 - a) * bg[1]) / a,
                        (c[2] - (1 - a) * bg[2]) / a};
         }},
    };
}

class ColorCorrection : public EffectTest::ColorEffectDraw {};

// Every chart texel matches the reference; an input stored upside down gives
// the same picture; a clone drawn after its original is gone draws the same.
TEST_F(ColorCorrection, ChartMatchesReferenceFlippedAndCloned) {
    for (const Case& c : chartCases()) {
        // With no layer the effect gets its size and frame buffers from the test parent that
        // drawOn sets.
        std::unique_ptr<RenderEffect> effect(c.make(nullptr));
        ASSERT_NE(effect, nullptr);
        EXPECT_TRUE(effect->isValid());
        const Image upright = drawChart(*effect);
        expectChart(upright, c.reference, c.name);
        EXPECT_LE(maxDifference(upright, drawChart(*effect, true)), 1) << c.name << " flipped";

        // The clone is taken after the original has already drawn, so GL objects exist by then. A
        // copy that shared them instead of making its own would break once the original is reset
        // below.
        std::unique_ptr<RenderEffect> clone(RenderEffectManager::cloneEffect(effect.get(), nullptr));
        ASSERT_NE(clone, nullptr) << c.name;
        EXPECT_EQ(clone->matchName(), effect->matchName());
        effect.reset();
        EXPECT_LE(maxDifference(upright, drawChart(*clone)), 1) << c.name << " clone";
    }
}

// Values stated for the effects, each from one colour.
TEST_F(ColorCorrection, SpotValues) {
    // One input colour and the output expected for it, both as RGBA from 0 to 1. These numbers are
    // written out and not computed by the reference functions, so an error shared by a shader and
    // its reference would still show.
    struct Spot {
        const char* name;
        std::function<RenderEffect*()> make;
        float in[4];
        float out[4];
    };
    // Some of them by hand: contrast on 128 / 255 is (0.50196 - 0.5) * 2 + 0.5 + 0.1 = 0.604, or
    // 154; contrast 0 leaves 0.5 + 0.2 for any input; the default tint is plain luminance, 0.2125
    // + 0.5 * 0.7154 = 0.5702; matting on white is (0.75 - 0.5) / 0.5 = 0.5.
    const Spot spots[] = {
        {"gamma 2.2",
         [] { return make("JW_Gamma", R"({"data": 2.2})"); },
         {0.5f, 0.5f, 0.5f, 1},
         {0.2176f, 0.2176f, 0.2176f, 1}},
        {"gamma 1",
         [] { return make("JW_Gamma", R"({"data": 1})"); },
         {0.3f, 0.6f, 0.9f, 1},
         {0.3f, 0.6f, 0.9f, 1}},
        {"contrast",
         [] { return make("JW_Contrast", R"({"data": [2, 10]})"); },
         {128 / 255.f, 128 / 255.f, 128 / 255.f, 1},
         {154 / 255.f, 154 / 255.f, 154 / 255.f, 1}},
        {"contrast 0",
         [] { return make("JW_Contrast", R"({"data": [0, 20]})"); },
         {0.9f, 0.1f, 0.3f, 1},
         {0.7f, 0.7f, 0.7f, 1}},
        {"hue 180",
         [] { return make("JW_Hue_And_Saturation", R"({"data": [180, 1]})"); },
         {1, 0, 0, 1},
         {0, 0.598f, 0.598f, 1}},
        {"saturation 0",
         [] { return make("JW_Hue_And_Saturation", R"({"data": [0, 0]})"); },
         {1, 0, 0, 1},
         {0.2125f, 0.2125f, 0.2125f, 1}},
        {"channel",
         [] { return make("JW_Color_Channel_Adjustment", R"({"data": [0.5, -0.5, 0, 1]})"); },
         {0.2f, 0.6f, 0.4f, 1},
         {0.6f, 0.3f, 0.4f, 1}},
        {"channel 1 and -1",
         [] { return make("JW_Color_Channel_Adjustment", R"({"data": [1, -1, 0, 1]})"); },
         {0.2f, 0.6f, 0.4f, 1},
         {1, 0, 0.4f, 1}},
        {"levels low",
         [] { return makeLevels(0.2f, 1, 0.8f, 0, 1); },
         {0.2f, 0.5f, 0.9f, 1},
         {0, 0.5f, 1, 1}},
        {"levels middle 2",
         [] { return makeLevels(0, 2, 1, 0, 1); },
         {0.5f, 0.5f, 0.5f, 1},
         {0.7071f, 0.7071f, 0.7071f, 1}},
        {"default tint",
         [] { return make("ADBE Tint", "{}"); },
         {1, 0.5f, 0, 1},
         {0.5702f, 0.5702f, 0.5702f, 1}},
        {"tint red",
         [] { return make("ADBE Tint", R"({"data": [1, 0, 0, 1, 1, 0, 0, 1, 1]})"); },
         {0.3f, 0.8f, 0.1f, 0.5f},
         {1, 0, 0, 0.5f}},
        {"tint amount 100 held to 1",
         [] { return make("ADBE Tint", R"({"data": [1, 0, 0, 1, 1, 0, 0, 1, 100]})"); },
         {0.3f, 0.8f, 0.1f, 0.5f},
         {1, 0, 0, 0.5f}},
        {"tint amount -2 held to 0",
         [] { return make("ADBE Tint", R"({"data": [1, 0, 0, 1, 1, 0, 0, 1, -2]})"); },
         {0.3f, 0.8f, 0.1f, 1},
         {0.3f, 0.8f, 0.1f, 1}},
        {"tritone dark half",
         [] { return make("ADBE Tritone", R"({"data": [0,0,0,1, 1,0,0,1, 1,1,1,1, 0]})"); },
         {0.25f, 0.25f, 0.25f, 1},
         {0.5f, 0, 0, 1}},
        {"tritone middle",
         [] { return make("ADBE Tritone", R"({"data": [0,0,0,1, 1,0,0,1, 1,1,1,1, 0]})"); },
         {0.5f, 0.5f, 0.5f, 1},
         {1, 0, 0, 1}},
        {"default tritone",
         [] { return make("ADBE Tritone", "{}"); },
         {0.3f, 0.8f, 0.1f, 1},
         {0.3f, 0.8f, 0.1f, 1}},
        {"matting on white",
         [] { return make("ADBE Remove Color Matting", R"({"data": [1, 1, 1, 1]})"); },
         {0.75f, 0.75f, 0.75f, 0.5f},
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"matting on black by default",
         [] { return make("ADBE Remove Color Matting", "{}"); },
         {0.25f, 0.2f, 0.1f, 0.5f},
         {0.5f, 0.4f, 0.2f, 0.5f}},
    };
    for (const Spot& spot : spots) {
        std::unique_ptr<RenderEffect> effect(spot.make());
        const Rgba8 out = drawColor(*effect, spot.in[0], spot.in[1], spot.in[2], spot.in[3]);
        const Rgba8 want = Rgba8::fromFloats(spot.out[0], spot.out[1], spot.out[2], spot.out[3]);
        EXPECT_TRUE(out.near(want, 2)) << spot.name << ": " << out << " expected " << want;
    }
    // A tint amount past 0 to 1 is held, with one line.
    EffectTest::LogCapture log;
    // The capture begins after the loop, whose tints with amounts 100 and -2 are out of range too.
    // That way the count of one belongs to this load alone, and no draw is needed to produce the
    // line.
    std::unique_ptr<RenderEffect> held(make("ADBE Tint", R"({"data": [1, 0, 0, 1, 1, 0, 0, 1, 100]})"));
    EXPECT_EQ(EffectTest::countOf(log.stop(),
                                  "ADBE Tint: \"data\" amount (the ninth number) 100 held to 1: it runs from 0 to 1"),
              1u);
    // Hue 360 is hue 0.
    std::unique_ptr<RenderEffect> full(make("JW_Hue_And_Saturation", R"({"data": [360, 1]})"));
    std::unique_ptr<RenderEffect> none(make("JW_Hue_And_Saturation", R"({"data": [0, 1]})"));
    // Allows a difference of 1 for rounding, since the sine and cosine of a full turn need not
    // come out exact in float.
    EXPECT_LE(maxDifference(drawChart(*full), drawChart(*none)), 1);
}

// Mend: equal black and white points make a threshold, not NaN pixels.
TEST_F(ColorCorrection, LevelsWithEqualPointsStayFinite) {
    // With both points at 0.5 the range to divide by is 0. Inputs below the point must give 0 and
    // those above it 1; no channel sits exactly on 0.5, so the value there is left open.
    std::unique_ptr<RenderEffect> levels(makeLevels(0.5f, 1, 0.5f, 0, 1));
    EXPECT_EQ(drawColor(*levels, 0.25f, 0.4f, 0.75f), Rgba8(0, 0, 255, 255));
}

// Per-frame lists from inline data and data files: the frame's entry, else
// the last (negative frames too); bad data loads nothing, logs nothing and
// leaves the defaults.
TEST_F(ColorCorrection, FramesAndBadData) {
    Orvane::Test::ScopedTempDir folder("orvane-colour");
    // The names given as "data" below are looked up in this subfolder, so it has to exist before
    // the files are written.
    std::filesystem::create_directories(folder.file("datas"));
    Orvane::Test::writeFileText(folder.file("datas/gamma.json"), R"([1.5, "x", 2, 3])");
    Orvane::Test::writeFileText(folder.file("datas/pairs.json"),
                                R"([[2, 10], 7, [3], [4, 20, 9], {"a": 1}])");
    Orvane::Test::writeFileText(folder.file("datas/tint.json"),
                                R"([[0,0,0,1, 1,1,1,1, 0.5], [1,1,1,1, 0,0,0,1]])");
    Orvane::Test::writeFileText(folder.file("datas/broken.json"), R"([[1, 2)");
    Orvane::Test::writeFileText(folder.file("datas/object.json"), R"({"data": [1, 2]})");
    Config config("{}", folder.path());
    // Captures from before the first load until all of them are done, so the line count at the end
    // also shows that entries skipped in otherwise good files are silent.
    EffectTest::LogCapture log;

    std::unique_ptr<GammaEffect> gamma(
        dynamic_cast<GammaEffect*>(make("JW_Gamma", R"({"data": "gamma.json"})", &config)));
    // The string is dropped and the list closes up, so frames count the usable entries: frame 1 is
    // 2.0, not a gap.
    EXPECT_EQ(gamma->gammas(), std::vector<float>({1.5f, 2.0f, 3.0f}));
    EXPECT_TRUE(gamma->hasAnimation());
    const struct {
        long long frame;
        float gamma;
    } frames[] = {{0, 1.5f}, {1, 2.0f}, {2, 3.0f}, {9, 3.0f}, {-1, 3.0f}};
    for (const auto& f : frames) {
        drawChart(*gamma, false, f.frame);
        // The current value is chosen while drawing, so it can only be checked after drawChart has
        // run for that frame. Frame 9 is past the three entries and -1 before them; both fall back
        // to the last, 3.0.
        EXPECT_FLOAT_EQ(gamma->gamma(), f.gamma) << f.frame;
    }

    std::unique_ptr<ContrastEffect> contrast(
        dynamic_cast<ContrastEffect*>(make("JW_Contrast", R"({"data": "pairs.json"})", &config)));
    // Two pairs survive, so frame 5 takes the second.
    drawChart(*contrast, false, 5);
    EXPECT_FLOAT_EQ(contrast->contrast(), 4.0f); // [2, 10] and [4, 20, 9]; the rest skipped
    EXPECT_FLOAT_EQ(contrast->brightness(), 20.0f);
    EXPECT_TRUE(contrast->hasAnimation());

    std::unique_ptr<TintEffect> tint(
        dynamic_cast<TintEffect*>(make("ADBE Tint", R"({"data": "tint.json"})", &config)));
    EXPECT_FALSE(tint->hasAnimation()); // the second entry is one number short
    drawChart(*tint, false, 3);
    // A single usable entry serves every frame and does not count as animation.
    EXPECT_FLOAT_EQ(tint->current().factor, 0.5f);

    struct Bad {
        const char* name;
        const char* json;
    };
    // Covers a file that is absent, unparsable or of the wrong shape, lists that are too short, a
    // number given as a string, null, and a root that is not an object. Inline gamma must be a
    // bare number, so [2] is refused although a list inside a data file is accepted.
    const Bad bad[] = {
        {"JW_Gamma", R"({"data": "missing.json"})"},
        {"JW_Gamma", R"({"data": "broken.json"})"},
        {"JW_Gamma", R"({"data": "object.json"})"},
        {"JW_Gamma", R"({"data": [2]})"},
        {"JW_Contrast", R"({"data": [2]})"},
        {"JW_Contrast", R"({"data": ["2", 10]})"},
        {"JW_Contrast", R"({"data": null})"},
        {"JW_Hue_And_Saturation", R"({"data": [1]})"},
        {"JW_Hue_And_Saturation", "[]"},
        {"JW_Color_Channel_Adjustment", R"({"data": [1, 1, 1]})"},
        {"ADBE Tint", R"({"data": [0, 0, 0, 1, 1, 1, 1, 1]})"},
        {"ADBE Tritone", R"({"data": [0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1]})"},
        {"ADBE Remove Color Matting", R"({"data": [1, 1, 1]})"},
        {"ADBE Remove Color Matting", R"({"data": "object.json"})"},
    };
    for (const Bad& b : bad) {
        std::unique_ptr<RenderEffect> effect(make(b.name, b.json, &config));
        EXPECT_FALSE(effect->hasAnimation());
        // Drawn before the checks, so that they see the values a frame really uses and not just
        // those left by loading.
        drawChart(*effect);
        if (auto* g = dynamic_cast<GammaEffect*>(effect.get())) {
            EXPECT_TRUE(g->gammas().empty()) << b.json;
            EXPECT_FLOAT_EQ(g->gamma(), 1.0f);
        } else if (auto* c = dynamic_cast<ContrastEffect*>(effect.get())) {
            // The defaults are not all neutral: a brightness of 100 adds 1.0 to each channel and a
            // hue of 1 turns by one degree, which the chart cases without data also show.
            EXPECT_FLOAT_EQ(c->brightness(), 100.0f) << b.json;
        } else if (auto* h = dynamic_cast<HueAndSaturationEffect*>(effect.get())) {
            EXPECT_FLOAT_EQ(h->hue(), 1.0f) << b.json;
        } else if (auto* ch = dynamic_cast<ColorChannelAdjustment*>(effect.get())) {
            EXPECT_EQ(ch->channel(), Vec3(0, 0, 0)) << b.json;
        } else if (auto* t = dynamic_cast<TintEffect*>(effect.get())) {
            EXPECT_EQ(t->current().black, Color(0, 0, 0, 1)) << b.json;
        } else if (auto* tt = dynamic_cast<TritoneEffect*>(effect.get())) {
            EXPECT_FLOAT_EQ(tt->current().factor, 1.0f) << b.json;
        } else if (auto* m = dynamic_cast<RemoveColorMatteEffect*>(effect.get())) {
            EXPECT_TRUE(m->colors().empty()) << b.json;
            EXPECT_EQ(m->backgroundColor(), Color(0, 0, 0, 1));
        }
    }
    // Nothing is logged but the broken file, named with where it stops
    // being JSON, and the missing one, once for each load of them.
    const std::string logged = log.stop();
    // Of the fourteen loads only the first two may log, one line each. Wrong shapes and short
    // lists must stay silent.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 2) << logged;
    size_t absent = 0;
    for (size_t at = logged.find("Template data file could not be read (no such file): "); at != std::string::npos;
         at = logged.find("Template data file could not be read (no such file): ", at + 1)) {
        ++absent;
    }
    EXPECT_EQ(absent, 1u) << logged;
    size_t named = 0;
    // The broken file holds six characters, so parsing stops at column 7, just past its end. The
    // first search demands that position, and the later ones accept any, so a second report would
    // be counted even if it named another place.
    for (size_t at = logged.find("datas/broken.json: a JSON syntax error at line 1, column 7 (");
         at != std::string::npos; at = logged.find("datas/broken.json: a JSON syntax error", at + 1)) {
        ++named;
    }
    EXPECT_EQ(named, 1u) << logged;
}

// Setters hold until a list overwrites them; a copy starts from the
// defaults, whatever its source's setters had set.
TEST_F(ColorCorrection, ChannelSettersAndCopies) {
    ColorChannelAdjustment channel(static_cast<RenderLayer*>(nullptr));
    channel.setChannel(Vec3(1, 0, 0));
    channel.setSaturation(0.0f);
    ColorChannelAdjustment copy(channel);
    // Black pushed fully in red becomes (1, 0, 0), and saturation 0 turns that into red's
    // luminance, 0.2125. The copy must leave its colour as it was, showing that neither setter's
    // value came along.
    EXPECT_TRUE(
        drawColor(channel, 0.0f, 0.0f, 0.0f).near(Rgba8::fromFloats(0.2125f, 0.2125f, 0.2125f, 1), 2));
    EXPECT_TRUE(drawColor(copy, 0.2f, 0.4f, 0.6f).near(Rgba8::fromFloats(0.2f, 0.4f, 0.6f, 1), 1));

    LevelAdjustment levels(static_cast<RenderLayer*>(nullptr));
    levels.setGreen(0.5f, 1, 1);
    EXPECT_EQ(levels.inputBlack(), Vec3(0, 0.5f, 0));
    // Unlike the channel adjustment, levels do carry values made by setters into a copy. setGreen
    // changes only the middle component, so red and blue keep 0.
    EXPECT_EQ(LevelAdjustment(levels).inputBlack(), Vec3(0, 0.5f, 0));
}

// At a resolution ratio of 50 the effects draw at half the layer's size.
TEST_F(ColorCorrection, HalfResolution) {
    Config config(640, 360, 30.0, 300, "main", kTemplateTypeNormal);
    // Set before the manager and the layer are built on this config. The three are declared in the
    // order in which they refer to each other, so they are destroyed in the reverse order.
    config.getSettings()->setResolutionRatio(50);
    EffectTest::LogCapture quiet;
    RenderManager manager(&config, false, 0u, -1);
    quiet.stop();
    RenderLayer layer(&manager, kLayerTypeAV, false);
    // A 16 x 16 layer at ratio 50 must give an 8 x 8 destination.
    layer.layerSizeExtendData().setSourceSize(Vec2i(16, 16));
    layer.layerSizeExtendData().resetToSourceSize();
    Orvane::Test::TestTexture input(16, 16, Rgba8::fromFloats(0.5f, 0.5f, 0.5f, 1));
    for (const Case& c : chartCases()) {
        std::unique_ptr<RenderEffect> effect(c.make(&layer));
        // Draws directly and not through drawOn, which would replace the layer with the test
        // parent and with it the size being tested.
        effect->draw(input.glTexture(), TimeUnit(0LL, 30.0));
        ASSERT_NE(effect->getDestination(), nullptr);
        EXPECT_EQ(effect->getDestination()->width(), 8) << c.name;
        const Image out = readBack(effect->getDestination());
        // The input is one flat colour, so scaling it down changes nothing and any pixel will do.
        // 0.5 is stored as 128 in 8 bits, which is why the reference is given 128 / 255.
        EffectTest::expectTexel(out.at(4, 4), c.reference({128 / 255.0, 128 / 255.0, 128 / 255.0}, 1.0), 255,
                                2, std::string(c.name) + " at ratio 50");
    }
}

} // namespace
