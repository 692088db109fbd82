/*
 * Checks a colour-key effect that makes pixels near one of up to three key colours transparent and
 * drains the colour from those a little further off. The drawing tests build a layer through the
 * fixture, attach the effect with addKey(), draw a small texture and compare the image read back
 * with referenceKey(), a CPU version of the formula, or with exact pixels. The setter test works
 * on an effect without a layer and draws nothing. An empty key slot holds the chroma (9, 9), and
 * the reference relies on the same value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "effects/LayerEffectFixture.h"
#include "effects/MultipleColorKeyEffect.h"

using namespace Orvane::Core;
using EffectTest::to255;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

double saturate(double v) {
    return std::min(1.0, std::max(0.0, v));
}

Rgba8 toRgba8(const Color& c) {
    return Rgba8(to255(c.r()), to255(c.g()), to255(c.b()), to255(c.a()));
}

// The key of one pixel by its nearest key colour, from the formula
// (defaults: similarity 0.15, smoothness 0.07, spill 0.3).
Rgba8 referenceKey(const Rgba8& c, const std::vector<Color>& keys) {
    auto chroma = [](double r, double g, double b, double& cb, double& cr) {
        cb = -0.100644 * r - 0.338572 * g + 0.439216 * b + 0.501961;
        cr = 0.439216 * r - 0.398942 * g - 0.040274 * b + 0.501961;
    };
    const double r = c.r / 255.0;
    const double g = c.g / 255.0;
    const double b = c.b / 255.0;
    double cb = 0.0;
    double cr = 0.0;
    chroma(r, g, b, cb, cr);
    // Starts at the distance to an empty slot, which covers an empty key list: real chroma lies
    // between 0 and 1, so d is above 11, both ramps below reach 1 and the pixel comes back
    // unchanged.
    double d = std::hypot(cb - 9.0, cr - 9.0);
    // Only the first three keys count, as in setKeyColor(). In the four-key list of
    // NearestKeyDecides green comes last, so a green pixel is measured against (0.5, 0.5, 0) at
    // about 0.44 and stays opaque.
    for (size_t i = 0; i < std::min<size_t>(keys.size(), 3); ++i) {
        double kb = 0.0;
        double kr = 0.0;
        chroma(keys[i].r(), keys[i].g(), keys[i].b(), kb, kr);
        d = std::min(d, std::hypot(cb - kb, cr - kr));
    }
    // Negative within the similarity radius, where saturate() turns both ramps to 0. At d = 0.25
    // base is 0.1: alpha is already full, as 0.1 / 0.07 exceeds 1, but spill is only (1/3)^1.5,
    // about 0.19, so the pixel is opaque and mostly grey.
    const double base = d - 0.15;
    const double full = std::pow(saturate(base / 0.07), 1.5);
    const double spill = std::pow(saturate(base / 0.3), 1.5);
    const double grey = saturate(0.2126 * r + 0.7152 * g + 0.0722 * b);
    auto mixed = [&](double v) { return to255(grey * (1.0 - spill) + v * spill); };
    return Rgba8(mixed(r), mixed(g), mixed(b), to255(c.a / 255.0 * full));
}

// A red disc on green, centred.
std::vector<Rgba8> redDisc(int size, double radius) {
    std::vector<Rgba8> pixels;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0);
            pixels.push_back(d <= radius ? Rgba8(255, 0, 0, 255) : Rgba8(0, 255, 0, 255));
        }
    }
    return pixels;
}

// Scans the middle row from the left edge to the first fully opaque pixel and returns its distance
// from the centre column, or 0 when the left half has none. For redDisc(32, 12.0) that is column
// 4, so 16 - 4 = 12.
int opaqueRadius(const Image& image) {
    const int y = image.height() / 2;
    for (int x = 0; x < image.width() / 2; ++x) {
        if (image.at(x, y).a == 255) {
            return image.width() / 2 - x;
        }
    }
    return 0;
}

const Color kGreenKey(0.0f, 1.0f, 0.0f, 1.0f);
const Color kBlueKey(0.0f, 0.0f, 1.0f, 1.0f);
const Color kRedKey(1.0f, 0.0f, 0.0f, 1.0f);

class MultipleColorKey : public EffectTest::LayerEffectFixture {
protected:
    // The layer takes over the effect; the returned pointer is for changing settings between
    // draws.
    MultipleColorKeyEffect* addKey(RenderLayer* l) {
        auto* key = new MultipleColorKeyEffect(l);
        l->addEffect(key);
        return key;
    }
};

} // namespace

TEST_F(MultipleColorKey, SlotsAndSetters) {
    MultipleColorKeyEffect key(static_cast<RenderLayer*>(nullptr));
    EXPECT_EQ(key.matchName(), "JW_MULTIPLE_COLOR_KEY");
    EXPECT_NEAR(key.chromaKey(0).x, 0.163389f, 1e-6);
    // Green is the one default key, so the other two slots start empty.
    EXPECT_EQ(key.chromaKey(1), Vec2(9.0f, 9.0f));
    EXPECT_EQ(key.chromaKey(2), Vec2(9.0f, 9.0f));

    // The fourth colour is dropped, which leaves green in the last slot, with the chroma the
    // default had in slot 0.
    key.setKeyColor({kRedKey, kBlueKey, kGreenKey, Color(1.0f, 1.0f, 0.0f, 1.0f)});
    EXPECT_EQ(key.keyColors().size(), 3u);
    EXPECT_NEAR(key.chromaKey(2).x, 0.163389f, 1e-6);
    key.setKeyColor({});
    EXPECT_TRUE(key.keyColors().empty());
    EXPECT_EQ(key.chromaKey(0), Vec2(9.0f, 9.0f));

    // Out-of-range values are pulled to the nearest limit, not refused.
    key.setSimilarity(0.0f);
    EXPECT_FLOAT_EQ(key.similarity(), 1.0f);
    key.setSpillReduce(2000.0f);
    EXPECT_FLOAT_EQ(key.spillReduce(), 1000.0f);
    key.setEdgeThin(11.0f);
    EXPECT_FLOAT_EQ(key.edgeThin(), 10.0f);
    key.setEdgeFeather(-1);
    EXPECT_FLOAT_EQ(key.edgeFeather(), 0.0f);

    // By now the key list is empty and edge thin is at its limit, so a copy that fell back to the
    // defaults would show green's chroma in slot 0.
    MultipleColorKeyEffect copy(key);
    EXPECT_EQ(copy.chromaKey(0), Vec2(9.0f, 9.0f));
    EXPECT_FLOAT_EQ(copy.edgeThin(), 10.0f);
}

// Each pixel against the nearest of the keys, in several key lists; random
// colours, the keys themselves and red; upright and flipped input.
TEST_F(MultipleColorKey, NearestKeyDecides) {
    std::vector<Rgba8> pixels = {Rgba8(0, 255, 0, 255), Rgba8(0, 0, 255, 255), Rgba8(255, 0, 0, 255),
                                 Rgba8(20, 230, 40, 255), Rgba8(30, 40, 220, 255)};
    // The fixed seed repeats the same colours on every run; 32 pixels fill the 8 x 4 texture.
    std::mt19937 random(8);
    std::uniform_int_distribution<int> channel(0, 255);
    while (pixels.size() < 32) {
        pixels.emplace_back(channel(random), channel(random), channel(random), 255);
    }
    const std::vector<std::vector<Color>> keyLists = {
        {kGreenKey, kBlueKey}, {}, {kBlueKey}, {kRedKey, kBlueKey, Color(0.5f, 0.5f, 0.0f, 1.0f), kGreenKey}};
    for (const std::vector<Color>& keys : keyLists) {
        for (bool flipped : {false, true}) {
            RenderLayer* l = layer(8, 4);
            addKey(l)->setKeyColor(keys);
            TestTexture input(8, 4, pixels, flipped);
            const Image out = drawLayer(l, input.glTexture());
            for (size_t i = 0; i < pixels.size(); ++i) {
                const int x = static_cast<int>(i % 8);
                const int y = static_cast<int>(i / 8);
                const Rgba8 expected = referenceKey(pixels[i], keys);
                EXPECT_TRUE(out.at(x, y).near(expected, 2))
                    << keys.size() << " keys, pixel " << i << ": " << out.at(x, y) << " vs " << expected;
                if (keys.empty()) {
                    // Tighter than the reference check: without keys the effect has to pass the
                    // picture through.
                    EXPECT_TRUE(out.at(x, y).near(pixels[i], 1)) << i;
                }
            }
        }
    }
    // The worked case: green and blue go, red stays.
    EXPECT_EQ(referenceKey(pixels[0], {kGreenKey, kBlueKey}).a, 0);
    EXPECT_EQ(referenceKey(pixels[1], {kGreenKey, kBlueKey}).a, 0);
    // Red is about 0.72 from blue and 0.87 from green in chroma. Less the similarity of 0.15 that
    // is still past both ramps, so neither alpha nor colour changes.
    EXPECT_EQ(referenceKey(pixels[2], {kGreenKey, kBlueKey}), pixels[2]);
    EXPECT_EQ(toRgba8(kRedKey), pixels[2]);
}

// No neighbourhood: a one-pixel red line beside green stays opaque red.
TEST_F(MultipleColorKey, ThinLineBesideKeyStays) {
    std::vector<Rgba8> pixels(16 * 8, Rgba8(0, 255, 0, 255));
    for (int y = 0; y < 8; ++y) {
        pixels[y * 16 + 8] = Rgba8(255, 0, 0, 255);
    }
    RenderLayer* l = layer(16, 8);
    addKey(l);
    TestTexture input(16, 8, pixels);
    const Image out = drawLayer(l, input.glTexture());
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(out.at(8, y), Rgba8(255, 0, 0, 255)) << y;
        EXPECT_EQ(out.at(7, y).a, 0) << y;
        EXPECT_EQ(out.at(9, y).a, 0) << y;
    }
}

// Edge thin and feather are render pixels: 4 thins by 4 at ratio 50 too.
TEST_F(MultipleColorKey, EdgeThinIsNotScaled) {
    // At ratio 50 the 64 x 64 layer is drawn at 32 x 32, the size of the input.
    manager(50);
    TestTexture input(32, 32, redDisc(32, 12.0));
    RenderLayer* plain = layer(64, 64);
    addKey(plain);
    const int radius = opaqueRadius(drawLayer(plain, input.glTexture()));
    EXPECT_NEAR(radius, 12, 1);

    RenderLayer* l = layer(64, 64);
    MultipleColorKeyEffect* key = addKey(l);
    key->setEdgeThin(4.0f);
    Image out = drawLayer(l, input.glTexture());
    EXPECT_EQ(out.width(), 32);
    // A thin scaled with the ratio would take off only 2 and leave a radius near 10, outside the
    // tolerance around 8.
    EXPECT_NEAR(opaqueRadius(out), radius - 4, 1);

    key->setEdgeFeather(2);
    out = drawLayer(l, input.glTexture());
    // Feathering brings in a second render target; the disc's centre must stay opaque and the
    // corner clear.
    EXPECT_NE(key->stages().secondDestination(), nullptr);
    EXPECT_GT(out.at(16, 16).a, 250);
    EXPECT_EQ(out.at(1, 1).a, 0);
}
