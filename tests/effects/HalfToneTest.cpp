/*
 * Draws the HalfTone effect through a layer and checks the pixels against a double-precision CPU
 * model of the same dot screen. One Screen feeds both sides: screenParams turns it into the
 * effect's JSON parameters, and halftone computes the expected colour from it. MatchesThePort and
 * the ratio test compare whole pictures with that model, while the others use flat inputs whose
 * background or dot area can be worked out by hand. Reading of the parameters is tested apart, on
 * an effect without a layer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/GeneratedEffectTestUtil.h"
#include "effects/HalfTone.h"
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

// Lengths are unscaled pixels when sent to the effect, but halftoneAt takes them as render pixels,
// so a test at another ratio must scale them for the model. The defaults give black dots on white,
// larger where the picture is darker.
struct Screen {
    double spacing = 10;
    double angle = 0;
    double originX = 0;
    double originY = 0;
    Rgbaf dot{0, 0, 0, 1};
    Rgbaf background{1, 1, 1, 1};
    bool transparent = false;
    double channel = 1; // menu value, 1 luminance to 4 blue
    double range = 100; // percent
    bool invert = false;
};

std::string screenNumber(int index, double value) {
    return param(index, 5, std::to_string(value));
}

std::string screenColour(int index, const Rgbaf& c) {
    return param(index, 6,
                 "[" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
                     std::to_string(c.a) + "]");
}

// Parameter n sits at position n - 1; ReadsItsParameters relies on this to replace the channel.
std::vector<std::string> screenParams(const Screen& s) {
    return {screenNumber(1, s.spacing),
            screenNumber(2, s.angle),
            param(3, 3, "[" + std::to_string(s.originX) + ", " + std::to_string(s.originY) + "]"),
            screenColour(4, s.dot),
            screenColour(5, s.background),
            screenNumber(6, s.transparent ? 1 : 0),
            screenNumber(7, s.channel),
            screenNumber(8, s.range),
            screenNumber(9, s.invert ? 1 : 0)};
}

// The returned pointer belongs to the caller until it is handed to a layer.
HalfTone* halftoneWith(RenderLayer* layer, const std::vector<std::string>& params) {
    auto* effect = new HalfTone(layer);
    effect->loadFromJson(EffectTest::parseJson(EffectTest::paramsEffect("JW_Half_Tone", params)), nullptr);
    return effect;
}

// The fragment stage in double precision, sizes in render pixels, with
// every sampled value that is not 0 or 1 moved by `bias`.
PortPixel halftoneAt(const EffectTest::CpuPicture& picture, const Screen& screen, double u, double v, double bias) {
    PortPixel out;
    const double width = picture.width();
    const double height = picture.height();
    // Keeps the divisions by size below valid for spacings under one pixel.
    const double size = std::max(1.0, screen.spacing);
    // The weight a dot needs to be drawn: range 40 gives 0.6, range 0 gives 1, which no dot
    // passes.
    const double cut = 1 - screen.range / 100;
    const double r = screen.angle * 0.017453292;
    const double cr = std::cos(r);
    const double sr = std::sin(r);
    const double px = u * width - screen.originX;
    const double py = v * height - screen.originY;
    // Turns the pixel into the grid's own axes, where cells are upright squares counted from the
    // origin.
    const double gx = px * cr + py * sr;
    const double gy = -px * sr + py * cr;
    // On a cell border the GPU's rounding may pick the neighbouring cell, so no firm colour can be
    // expected there.
    if (EffectTest::nearStep(gx, size) || EffectTest::nearStep(gy, size)) {
        out.unsure = true;
    }
    // This is the centre of the cell that holds the pixel: with size 10 and gx 23 it is 23 - 3 + 5
    // = 25.
    const double cellX = gx - (gx - size * std::floor(gx / size)) + size / 2;
    const double cellY = gy - (gy - size * std::floor(gy / size)) + size / 2;
    const int channel = static_cast<int>(screen.channel) - 1;
    double a = 1;
    // A dot can outgrow its cell, so the four side neighbours are looked at too. With spacing 10
    // the radius reaches 6, past the 5 to the side but short of the 7.07 to the corner.
    const double offsets[5][2] = {{0, 0}, {-size, 0}, {size, 0}, {0, -size}, {0, size}};
    for (const auto& o : offsets) {
        const double tx = cellX + o[0];
        const double ty = cellY + o[1];
        // Turns the dot's centre back into picture axes, still relative to the origin, because the
        // picture is sampled there and not at the pixel itself.
        const double kx = tx * cr - ty * sr;
        const double ky = tx * sr + ty * cr;
        const Rgbaf c =
            EffectTest::sampleGl(picture, (kx + screen.originX) / width, (ky + screen.originY) / height);
        const double values[4] = {(c.r * 0.2125 + c.g * 0.7154 + c.b * 0.0721) * c.a, c.r * c.a, c.g * c.a,
                                  c.b * c.a};
        double value = values[channel];
        // Exact 0 and 1 stay put: moving a 0 by the bias would turn the missing dot of a weight of
        // exactly 1 into one of full size.
        if (value != 0 && value != 1) {
            value = std::min(1.0, std::max(0.0, value + bias));
        }
        double w = screen.invert ? value : 1 - value;
        // At both of these weights a dot switches between present and absent, so a tiny difference
        // in the sample changes the pixel completely. An exact 0 or 1 is reliable and stays sure.
        if (std::fabs(w - cut) < 1e-5 || (std::fabs(w - 1) < 1e-5 && value != 0 && value != 1)) {
            out.unsure = true;
        }
        // A weight of exactly 1 draws nothing, which is why black or clear input gives plain
        // background, and so does full white when inverted.
        if (w < cut || w == 1) {
            w = 0;
        }
        // The radius in pixels, scaled by the range as well: weight 0.8, range 50 and spacing 20
        // give 0.8 * 0.5 * 0.6 * 20 = 4.8.
        const double d = w * (1 - cut) * 0.6 * size;
        // Another jump: just below 0.5 the dot is left out, just above it its centre is solid.
        if (std::fabs(d - 0.5) < 1e-4) {
            out.unsure = true;
        }
        // The edge is one pixel wide around the radius, 0 inside and 1 outside. Taking the minimum
        // merges overlapping dots into one shape.
        a = std::min(a, d < 0.5 ? 1.0 : EffectTest::smoothstep(d - 0.5, d + 0.5, std::hypot(kx - px, ky - py)));
    }
    const Rgbaf& f = screen.dot;
    const Rgbaf& b = screen.background;
    // Neither branch reads the alpha of the two colours: coverage alone sets it here, and the
    // other result is opaque.
    if (screen.transparent) {
        out.colour = {f.r, f.g, f.b, 1 - a};
    } else {
        out.colour = {f.r + (b.r - f.r) * a, f.g + (b.g - f.g) * a, f.b + (b.b - f.b) * a, 1};
    }
    return out;
}

// The GPU filters the 8-bit texture in 8 bits: a sample between texels is
// exact only to about half a step, which moves each dot's edge a little.
PortPixel halftone(const EffectTest::CpuPicture& picture, const Screen& screen, double u, double v) {
    const double step = 0.6 / 255;
    // The two runs shift the samples by 0.6 of an 8-bit step down and up, and their colours become
    // the two ends of the accepted band. A pixel that is unsure in either run is unsure in the
    // result.
    PortPixel out = halftoneAt(picture, screen, u, v, -step);
    const PortPixel other = halftoneAt(picture, screen, u, v, step);
    out.unsure = out.unsure || other.unsure;
    out.band = true;
    out.other = other.colour;
    return out;
}

// A smooth colour ramp whose alpha falls from top to bottom.
std::vector<Rgba8> fadingRamp(int width, int height) {
    std::vector<Rgba8> pixels = EffectTest::ramp(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Alpha drops by 2 a row, so the height must not pass 128, or the value would go below
            // 0 and wrap.
            pixels[static_cast<size_t>(y) * width + x].a = static_cast<uint8_t>(255 - y * 2);
        }
    }
    return pixels;
}

class HalfToneDraw : public EffectTest::WarpEffectFixture {
protected:
    Image draw(const TestTexture& input, const std::vector<std::string>& params) {
        RenderLayer* l = layer(input.width(), input.height());
        l->addEffect(halftoneWith(l, params));
        return run(l, input.glTexture());
    }

    // Counts pixels in a half-open rectangle; a negative end means the picture's edge. With black
    // dots on white, red falls below 128 about where the distance equals the radius, so the count
    // is the number of pixel centres inside the dots.
    static int darkPixels(const Image& out, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
        int dark = 0;
        for (int y = y0; y < (y1 < 0 ? out.height() : y1); ++y) {
            for (int x = x0; x < (x1 < 0 ? out.width() : x1); ++x) {
                dark += out.at(x, y).r < 128 ? 1 : 0;
            }
        }
        return dark;
    }
};

} // namespace

// The channel menu is held to its four choices; the range reads as a
// fraction.
TEST(HalfTone, ReadsItsParameters) {
    // Menu values count from 1, channel() from 0. Fractions are cut off, so 2.9 reads as entry 2
    // and gives 1; values outside the menu go to the nearest end.
    const struct {
        double menu;
        int channel;
    } cases[] = {{1, 0}, {2, 1}, {4, 3}, {2.9, 1}, {0, 0}, {-3, 0}, {7, 3}, {NAN, 0}};
    for (const auto& c : cases) {
        Screen s;
        s.channel = c.menu;
        s.range = 40;
        s.originX = 3;
        HalfTone effect(static_cast<RenderLayer*>(nullptr));
        std::vector<std::string> params = screenParams(s);
        // NAN only marks the row whose parameter is text instead of a number, as it has no JSON
        // form; the channel then reads 0.
        if (std::isnan(c.menu)) {
            params[6] = param(7, 5, "\"x\"");
        }
        effect.loadFromJson(EffectTest::parseJson(EffectTest::paramsEffect("JW_Half_Tone", params)), nullptr);
        effect.prepareForFrame(TimeUnit(0LL, 30.0));
        EXPECT_EQ(effect.channel(), c.channel) << c.menu;
        EXPECT_NEAR(effect.range(), 0.4f, 1e-6);
        EXPECT_EQ(effect.origin(), Vec2(3, 0));
        EXPECT_EQ(effect.dotSpacing(), 10.0f);
    }
}

TEST_F(HalfToneDraw, MatchesThePort) {
    const int n = 64;
    const std::vector<Rgba8> pixels = fadingRamp(n, n);
    const EffectTest::CpuPicture cpu(n, n, pixels);
    TestTexture input(n, n, pixels);
    // Between them the settings use all four channels, both signs of angle and origin, both output
    // modes and inverted weights.
    std::vector<Screen> settings(5);
    settings[0].spacing = 12;
    settings[1].spacing = 10, settings[1].angle = 45, settings[1].originX = 3, settings[1].originY = 5;
    settings[1].dot = {1, 0, 0, 1}, settings[1].background = {0, 0, 1, 1}, settings[1].channel = 2;
    settings[1].range = 70, settings[1].invert = true;
    settings[2].spacing = 16, settings[2].angle = 30, settings[2].transparent = true, settings[2].channel = 3;
    settings[3].spacing = 9, settings[3].angle = -20, settings[3].originX = -4, settings[3].originY = 7;
    settings[3].channel = 4, settings[3].range = 90, settings[3].invert = true, settings[3].transparent = true;
    // At one pixel the radius is at most 0.6, so only weights from about 0.83 up leave a dot at
    // all.
    settings[4].spacing = 0.3; // held to one pixel
    settings[4].range = 100, settings[4].invert = true;
    for (size_t i = 0; i < settings.size(); ++i) {
        const Image out = draw(input, screenParams(settings[i]));
        EffectTest::expectMatchesPort(
            out, [&](double u, double v) { return halftone(cpu, settings[i], u, v); }, 2,
            "setting " + std::to_string(i));
    }
}

// Range 0 leaves the background; black or transparent pictures get no
// dots.
TEST_F(HalfToneDraw, NoDots) {
    TestTexture grey(32, 32, Rgba8(128, 128, 128, 255));
    TestTexture black(32, 32, Rgba8(0, 0, 0, 255));
    TestTexture clear(32, 32, Rgba8(0, 0, 0, 0));
    Screen none;
    // The cut becomes 1, and grey's weight of 0.498 stays below it. The black and clear inputs run
    // at full range, where their weight of exactly 1 is what drops the dots.
    none.range = 0;
    none.background = {0.2, 0.4, 0.6, 1};
    Screen full;
    full.background = none.background;
    const struct {
        const TestTexture* input;
        Screen screen;
    } cases[] = {{&grey, none}, {&black, full}, {&clear, full}};
    for (const auto& c : cases) {
        for (bool transparent : {false, true}) {
            Screen s = c.screen;
            s.transparent = transparent;
            const Image out = draw(*c.input, screenParams(s));
            // The background 0.2, 0.4, 0.6 times 255. In transparent mode the colour is the dot's,
            // here black, with alpha 0.
            const Rgba8 expected = transparent ? Rgba8(0, 0, 0, 0) : Rgba8(51, 102, 153, 255);
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 32; ++x) {
                    ASSERT_EQ(out.at(x, y), expected) << x << "," << y;
                }
            }
        }
    }
}

// Spacing 20 on 100 x 100: 25 cells, each with a dot of radius
// 0.6 * 20 * (1 - 128/255) = 5.98, that is 112 pixel centres. Each channel
// weighs its value times alpha.
TEST_F(HalfToneDraw, DotAreaPerChannel) {
    const struct {
        Rgba8 colour;
        double channel;
    } cases[] = {{Rgba8(128, 128, 128, 255), 1},
                 {Rgba8(255, 0, 0, 128), 2},
                 {Rgba8(0, 255, 0, 128), 3},
                 {Rgba8(0, 0, 255, 128), 4}};
    for (const auto& c : cases) {
        TestTexture input(100, 100, c.colour);
        Screen s;
        s.spacing = 20;
        s.channel = c.channel;
        const Image out = draw(input, screenParams(s));
        // 25 cells of 112 pixels; the next check looks at the first cell alone, so a shifted grid
        // cannot pass on the total.
        EXPECT_EQ(darkPixels(out), 2800) << c.channel;
        EXPECT_EQ(darkPixels(out, 0, 0, 20, 20), 112) << c.channel;
    }
    // Luminance of that red is 0.2125 * 128/255: far bigger dots.
    TestTexture red(100, 100, Rgba8(255, 0, 0, 128));
    Screen s;
    s.spacing = 20;
    // The weight is 1 - 0.107 = 0.893 and the radius 10.7, more than half the spacing, so
    // neighbouring dots merge. The bound only has to lie well above 2800.
    EXPECT_GT(darkPixels(draw(red, screenParams(s))), 5000);
}

TEST_F(HalfToneDraw, RatioHalvesSpacingAndOrigin) {
    // Must come before layer(), which would otherwise create the manager at ratio 100.
    manager(50);
    const std::vector<Rgba8> pixels = fadingRamp(32, 32);
    TestTexture input(32, 32, pixels);
    Screen s;
    s.spacing = 16, s.angle = 15, s.originX = 6, s.originY = -4;
    // The layer has the unscaled size, while the input already has the render size of half that.
    RenderLayer* l = layer(64, 64);
    l->addEffect(halftoneWith(l, screenParams(s)));
    const Image out = run(l, input.glTexture());
    ASSERT_EQ(out.width(), 32);
    Screen half = s;
    // Only lengths are halved; the angle stays as it is.
    half.spacing = 8, half.originX = 3, half.originY = -2;
    const EffectTest::CpuPicture cpu(32, 32, pixels);
    EffectTest::expectMatchesPort(out, [&](double u, double v) { return halftone(cpu, half, u, v); }, 2, "ratio 50");
}
