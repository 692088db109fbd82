/*
 * Checks the engraving effect by drawing small pictures and comparing them with engrave, a CPU
 * version of its shading. An Engraving holds one set of settings; paramsOf turns it into the
 * effect's parameters and engrave reads the same struct, so both sides start from equal values.
 * engrave posterises the picture's brightness, then lays up to six families of lines over the
 * ground, more of them the darker the pixel. Further tests check properties that need no port,
 * such as the repeat along the diagonal and the shift by the origin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/GeneratedEffectTestUtil.h"
#include "effects/MoneyFilter.h"
#include "effects/PatternPortUtil.h"
#include "effects/WarpEffectFixture.h"

using namespace Orvane::Core;
using EffectTest::param;
using EffectTest::PortPixel;
using EffectTest::Rgbaf;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

struct Engraving {
    // In the port, a width of 0 means straight lines, whatever the height is.
    double waveWidth = 0;
    double waveHeight = 0;
    double threshold = 0; // percent
    // This is the colour of the lines unless pictureLines is set. The ground is white, or the line
    // colour at alpha 0 when transparentPaper is set.
    Rgbaf paper{1, 1, 1, 1};
    bool pictureLines = false;
    double originX = 0;
    double originY = 0;
    bool transparentPaper = false;
};

std::string engravingNumber(int index, double value) {
    return param(index, 5, std::to_string(value));
}

// The entry at position i carries parameter index i + 1. The test without a wave width relies on
// this order when it erases the first entry and then replaces the new first one.
std::vector<std::string> paramsOf(const Engraving& e) {
    const Rgbaf& p = e.paper;
    return {engravingNumber(1, e.waveWidth),
            engravingNumber(2, e.waveHeight),
            engravingNumber(3, e.threshold),
            param(4, 6,
                  "[" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " +
                      std::to_string(p.a) + "]"),
            engravingNumber(5, e.pictureLines ? 1 : 0),
            param(6, 3, "[" + std::to_string(e.originX) + ", " + std::to_string(e.originY) + "]"),
            engravingNumber(7, e.transparentPaper ? 1 : 0)};
}

MoneyFilter* engravingWith(RenderLayer* layer, const std::vector<std::string>& params) {
    auto* effect = new MoneyFilter(layer);
    effect->loadFromJson(EffectTest::parseJson(EffectTest::paramsEffect("JW_Money_Filter", params)), nullptr);
    return effect;
}

Rgbaf mixInk(const Rgbaf& a, const Rgbaf& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Brightness after posterising saturation and value to 6 levels; unsure
// when either lies on a level. `grey` when no saturation is left: the
// brightness is then the value exactly.
double posterisedLuma(const Rgbaf& c, bool& unsure, bool& grey) {
    const double kx = 0, ky = -1.0 / 3, kz = 2.0 / 3, kw = -1;
    double p[4];
    // The two swaps sort the channels without a full sort: q[0] ends as the largest, and the
    // smaller of q[1] and q[3] is the smallest. q[2] carries the hue offset that belongs to the
    // order found.
    if (c.g < c.b) {
        p[0] = c.b, p[1] = c.g, p[2] = kw, p[3] = kz;
    } else {
        p[0] = c.g, p[1] = c.b, p[2] = kx, p[3] = ky;
    }
    double q[4];
    if (c.r < p[0]) {
        q[0] = p[0], q[1] = p[1], q[2] = p[3], q[3] = c.r;
    } else {
        q[0] = c.r, q[1] = p[1], q[2] = p[2], q[3] = p[0];
    }
    // The 1e-10 guards vanish in the GPU's floats next to any visible value.
    const double d = q[0] - std::min(q[3], q[1]);
    // The guard also keeps a grey, where d is 0, from dividing by zero; its hue comes out as 0.
    const double hue = std::fabs(q[2] + (q[3] - q[1]) / static_cast<float>(6 * d + 1e-10));
    // Saturation comes first, value second. The cast to float drops the guard for visible colours,
    // so a full saturation stays exactly 1 and keeps the top level; black gives 0 / 1e-10 = 0.
    double hsv[2] = {d / static_cast<float>(q[0] + 1e-10), q[0]};
    for (double& x : hsv) {
        const double levels = x * 6;
        // Exactly 0 and 1 are left out, so black, white and pure greys are not marked unsure.
        if (x > 0 && x < 1 && std::fabs(levels - std::round(levels)) < 1e-4) {
            unsure = true;
        }
        // Rounds down to a sixth: 0.7 gives 4.2, then 4 / 6 = 0.667. The 1e-9 keeps a value that
        // lies on a level from dropping to the one below through rounding.
        x = std::floor(levels + 1e-9) / 6;
    }
    grey = hsv[0] == 0;
    const double k[4] = {1, 2.0 / 3, 1.0 / 3, 3};
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        const double f = hue + k[i];
        const double t = std::min(1.0, std::max(0.0, std::fabs((f - std::floor(f)) * 6 - k[3]) - k[0]));
        rgb[i] = hsv[1] * (k[0] + hsv[0] * (t - k[0]));
    }
    // The weights add up to 1, so equal channels give back their own value.
    return rgb[0] * 0.2125 + rgb[1] * 0.7154 + rgb[2] * 0.0721;
}

struct Family {
    // The angle is in degrees and the thickness in render pixels. A higher level needs a darker
    // picture; share is the part of the ground mixed into the line colour, so 0.9 is a faint line
    // and 0 a full one.
    double angle, level, share, thickness;
};
// The order matters: a family's position is its bit in the families mask, and later ones are
// blended over earlier ones.
const Family kFamilies[6] = {{-45, 0.0, 0.9, 0.5}, {0, 0.3, 0.3, 1.0}, {0, 0.5, 0.3, 1.8},
                             {90, 0.6, 0.2, 3.0},  {90, 0.7, 0.0, 4.0}, {0, 0.8, 0.0, 5.0}};

// The fragment stage in double precision; `families` limits which families
// may draw. Sizes are in render pixels.
PortPixel engrave(const EffectTest::CpuPicture& picture, const Engraving& e, double u, double v,
                  unsigned families = 0x3f) {
    PortPixel out;
    double waveWidth = e.waveWidth;
    double waveHeight = e.waveHeight;
    // Avoids dividing by zero in the sine below; with height 0 the replacement width has no
    // effect.
    if (waveWidth == 0) {
        waveWidth = 1;
        waveHeight = 0;
    }
    const double px = u * picture.width() - e.originX;
    const double py = v * picture.height() - e.originY;
    const Rgbaf c = EffectTest::sampleGl(picture, u, v);
    const Rgbaf s = e.pictureLines ? Rgbaf{c.r, c.g, c.b, 1} : e.paper;
    bool grey = false;
    const double luma = posterisedLuma(c, out.unsure, grey);
    const Rgbaf b = e.transparentPaper ? Rgbaf{s.r, s.g, s.b, 0} : Rgbaf{1, 1, 1, 1};
    Rgbaf o = b;
    const double threshold = e.threshold / 100;
    for (int l = 0; l < 6; ++l) {
        const Family& f = kFamilies[l];
        // At threshold 100 the bounds are 1, 0.7, 0.5, 0.4, 0.3 and 0.2, so white takes one family
        // and black all six. At threshold 0 each bound is -0.01, which even black exceeds, so no
        // line is drawn.
        const double bound = 1 - (1.01 * (1 - threshold) + f.level * threshold);
        if ((families & (1u << l)) == 0) {
            continue;
        }
        // A grey on a bound is drawn; a colour's brightness carries the
        // float rounding of the colour conversion.
        if (!grey && std::fabs(luma - bound) < 1e-5) {
            out.unsure = true;
        }
        // The margin keeps a brightness that equals the bound. At threshold 100 a grey of 131
        // posterises to 0.5, exactly the bound of the third family.
        if (luma > bound + 1e-7) {
            continue;
        }
        const double a = f.angle * M_PI / 180;
        const double qx = px * std::cos(a) - py * std::sin(a);
        const double qy = px * std::sin(a) + py * std::cos(a);
        const double h = f.thickness / 2;
        double d = qy - std::sin(qx / waveWidth) * waveHeight;
        // The wrap at multiples of 6 is a real jump for thick lines. At thickness 5 the distance
        // from the line's middle is 1 just before the wrap, which is full line, and 5 just after
        // it, which is none.
        if (EffectTest::nearStep(d, 6.0)) {
            out.unsure = true;
        }
        // Lines repeat every 6 pixels, and d becomes the signed distance from a middle that lies
        // one thickness above the multiple of 6.
        d = d - 6 * std::floor(d / 6) - 2 * h;
        // The smoothstep is 0 inside the line and 1 outside, where the colour so far is kept. The
        // thinnest family has h = 0.25, so even its middle has a smoothstep of 0.16 and never
        // reaches the full line colour.
        o = mixInk(mixInk(s, b, f.share), o, EffectTest::smoothstep(h - 0.5, h + 0.5, std::fabs(d)));
    }
    // The picture's alpha is applied once, after all families, so it scales lines and ground
    // alike.
    o.a *= c.a;
    out.colour = o;
    return out;
}

// The value changes only along x and stops at 255; a step of 0 gives a uniform picture.
std::vector<Rgba8> grey(int width, int height, int base, int step, int alpha = 255) {
    return EffectTest::makePixels(width, height, [&](int x, int) {
        const int v = std::min(255, base + step * x);
        return Rgba8(v, v, v, alpha);
    });
}

// Colours whose channels are all 1 or 5 modulo 6 (and not 85): saturation
// d / max and value max / 255 then never fall on a posterising level.
std::vector<Rgba8> colours(int width, int height) {
    // The value has level 2 * max / 85, which is whole only at multiples of 85; 170 and 255 do not
    // occur and 85 is replaced. The saturation has level 6 * d / max, and as max shares no factor
    // with 6 and d is below max, it is whole only for d = 0, a grey.
    auto level = [](int n) {
        const int v = 6 * (n % 42) + (n % 2 != 0 ? 5 : 1);
        return v == 85 ? 89 : v;
    };
    return EffectTest::makePixels(width, height, [&](int x, int y) {
        return Rgba8(level(x * 5 + y * 3 + 7), level(x * 11 + y * 7 + 2), level(x * 3 + y * 13 + 19), 255);
    });
}

class MoneyFilterDraw : public EffectTest::WarpEffectFixture {
protected:
    // The texture is local, so it has to outlive run; only the resulting Image leaves the method.
    // Each call builds its own layer and effect, so draws with different settings do not mix.
    Image draw(const std::vector<Rgba8>& pixels, int size, const std::vector<std::string>& params,
               bool flipped = false) {
        TestTexture input(size, size, pixels, flipped);
        RenderLayer* l = layer(size, size);
        l->addEffect(engravingWith(l, params));
        return run(l, input.glTexture());
    }
};

} // namespace

TEST(MoneyFilter, ReadsItsParameters) {
    MoneyFilter effect(static_cast<RenderLayer*>(nullptr));
    Engraving e;
    e.waveWidth = 8, e.waveHeight = 3, e.threshold = 40, e.paper = {0.2, 0.4, 0.6, 1}, e.pictureLines = true;
    e.originX = 5, e.originY = -2, e.transparentPaper = true;
    effect.loadFromJson(EffectTest::parseJson(EffectTest::paramsEffect("JW_Money_Filter", paramsOf(e))), nullptr);
    // The values are read after a frame has been prepared, on the copy as well. The threshold goes
    // in as 40 percent and comes out as the fraction 0.4.
    effect.prepareForFrame(TimeUnit(0LL, 30.0));
    EXPECT_EQ(effect.waveWidth(), 8.0f);
    EXPECT_EQ(effect.waveHeight(), 3.0f);
    EXPECT_NEAR(effect.threshold(), 0.4f, 1e-6);
    EXPECT_EQ(effect.paperColor(), Color(0.2f, 0.4f, 0.6f, 1.0f));
    EXPECT_TRUE(effect.pictureColoredLines());
    EXPECT_EQ(effect.origin(), Vec2(5, -2));
    EXPECT_TRUE(effect.transparentPaper());

    MoneyFilter copy(effect);
    copy.prepareForFrame(TimeUnit(0LL, 30.0));
    EXPECT_EQ(copy.origin(), Vec2(5, -2));
    EXPECT_EQ(copy.matchName(), "JW_Money_Filter");
}

// Black, white and grey pictures against the port, over thresholds, paper
// kinds, waves and origins.
TEST_F(MoneyFilterDraw, MatchesThePort) {
    const int n = 32;
    // The grey ramp runs from 3 to 251 in steps of 8 and misses 85 and 170, the only 8-bit values
    // between 0 and 255 that lie on a posterising level.
    const struct {
        const char* name;
        std::vector<Rgba8> pixels;
    } pictures[] = {{"black", grey(n, n, 0, 0)},
                    {"white", grey(n, n, 255, 0)},
                    {"grey ramp", grey(n, n, 3, 8)},
                    {"colours", colours(n, n)},
                    {"half-transparent grey", grey(n, n, 3, 8, 128)}};
    // Settings 0, 2 and 3 leave the wave at 0 and so cover straight lines. Setting 4 has a bound
    // of 0.293 for the first family, so white stays without lines there.
    std::vector<Engraving> settings(5);
    settings[0].threshold = 100, settings[0].paper = {0.1, 0.3, 0.5, 1};
    settings[1].threshold = 50, settings[1].waveWidth = 4, settings[1].waveHeight = 3;
    settings[2].threshold = 100, settings[2].pictureLines = true, settings[2].originX = 7, settings[2].originY = 2;
    settings[3].threshold = 75, settings[3].transparentPaper = true, settings[3].paper = {0.8, 0.2, 0.1, 1};
    settings[4].threshold = 30, settings[4].pictureLines = true, settings[4].transparentPaper = true,
    settings[4].waveWidth = 6, settings[4].waveHeight = 10;
    for (const auto& picture : pictures) {
        const EffectTest::CpuPicture cpu(n, n, picture.pixels);
        for (size_t i = 0; i < settings.size(); ++i) {
            const Image out = draw(picture.pixels, n, paramsOf(settings[i]));
            EffectTest::expectMatchesPort(
                out, [&](double u, double v) { return engrave(cpu, settings[i], u, v); }, 2,
                std::string(picture.name) + ", setting " + std::to_string(i));
        }
    }
}

// Threshold 0 is the paper: opaque white, or transparent, with the
// picture's alpha.
TEST_F(MoneyFilterDraw, ThresholdZeroIsThePaper) {
    const std::vector<Rgba8> pixels = grey(16, 16, 3, 8, 90);
    Engraving e;
    // The wave is set although no family draws, so a line that slipped through would show.
    e.waveWidth = 5, e.waveHeight = 2;
    const Image opaque = draw(pixels, 16, paramsOf(e));
    e.transparentPaper = true;
    const Image clear = draw(pixels, 16, paramsOf(e));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(opaque.at(x, y), Rgba8(255, 255, 255, 90)) << x << "," << y;
            // Only alpha is compared, as the ground keeps the line colour underneath.
            ASSERT_EQ(clear.at(x, y).a, 0) << x << "," << y;
        }
    }
}

// At threshold 100 white takes only the diagonal family: every pixel
// repeats along the diagonal, and some are lines.
TEST_F(MoneyFilterDraw, WhiteTakesOnlyTheDiagonalFamily) {
    Engraving e;
    e.threshold = 100;
    e.paper = {0, 0, 0, 1};
    const Image out = draw(grey(32, 32, 255, 0), 32, paramsOf(e));
    int lines = 0;
    for (int y = 1; y < 32; ++y) {
        for (int x = 0; x + 1 < 32; ++x) {
            // At -45 degrees the distance across the lines is (py - px) / sqrt(2), which stays the
            // same one step right and one step up. Up is y - 1 in the image, hence the loop
            // bounds.
            EXPECT_LE(out.at(x, y).maxDifference(out.at(x + 1, y - 1)), 1) << x << "," << y;
            // Black lines at 90 % ground come out near 230, well below the limit of 250, while the
            // ground is 255.
            lines += out.at(x, y).r < 250 ? 1 : 0; // its lines are 90 % paper
        }
    }
    // Without this an entirely white result would pass the comparison above.
    EXPECT_GT(lines, 0);
}

// The origin moves the lines, not the picture; without a wave width (the
// parameter absent) the lines are straight.
TEST_F(MoneyFilterDraw, OriginMovesOnlyTheLinesAndNoWaveWidthIsStraight) {
    Engraving e;
    e.threshold = 100;
    e.pictureLines = true;
    const std::vector<Rgba8> pixels = colours(32, 32);
    const Image still = draw(pixels, 32, paramsOf(e));
    e.originX = 3, e.originY = 2;
    const Image moved = draw(pixels, 32, paramsOf(e));
    // The lines take the picture's colour, so compare where the picture is
    // one colour: on a black picture every family draws.
    const std::vector<Rgba8> black = grey(32, 32, 0, 0);
    e.originX = e.originY = 0;
    const Image blackStill = draw(black, 32, paramsOf(e));
    e.originX = 3, e.originY = 2;
    const Image blackMoved = draw(black, 32, paramsOf(e));
    for (int y = 2; y < 32; ++y) {
        for (int x = 0; x + 3 < 32; ++x) {
            // GL's y grows upward: +2 there is -2 here.
            EXPECT_LE(blackMoved.at(x + 3, y - 2).maxDifference(blackStill.at(x, y)), 2) << x << "," << y;
        }
    }
    const EffectTest::CpuPicture cpu(32, 32, pixels);
    // e has the origin 3, 2 again at this point, the same settings that moved was drawn with.
    EffectTest::expectMatchesPort(moved, [&](double u, double v) { return engrave(cpu, e, u, v); }, 2, "moved");
    EXPECT_GT(EffectTest::maxDifference(still, moved), 20);

    std::vector<std::string> params = paramsOf(e);
    params.erase(params.begin()); // no wave width; wave height 0 anyway
    // After the erase the first entry is the wave height. A height of 10 with no width must still
    // give the straight lines of blackMoved, which shares the origin and the other settings.
    params[0] = engravingNumber(2, 10);
    const Image straight = draw(black, 32, params);
    EXPECT_LE(EffectTest::maxDifference(straight, blackMoved), 1);
}

// At ratio 50 the wave halves; the origin stays in render pixels, like the
// 6-pixel line spacing.
TEST_F(MoneyFilterDraw, RatioHalvesTheWave) {
    manager(50);
    Engraving e;
    e.threshold = 100, e.waveWidth = 8, e.waveHeight = 6, e.originX = 4, e.originY = 1, e.pictureLines = true;
    const std::vector<Rgba8> pixels = colours(32, 32);
    TestTexture input(32, 32, pixels);
    RenderLayer* l = layer(64, 64);
    l->addEffect(engravingWith(l, paramsOf(e)));
    const Image out = run(l, input.glTexture());
    ASSERT_EQ(out.width(), 32);
    // Halving both width and height keeps the wave's shape at half size: sin(qx / 4) * 3 on 32
    // pixels follows the curve that sin(qx / 8) * 6 draws on 64. The origin is copied from e
    // unchanged.
    Engraving half = e;
    half.waveWidth = 4, half.waveHeight = 3;
    const EffectTest::CpuPicture cpu(32, 32, pixels);
    EffectTest::expectMatchesPort(out, [&](double u, double v) { return engrave(cpu, half, u, v); }, 2, "ratio 50");
}
