/*
 * Checks the brick effect on plain numbers, through its grid division and size reading, and on
 * drawn pixels, against a CPU version of the shading. A drawing test puts a brick size on a layer
 * through bricksWith, runs the layer on a test texture and compares the result with what bricks
 * gives for each u, v. bricks expects whole render pixels already held to the picture, so the
 * tests supply that number beside the size the effect itself is given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/GeneratedEffectTestUtil.h"
#include "effects/Lego.h"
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

// The size travels as text, so "0", "100" and "6.7" reach the effect's own rounding and limits.
// Nothing here deletes the effect; the callers pass it straight to addEffect.
Lego* bricksWith(RenderLayer* layer, const std::string& size) {
    auto* effect = new Lego(layer);
    effect->loadFromJson(
        EffectTest::parseJson(EffectTest::paramsEffect("JW_Lego", {param(1, 5, size, EffectTest::valueCount(size))})),
        nullptr);
    return effect;
}

Rgbaf mix(const Rgbaf& a, const Rgbaf& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The fragment stage in double precision for a brick of `brick` render
// pixels (already held to the picture).
PortPixel bricks(const EffectTest::CpuPicture& picture, int brick, double u, double v) {
    PortPixel out;
    // The division drops the remainder and the cells stretch to fill the picture: 64 x 48 with a
    // brick of 20 gives 3 x 2 cells of 21.33 x 24 pixels. A brick longer than a side would give 0
    // cells and a division by zero below.
    const int columns = picture.width() / brick;
    const int rows = picture.height() / brick;
    const double sx = u * columns;
    const double sy = v * rows;
    const double nx = std::floor(sx);
    const double ny = std::floor(sy);
    // One sample at the cell's lower left corner colours the whole brick, as v grows upward.
    const Rgbaf base = EffectTest::sampleGl(picture, nx / columns, ny / rows);
    const double qx = sx - nx - 0.5;
    const double qy = sy - ny - 0.5;
    const double r = std::hypot(qx, qy);
    const double pixels = static_cast<double>(picture.width()) / columns;
    // Steps of the shading where float rounding may take either side.
    const bool underStud = std::fabs(qx) <= 0.3 - 1 / pixels + 1e-4;
    // The sign of qy is a step only where the shadow can be drawn. At a brick of 1 each pixel
    // centre has qy = 0, so without the 1.0 the whole picture would be unsure.
    for (double edge : {sx - std::round(sx), sy - std::round(sy), std::fabs(qx) - (0.3 - 1 / pixels),
                        underStud ? qy : 1.0, 0.5 - qx - 0.03, 0.5 + qy - 0.03}) {
        out.unsure = out.unsure || std::fabs(edge) < 1e-4;
    }
    // 0.5 is neutral, because the final colour is doubled.
    Rgbaf f{0.5, 0.5, 0.5, 1};
    const double light = EffectTest::smoothstep(-0.3, 0.3, qy);
    // The rim is the ring from r = 0.27 to 0.3. With 32 pixels per brick its weight peaks at 0.5 *
    // 32 * 0.015 = 0.24.
    const double rim =
        std::fabs(r - 0.285) <= 0.015 ? 0.5 * std::min(1.0, std::max(0.0, pixels * (0.015 - std::fabs(r - 0.285)))) : 0;
    f = mix(f, {light, light, light, rim}, rim);
    // The limit on qx keeps the argument of acos within -1 to 1. Below 3.33 pixels per brick it is
    // negative and there is no shadow.
    if (std::fabs(qx) <= 0.3 - 1 / pixels && qy <= 0) {
        const double y0 = -std::sin(std::acos(qx / 0.3)) * 0.3;
        // The shadow is darkest at the stud's lower edge and returns to the neutral 0.5 further
        // down, for qx = 0 at about qy = -0.433.
        const double shade = 0.5 * EffectTest::smoothstep(0, 0.2, (y0 - qy) * 1.5 * std::exp(-qx * qx));
        const double w = qy <= y0 ? 1 : std::min(1.0, std::max(0.0, 1 - pixels * std::fabs(r - 0.3)));
        f = mix(f, {shade, shade, shade, w}, 0.5 * w);
    }
    const Rgbaf edge{0.3, 0.3, 0.3, 0.3};
    // With 32 pixels per brick the last column's centre is 0.0156 from the edge and is darkened;
    // with 16 it is 0.03125 away and is not. One edge turns 0.5 into 0.44, both turn it into
    // 0.398.
    if (0.5 - qx <= 0.03) {
        f = mix(f, edge, 0.3);
    }
    if (0.5 + qy <= 0.03) {
        f = mix(f, edge, 0.3);
    }
    out.colour = {base.r * 2 * f.r, base.g * 2 * f.g, base.b * 2 * f.b, base.a};
    return out;
}

class LegoDraw : public EffectTest::WarpEffectFixture {};

} // namespace

// A brick of 0 or above the shorter side is held to 1 or that side before
// the division.
TEST(Lego, GridResolution) {
    const struct {
        int width, height, brick, columns, rows;
    } cases[] = {{64, 64, 32, 2, 2},   {64, 64, 64, 1, 1},  {64, 64, 0, 64, 64}, {64, 64, -5, 64, 64},
                 {64, 64, 100, 1, 1},  {64, 32, 40, 2, 1},  {100, 60, 7, 14, 8}, {64, 48, 20, 3, 2}};
    for (const auto& c : cases) {
        int columns = 0;
        int rows = 0;
        Lego::gridResolution(c.width, c.height, c.brick, columns, rows);
        EXPECT_EQ(columns, c.columns) << c.width << "x" << c.height << " brick " << c.brick;
        EXPECT_EQ(rows, c.rows) << c.width << "x" << c.height << " brick " << c.brick;
    }

    Lego lego(static_cast<RenderLayer*>(nullptr));
    lego.loadFromJson(EffectTest::parseJson(EffectTest::paramsEffect("JW_Lego", {param(1, 5, "[12.9, -3.5]", 2)})),
                      nullptr);
    lego.prepareForFrame(TimeUnit(0LL, 30.0));
    EXPECT_EQ(lego.brickSize(), 12);
    lego.prepareForFrame(TimeUnit(1LL, 30.0));
    // The fraction is cut towards zero, as a floor would give -4. The negative size stays visible
    // here because only gridResolution holds it to 1.
    EXPECT_EQ(lego.brickSize(), -3);
    Lego copy(lego);
    copy.prepareForFrame(TimeUnit(0LL, 30.0));
    EXPECT_EQ(copy.brickSize(), 12);
}

// A uniform picture: the plain face keeps the colour exactly; the right
// column and the bottom row as seen are 0.88 of it, their corner 0.796.
TEST_F(LegoDraw, UniformBrickShading) {
    TestTexture input(64, 64, Rgba8(102, 153, 204, 255));
    RenderLayer* l = layer(64, 64);
    l->addEffect(bricksWith(l, "32"));
    const Image out = run(l, input.glTexture());
    EXPECT_EQ(out.at(4, 4), Rgba8(102, 153, 204, 255));
    EXPECT_EQ(out.at(36, 36), Rgba8(102, 153, 204, 255));
    for (const auto& at : {std::make_pair(31, 4), std::make_pair(4, 31), std::make_pair(63, 40)}) {
        EXPECT_TRUE(out.at(at.first, at.second).near(Rgba8(90, 135, 180, 255), 1))
            << at.first << "," << at.second << ": " << out.at(at.first, at.second);
    }
    EXPECT_TRUE(out.at(31, 31).near(Rgba8(81, 122, 162, 255), 1)) << out.at(31, 31);
    // The stud's rim is lit on the far side and the shadow falls below it.
    EXPECT_GT(out.at(16, 6).r, 102);
    // Here qy is about -0.36, just below the stud's edge at -0.3, and the shading brings 102 down
    // to about 73.
    EXPECT_LT(out.at(16, 27).r, 102);
}

TEST_F(LegoDraw, MatchesThePort) {
    // renderBrick is the size after rounding and limits: "6.7" becomes 6, and "100" becomes 48,
    // the shorter side.
    const struct {
        int width, height;
        const char* brick;
        int renderBrick;
    } cases[] = {{64, 64, "16", 16}, {64, 64, "32", 32}, {64, 64, "64", 64},  {64, 48, "20", 20},
                 {64, 64, "0", 1},   {64, 48, "100", 48}, {64, 64, "6.7", 6}};
    for (const auto& c : cases) {
        const std::vector<Rgba8> pixels = EffectTest::ramp(c.width, c.height);
        TestTexture input(c.width, c.height, pixels);
        RenderLayer* l = layer(c.width, c.height);
        l->addEffect(bricksWith(l, c.brick));
        const Image out = run(l, input.glTexture());
        const EffectTest::CpuPicture cpu(c.width, c.height, pixels);
        EffectTest::expectMatchesPort(
            out, [&](double u, double v) { return bricks(cpu, c.renderBrick, u, v); }, 2,
            std::string("brick ") + c.brick);
    }
}

// At ratio 50 a brick of 32 is 16 render pixels; 33 gives 16.5, floored.
TEST_F(LegoDraw, RatioScalesTheBrick) {
    manager(50);
    const std::vector<Rgba8> pixels = EffectTest::ramp(32, 32);
    TestTexture input(32, 32, pixels);
    const EffectTest::CpuPicture cpu(32, 32, pixels);
    for (const char* brick : {"32", "33"}) {
        RenderLayer* l = layer(64, 64);
        l->addEffect(bricksWith(l, brick));
        const Image out = run(l, input.glTexture());
        ASSERT_EQ(out.width(), 32);
        EffectTest::expectMatchesPort(
            out, [&](double u, double v) { return bricks(cpu, 16, u, v); }, 2, brick);
    }
}
