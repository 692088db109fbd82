// The general colour adjustment: which settings are present, how the shader
// follows them, and each step against a CPU model of the pipeline.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "composition/effects/RenderEffectManager.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "effects/ColorChart.h"
#include "effects/MultiColorAdjustEffect.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/GLShader.h"
#include "template/Config.h"

using namespace Orvane::Core;
using EffectTest::mixd;
using EffectTest::Rgb;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Settings = MultiColorAdjustEffect::Settings;
using SettingValues = std::map<unsigned, double>;

namespace {

// An absent setting reads as 0, which is neutral for the steps that model() runs without a check.
// Steps where presence matters ask count() instead.
double valueOf(const SettingValues& values, unsigned flag) {
    auto found = values.find(flag);
    return found != values.end() ? found->second : 0.0;
}

// Tints the colour towards a black-body temperature, then restores its luma, so a grey changes hue
// but not brightness.
Rgb temperature(const Rgb& c, double cct) {
    // The range -1 to 1 maps to 13100 down to 0, and 0 gives 6550. Only t is clamped; T itself
    // stays raw, because the fade below needs to see values under 1000.
    const double T = (1.0 - cct) * 6550.0;
    const double t = std::min(std::max(T, 1000.0), 40000.0);
    // Columns are red, green and blue; the rows are the numerator, the offset added to t and the
    // constant term. In this low table red always comes out as 1.
    const double low[3][3] = {{0, -2902.1955373783176, -8257.7997278925690},
                              {0, 1669.5803561666639, 2575.2827530017594},
                              {1, 1.3302673723350029, 1.8993753891711275}};
    const double high[3][3] = {{1745.0425298314172, 1216.6168361476490, -8257.7997278925690},
                               {-2666.3474220535695, -2173.1012343082230, 2575.2827530017594},
                               {0.55995389139931482, 0.70381203140554553, 1.8993753891711275}};
    const auto& m = T <= 6500.0 ? low : high;
    // Below 1000 the tint fades out smoothly. At a setting of 1, T is 0, so x and w are both 1,
    // every factor becomes 1 and the colour is unchanged.
    const double x = std::min(std::max((1000.0 - T) / 1000.0, 0.0), 1.0);
    const double w = x * x * (3.0 - 2.0 * x);
    Rgb out;
    for (int k = 0; k < 3; ++k) {
        // For T = 13100, red is 1745.04 / (13100 - 2666.35) + 0.55995 = 0.727, while blue works
        // out at about 1.37 and is cut to 1.
        const double factor = std::min(std::max(m[0][k] / (t + m[1][k]) + m[2][k], 0.0), 1.0);
        out[k] = c[k] * mixd(factor, 1.0, w);
    }
    const auto luma = [](const Rgb& v) { return v[0] * 0.2126 + v[1] * 0.7152 + v[2] * 0.0722; };
    // The floor of 1e-5 avoids a division by zero; black has luma 0, hence scale 0, and stays
    // black.
    const double scale = luma(c) / std::max(luma(out), 1e-5);
    return {out[0] * scale, out[1] * scale, out[2] * scale};
}

// The pipeline without sharpening, step by step in its fixed order.
Rgb model(const SettingValues& v, Rgb c) {
    const unsigned channels[3] = {Settings::ChannelRed, Settings::ChannelGreen, Settings::ChannelBlue};
    for (int k = 0; k < 3; ++k) {
        const double p = valueOf(v, channels[k]);
        // Positive values move the channel towards 1 and negative ones towards 0: from 0.5, a
        // setting of 0.5 gives 0.75 and -0.5 gives 0.25.
        c[k] = p >= 0 ? mixd(c[k], 1.0, p) : mixd(c[k], 0.0, -p);
    }
    // Hue is a rotation in the YIQ colour space: y carries the brightness and stays fixed while
    // the angle of (i, q) turns. The setting counts full turns, so 0.25 is 90 degrees and 1 leads
    // back to the start.
    if (v.count(Settings::Hue) != 0) {
        const double y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
        double i = 0.595716 * c[0] - 0.274453 * c[1] - 0.321263 * c[2];
        double q = 0.211456 * c[0] - 0.522591 * c[1] + 0.31135 * c[2];
        const double hue = std::atan2(q, i) - valueOf(v, Settings::Hue) * 2.0 * 3.14159265358979;
        const double chroma = std::sqrt(i * i + q * q);
        i = chroma * std::cos(hue);
        q = chroma * std::sin(hue);
        c = {y + 0.9563 * i + 0.6210 * q, y - 0.2721 * i - 0.6474 * q, y - 1.1070 * i + 1.7046 * q};
    }
    if (v.count(Settings::Saturation) != 0) {
        const double l = EffectTest::luminance(c);
        // The factor runs from the grey of equal luminance: -1 gives 0 and so pure grey, 0.8 gives
        // 1.8 and pushes the channels further apart.
        const double s = valueOf(v, Settings::Saturation) + 1.0;
        c = {mixd(l, c[0], s), mixd(l, c[1], s), mixd(l, c[2], s)};
    }
    // Either setting alone brings in the whole step. It has to be skipped when both are absent,
    // because it also clamps to 0 to 1 and would cut off values that earlier steps pushed outside.
    if (v.count(Settings::Highlights) != 0 || v.count(Settings::Shadows) != 0) {
        const double h = 1.0 - valueOf(v, Settings::Highlights);
        const double s = valueOf(v, Settings::Shadows);
        for (double& x : c) {
            // With shadows 0.2 alone, h is 1, so 0 becomes 0.2 / 1.2 = 0.1667 and 0.3 becomes 0.5
            // / 1.2 = 0.4167.
            x = std::min(std::max(x + s, 0.0) / std::max(h + s, 1e-5), 1.0);
        }
    }
    for (double& x : c) {
        // Exposure scales by powers of two, with 0.5 doubling and -0.5 halving, and brightness is
        // added afterwards, so exposure does not scale it.
        x = x * std::pow(2.0, valueOf(v, Settings::Exposure) * 2.0) + valueOf(v, Settings::Brightness);
    }
    // The check on presence is essential here: a temperature of 0 is not neutral. It means 6550,
    // where green and blue are slightly reduced, as the 1e-4 case in StatedValues shows.
    if (v.count(Settings::Temperature) != 0) {
        c = temperature(c, valueOf(v, Settings::Temperature));
    }
    for (double& x : c) {
        // Contrast pivots on 0.5, which stays put; -0.5 halves the distance from it and 0.5 makes
        // it one and a half times as large. The result is not clamped and may lie outside 0 to 1.
        x = (x - 0.5) * (valueOf(v, Settings::Contrast) + 1.0) + 0.5;
    }
    return c;
}

// Builds the effect through the manager by its match name, so the lookup by name is exercised as
// well. An empty map gives an effect without settings.
std::unique_ptr<MultiColorAdjustEffect> makeAdjust(const SettingValues& values,
                                                   RenderLayer* layer = nullptr) {
    std::unique_ptr<RenderEffect> made(RenderEffectManager::createEffect("JW_Multi_Color_Adjust", layer));
    // The factory returns the base type; release() passes ownership on to the pointer of the
    // derived type.
    std::unique_ptr<MultiColorAdjustEffect> effect(dynamic_cast<MultiColorAdjustEffect*>(made.release()));
    for (const auto& v : values) {
        effect->setValueForSetting(static_cast<Settings>(v.first), static_cast<float>(v.second));
    }
    return effect;
}

class MultiColorAdjust : public EffectTest::ColorEffectDraw {};

// Each setting alone and all but sharpening together match the model; an
// upside-down chart and a clone (drawn after its original is gone) give the
// same picture.
TEST_F(MultiColorAdjust, StepsMatchTheModel) {
    // Signs are chosen to reach both branches: temperature -1 (13100) uses the high table and 0.5
    // (3275) the low one, and the channels are moved both up and down.
    const SettingValues cases[] = {
        {{Settings::Brightness, 0.3}},
        {{Settings::Contrast, 0.5}},
        {{Settings::Contrast, -0.5}},
        {{Settings::Saturation, 0.8}},
        {{Settings::Saturation, -1}},
        {{Settings::Highlights, 0.4}},
        {{Settings::Shadows, 0.2}},
        {{Settings::Exposure, 0.3}},
        {{Settings::Exposure, -0.5}},
        {{Settings::Hue, 0.25}},
        {{Settings::Temperature, -1}},
        {{Settings::Temperature, 0.5}},
        {{Settings::ChannelRed, 0.5}},
        {{Settings::ChannelGreen, -0.5}},
        {{Settings::ChannelBlue, 1}},
        {{Settings::Brightness, 0.1},
         {Settings::Contrast, 0.2},
         {Settings::Saturation, 0.3},
         {Settings::Highlights, 0.1},
         {Settings::Shadows, 0.1},
         {Settings::Exposure, 0.1},
         {Settings::Hue, 0.1},
         {Settings::Temperature, -0.3},
         {Settings::ChannelRed, 0.1},
         {Settings::ChannelGreen, -0.2},
         {Settings::ChannelBlue, 0.3}},
    };
    for (const SettingValues& values : cases) {
        std::string name = "settings";
        for (const auto& v : values) {
            name += " " + std::to_string(v.first) + "=" + std::to_string(v.second);
        }
        std::unique_ptr<MultiColorAdjustEffect> effect = makeAdjust(values);
        ASSERT_TRUE(effect->isValid()) << name;
        const Image upright = drawChart(*effect);
        // The model works on one pixel at a time, which is why sharpening, which needs neighbours,
        // has its own test.
        expectChart(
            upright, [&](const Rgb& c, double) { return model(values, c); }, name);
        EXPECT_LE(maxDifference(upright, drawChart(*effect, true)), 1) << name << " flipped";
        std::unique_ptr<RenderEffect> clone(RenderEffectManager::cloneEffect(effect.get(), nullptr));
        ASSERT_NE(clone, nullptr);
        // The original must be destroyed before the clone draws; otherwise a clone that still
        // leaned on its state would go unnoticed.
        effect.reset();
        EXPECT_LE(maxDifference(upright, drawChart(*clone)), 1) << name << " clone";
    }
}

// Sharpening reads the four neighbours (clamped at the border) and takes
// the alpha of the one below.
TEST_F(MultiColorAdjust, SharpenUsesNeighboursAndTheBottomAlpha) {
    for (bool flipped : {false, true}) {
        std::unique_ptr<MultiColorAdjustEffect> effect = makeAdjust({{Settings::Sharpness, 0.2}});
        const Image out = drawChart(*effect, flipped);
        // The setting is scaled by 1.5, so 0.2 gives s = 0.3: a weight of 2.2 for the centre and
        // -0.3 for each neighbour. They add up to 1, which leaves flat areas unchanged.
        const double s = 0.2 * 1.5;
        for (int j = 0; j < EffectTest::kChartSize; ++j) {
            for (int i = 0; i < EffectTest::kChartSize; ++i) {
                // Clamping the position makes a border texel its own neighbour on the outer side.
                auto at = [](int x, int y) {
                    const int last = EffectTest::kChartSize - 1;
                    return EffectTest::rgbOf(
                        EffectTest::chartTexel(std::clamp(x, 0, last), std::clamp(y, 0, last)));
                };
                Rgb expected;
                for (int k = 0; k < 3; ++k) {
                    expected[k] = at(i, j)[k] * (1 + 4 * s) -
                                  (at(i - 1, j)[k] + at(i + 1, j)[k] + at(i, j - 1)[k] + at(i, j + 1)[k]) * s;
                }
                // Below means the next row of the upright chart even when the input is flipped;
                // the last row uses its own alpha.
                const int below = EffectTest::chartTexel(i, std::min(j + 1, EffectTest::kChartSize - 1)).a;
                EffectTest::expectTexel(out.at(i, j), expected, below, 2,
                                        "sharpen at " + std::to_string(i) + "," + std::to_string(j) +
                                            (flipped ? " flipped" : ""));
            }
        }
    }
}

TEST_F(MultiColorAdjust, StatedValues) {
    // Fixed numbers worked out apart from model(), so a mistake shared by model and shader would
    // still show. The failure message reads the first map entry, so a spot needs at least one
    // setting.
    struct Spot {
        SettingValues values;
        float in[3];
        float out[3];
    };
    // The first spot depends on the order of steps: 0.4 + 0.2 = 0.6, then 0.1 * 1.5 + 0.5 = 0.65.
    // With contrast first it would be 0.55.
    const Spot spots[] = {
        {{{Settings::Brightness, 0.2}, {Settings::Contrast, 0.5}}, {0.4f, 0.4f, 0.4f}, {0.65f, 0.65f, 0.65f}},
        {{{Settings::Shadows, 0.2}}, {0, 0, 0.3f}, {0.1667f, 0.1667f, 0.4167f}},
        {{{Settings::Temperature, -1}}, {0.5f, 0.5f, 0.5f}, {0.4490f, 0.5033f, 0.6174f}},
        {{{Settings::Temperature, 1e-4}}, {0.5f, 0.5f, 0.5f}, {0.5068f, 0.4976f, 0.5040f}},
        {{{Settings::Temperature, 1}}, {0.5f, 0.2f, 0.7f}, {0.5f, 0.2f, 0.7f}},
        {{{Settings::Hue, 1}}, {0.9f, 0.2f, 0.1f}, {0.9f, 0.2f, 0.1f}},
        // Mend: highlights 1 without shadows divides by at least 1e-5.
        {{{Settings::Highlights, 1}}, {0, 0.3f, 1}, {0, 1, 1}},
    };
    for (const Spot& spot : spots) {
        std::unique_ptr<MultiColorAdjustEffect> effect = makeAdjust(spot.values);
        const Rgba8 out = drawColor(*effect, spot.in[0], spot.in[1], spot.in[2]);
        EXPECT_TRUE(out.near(Rgba8::fromFloats(spot.out[0], spot.out[1], spot.out[2], 1), 2))
            << spot.values.begin()->first << ": " << out;
    }
    // Without settings the effect is not valid and copies its input.
    MultiColorAdjustEffect none(static_cast<RenderLayer*>(nullptr));
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(drawColor(none, 0.2f, 0.4f, 0.6f), Rgba8::fromFloats(0.2f, 0.4f, 0.6f, 1));
}

// Adding or removing a setting rebuilds the shader; changing a value does
// not; values are clamped into their ranges.
TEST_F(MultiColorAdjust, PresentSettingsAndRebuilds) {
    MultiColorAdjustEffect effect(static_cast<RenderLayer*>(nullptr));
    // Drawing carries out a pending rebuild, so each phase of the test draws before it looks at
    // the flag again.
    auto draw = [&] { drawColor(effect, 0.5f, 0.5f, 0.5f); };
    draw();
    EXPECT_FALSE(effect.rebuildPending());

    effect.setValueForSetting(Settings::Contrast, 0.3f);
    EXPECT_TRUE(effect.rebuildPending());
    draw();
    // The pointer is kept to prove that the next draw reuses this shader: a new value for a
    // present setting must not compile another.
    GLShader* shader = effect.shader();
    effect.setValueForSetting(Settings::Contrast, 0.6f);
    EXPECT_FALSE(effect.rebuildPending());
    draw();
    EXPECT_EQ(effect.shader(), shader);
    EXPECT_FLOAT_EQ(effect.getValueForSetting(Settings::Contrast), 0.6f);
    // Setting 0 removes the setting, which changes the set of steps and so asks for a rebuild;
    // after the draw no flag is active.
    effect.setValueForSetting(Settings::Contrast, 0.0f);
    EXPECT_TRUE(effect.rebuildPending());
    draw();
    EXPECT_EQ(effect.activeFlags(), 0u);

    effect.setValueForSetting(Settings::Brightness, -0.5f); // clamped to 0: stays absent
    EXPECT_FALSE(effect.rebuildPending());
    EXPECT_EQ(effect.validSettings(), 0u);
    effect.setValueForSetting(Settings::Contrast, 5.0f);
    EXPECT_FLOAT_EQ(effect.getValueForSetting(Settings::Contrast), 1.0f);
    // A flag that is not a known setting is ignored: it reads back as 0 and its range is empty.
    effect.setValueForSetting(static_cast<Settings>(0x1000), 0.5f);
    EXPECT_FLOAT_EQ(effect.getValueForSetting(static_cast<Settings>(0x1000)), 0.0f);
    EXPECT_EQ(MultiColorAdjustEffect::GetValueRangeForSetting(static_cast<Settings>(0x1000)), Vec2(0, 0));
    EXPECT_EQ(MultiColorAdjustEffect::GetValueRangeForSetting(Settings::Hue), Vec2(0, 1));

    // 1e-7 is added and compiled in, but counts for nothing.
    effect.setValueForSetting(Settings::Exposure, 1e-7f);
    EXPECT_TRUE(effect.rebuildPending());
    draw();
    // The two queries differ on purpose: activeFlags() reports what the built shader contains,
    // validSettings() leaves out values too small to matter.
    EXPECT_EQ(effect.activeFlags(), static_cast<unsigned>(Settings::Contrast | Settings::Exposure));
    EXPECT_EQ(effect.validSettings(), static_cast<unsigned>(Settings::Contrast));
    // The same call has the opposite effect the second time: it added the absent setting above,
    // and now takes the present one out.
    effect.setValueForSetting(Settings::Exposure, 1e-7f); // within 1e-6 of 0: removed
    EXPECT_TRUE(effect.rebuildPending());

    // Shadows alone compiles the levels step and activates both flags.
    MultiColorAdjustEffect shadows(static_cast<RenderLayer*>(nullptr));
    shadows.setValueForSetting(Settings::Shadows, 0.2f);
    // Building directly, without a draw, is enough to update activeFlags().
    shadows.buildShader();
    // Highlights and shadows share one step, so the flag of the setting that was never given
    // becomes active too.
    EXPECT_EQ(shadows.activeFlags(), static_cast<unsigned>(Settings::Highlights | Settings::Shadows));
    EXPECT_EQ(shadows.matchName(), "JW_Multi_Color_Adjust");
    EXPECT_FALSE(shadows.hasAnimation());
}

// A template gives it nothing; an independent effect sizes itself.
TEST_F(MultiColorAdjust, TemplateAndHalfResolution) {
    // The JSON names a brightness, yet the effect stays invalid after loading: values arrive
    // through setValueForSetting().
    std::unique_ptr<MultiColorAdjustEffect> loaded = makeAdjust({});
    loaded->loadFromJson(EffectTest::parseJson(R"({"data": {"brightness": 0.5}})"), nullptr);
    EXPECT_FALSE(loaded->isValid());

    Config config(640, 360, 30.0, 300, "main", kTemplateTypeNormal);
    // A ratio of 50 halves the render size: the layer of 16 x 16 is drawn at 8 x 8, and the
    // independent effect of 20 x 10 at 10 x 5.
    config.getSettings()->setResolutionRatio(50);
    EffectTest::LogCapture quiet;
    RenderManager manager(&config, false, 0u, -1);
    quiet.stop();
    RenderLayer layer(&manager, kLayerTypeAV, false);
    // The effect takes its size from the layer, so the source size has to be set, and the current
    // size reset to it, before drawing.
    layer.layerSizeExtendData().setSourceSize(Vec2i(16, 16));
    layer.layerSizeExtendData().resetToSourceSize();
    Orvane::Test::TestTexture input(16, 16, Rgba8::fromFloats(0.4f, 0.4f, 0.4f, 1));
    std::unique_ptr<MultiColorAdjustEffect> effect = makeAdjust(
        {{Settings::Brightness, 0.2}, {Settings::Contrast, 0.5}, {Settings::Sharpness, 0.5}}, &layer);
    effect->draw(input.glTexture(), TimeUnit(0LL, 30.0));
    ASSERT_EQ(effect->getDestination()->width(), 8);
    // Sharpening is on but the input is one flat colour, so the result is still the 0.65 of
    // brightness followed by contrast.
    EXPECT_TRUE(
        readBack(effect->getDestination()).at(4, 4).near(Rgba8::fromFloats(0.65f, 0.65f, 0.65f, 1), 2));

    // Built on the manager with no layer to take a size from, so width and height must be set
    // before drawing; the input's 16 x 16 plays no part in the output size.
    MultiColorAdjustEffect independent(&manager, true);
    independent.setWidth(20);
    independent.setHeight(10);
    independent.setValueForSetting(Settings::Brightness, 0.1f);
    independent.draw(input.glTexture(), TimeUnit(0LL, 30.0));
    ASSERT_NE(independent.getDestination(), nullptr);
    EXPECT_EQ(independent.getDestination()->width(), 10);
    EXPECT_EQ(independent.getDestination()->height(), 5);
}

} // namespace
