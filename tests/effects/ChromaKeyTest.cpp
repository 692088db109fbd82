/*
 * Draws small synthetic images through the chroma key effect and compares the pixels read back
 * with the same formula worked out on the CPU in doubles. referenceKey holds that formula, tiles
 * and redDisc build the inputs, and expectKeyed and opaqueRadius judge the outputs. Parameters
 * reach the effect through its setters, which clamp, or through template JSON built by
 * templateText, which bypasses those limits. Similarity, smoothness and spill are set in
 * thousandths, so 150 on the effect is 0.15 in the formula. The thin and feather tests also look
 * at the intermediate targets, which a draw creates or drops according to the parameters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "composition/effects/RenderEffectManager.h"
#include "effects/ChromaKeyEffect.h"
#include "effects/LayerEffectFixture.h"
#include "gpu/GLRenderDestination.h"
#include "support/gl/RecordingGLSuite.h"

using namespace Orvane::Core;
using EffectTest::to255;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// Channels and alpha from 0 to 1, kept as doubles so that rounding to 8 bits happens once, in
// expectKeyed.
struct Keyed {
    double r, g, b, a;
};

double saturateUnit(double v) {
    return std::min(1.0, std::max(0.0, v));
}

// The key of one uniform colour (8-bit), computed here from the formula.
Keyed referenceKey(const Rgba8& c, double cbKey, double crKey, double similarity, double smoothness,
                   double spill) {
    const double r = c.r / 255.0;
    const double g = c.g / 255.0;
    const double b = c.b / 255.0;
    // The three weights of each row sum to zero, so any grey lands on cb = cr = 0.501961 whatever
    // its brightness, and only the tint of a colour moves it. Pure green gives cb = 0.163389 and
    // cr = 0.103019, the effect's default key.
    const double cb = -0.100644 * r - 0.338572 * g + 0.439216 * b + 0.501961;
    const double cr = 0.439216 * r - 0.398942 * g - 0.040274 * b + 0.501961;
    // Negative for colours closer to the key than the similarity; those come out fully transparent
    // and fully grey.
    const double base = std::hypot(cb - cbKey, cr - crKey) - similarity;
    // The ratio has to be clamped before the power: a negative number raised to 1.5 is NaN.
    const double full = std::pow(saturateUnit(base / smoothness), 1.5);
    const double spillFactor = std::pow(saturateUnit(base / spill), 1.5);
    const double grey = saturateUnit(0.2126 * r + 0.7152 * g + 0.0722 * b);
    // Spill works on the colour alone: at factor 0 the pixel is pure grey, at 1 it keeps its own
    // colour. Because spill is usually wider than smoothness, a pixel can be opaque and still be
    // partly grey.
    auto mixed = [&](double v) { return grey * (1.0 - spillFactor) + v * spillFactor; };
    // The colour is not multiplied by the alpha, so even a fully transparent pixel has a definite
    // colour that the tests can compare.
    return {mixed(r), mixed(g), mixed(b), c.a / 255.0 * full};
}

// Compares in 8-bit steps and reports each channel by name, going on after a failure so that one
// bad pixel shows all its wrong channels.
void expectKeyed(const Rgba8& actual, const Keyed& expected, int tolerance, const std::string& where) {
    EXPECT_LE(std::abs(actual.a - to255(expected.a)), tolerance) << where << " alpha";
    EXPECT_LE(std::abs(actual.r - to255(expected.r)), tolerance) << where << " r";
    EXPECT_LE(std::abs(actual.g - to255(expected.g)), tolerance) << where << " g";
    EXPECT_LE(std::abs(actual.b - to255(expected.b)), tolerance) << where << " b";
}

// 8 x 8 tiles, `columns` to a row, row by row from the top left.
std::vector<Rgba8> tiles(const std::vector<Rgba8>& colours, int columns, int rows) {
    std::vector<Rgba8> pixels(static_cast<size_t>(columns * rows * 64));
    for (int y = 0; y < rows * 8; ++y) {
        for (int x = 0; x < columns * 8; ++x) {
            // Integer division finds the tile: with 6 columns, pixel (20, 4) is in tile 2 and
            // pixel (12, 12) in tile 7. Tiles beyond the end of the list become opaque black, so
            // the list may be shorter than the grid.
            const size_t tile = static_cast<size_t>((y / 8) * columns + x / 8);
            pixels[static_cast<size_t>(y * columns * 8 + x)] =
                tile < colours.size() ? colours[tile] : Rgba8(0, 0, 0, 255);
        }
    }
    return pixels;
}

// A red disc of radius 20 on green, centred in 64 x 64 (or scaled).
std::vector<Rgba8> redDisc(int size, double radius) {
    std::vector<Rgba8> pixels;
    const double centre = size / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Measured from the pixel's centre, hence the 0.5. For size 64 and radius 20 the
            // middle row has its first red pixel at x = 12, where d is about 19.5; x = 11 is about
            // 20.5 away and stays green.
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            pixels.push_back(d <= radius ? Rgba8(255, 0, 0, 255) : Rgba8(0, 255, 0, 255));
        }
    }
    return pixels;
}

// Distance from the centre column of the first fully opaque pixel along the
// middle row, walking in from the left.
int opaqueRadius(const Image& image) {
    // Only alpha 255 counts, so a soft edge is measured at its inner end. With the first opaque
    // pixel at x = 12 in a 64-wide image the answer is 32 - 12 = 20; with none in the left half it
    // is 0.
    const int y = image.height() / 2;
    for (int x = 0; x < image.width() / 2; ++x) {
        if (image.at(x, y).a == 255) {
            return image.width() / 2 - x;
        }
    }
    return 0;
}

const char* const kTemplate = R"({"name": "JW_Chroma_Key", "data": [
    {"param_index": 1, "type": 6, "frames": 1, "value": [0, 1, 0, 1]},
    {"param_index": 2, "type": 5, "frames": 1, "value": %SIM%},
    {"param_index": 3, "type": 5, "frames": 1, "value": %SMOOTH%},
    {"param_index": 4, "type": 5, "frames": 1, "value": %SPILL%},
    {"param_index": 5, "type": 5, "frames": 1, "value": %THIN%},
    {"param_index": 6, "type": 5, "frames": 1, "value": %FEATHER%}]})";

std::string templateText(const std::string& sim, const std::string& smooth, const std::string& spill,
                         const std::string& thin = "0", const std::string& feather = "0") {
    std::string text = kTemplate;
    auto put = [&text](const std::string& key, const std::string& value) {
        // Replaces the first match only, which is enough as each placeholder occurs once in the
        // template. The value goes in as raw JSON, so it must be valid there without added quotes.
        // A key that is not in the text would make replace throw std::out_of_range.
        text.replace(text.find(key), key.size(), value);
    };
    put("%SIM%", sim);
    put("%SMOOTH%", smooth);
    put("%SPILL%", spill);
    put("%THIN%", thin);
    put("%FEATHER%", feather);
    return text;
}

class ChromaKey : public EffectTest::LayerEffectFixture {
protected:
    // The returned pointer lets a test change parameters after the effect is on the layer; the
    // tests do not delete an effect once it has been added.
    ChromaKeyEffect* addKey(RenderLayer* l) {
        auto* key = new ChromaKeyEffect(l);
        l->addEffect(key);
        return key;
    }
};

} // namespace

TEST_F(ChromaKey, SettersClampAndDefaultKey) {
    // A plain nullptr carries no pointer type, so the cast states which constructor is meant. No
    // GL work is needed here: only the stored values are read.
    ChromaKeyEffect key(static_cast<RenderLayer*>(nullptr));
    EXPECT_EQ(key.matchName(), "JW_Chroma_Key");
    EXPECT_NEAR(key.chromaKey().x, 0.163389f, 1e-6);
    EXPECT_NEAR(key.chromaKey().y, 0.103019f, 1e-6);
    EXPECT_FLOAT_EQ(key.similarity(), 150.0f);
    EXPECT_FLOAT_EQ(key.smoothness(), 70.0f);
    EXPECT_FLOAT_EQ(key.spillReduce(), 300.0f);

    // The setters hold similarity, smoothness and spill to between 1 and 1000, and thin and
    // feather to at most 10. The lower limit of 1 keeps the formula's divisors away from zero.
    key.setSimilarity(0.0f);
    EXPECT_FLOAT_EQ(key.similarity(), 1.0f);
    key.setSimilarity(5000.0f);
    EXPECT_FLOAT_EQ(key.similarity(), 1000.0f);
    key.setSmoothness(-2.0f);
    EXPECT_FLOAT_EQ(key.smoothness(), 1.0f);
    key.setSpillReduce(1001.0f);
    EXPECT_FLOAT_EQ(key.spillReduce(), 1000.0f);
    key.setEdgeThin(12.5f);
    EXPECT_FLOAT_EQ(key.edgeThin(), 10.0f);
    key.setEdgeFeather(-3);
    EXPECT_FLOAT_EQ(key.edgeFeather(), 0.0f);
    key.setEdgeFeather(15);
    EXPECT_FLOAT_EQ(key.edgeFeather(), 10.0f);
    key.setKeyColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
    // Blue has only the last weight of the cb row left, 0.439216, plus the offset.
    EXPECT_NEAR(key.chromaKey().x, 0.439216f + 0.501961f, 1e-6);
}

// Template values are used as given; a parameter of the wrong type is
// ignored; a copy follows its own copies of animated parameters.
TEST_F(ChromaKey, TemplateParameters) {
    ChromaKeyEffect key(static_cast<RenderLayer*>(nullptr));
    // Each value here lies outside what the matching setter would accept, so a clamp added to the
    // template path would fail these checks.
    key.loadFromJson(EffectTest::parseJson(templateText("0", "0.5", "2000", "20", "15")), nullptr);
    key.prepareForFrame(TimeUnit(0LL, 30.0));
    EXPECT_FLOAT_EQ(key.similarity(), 0.0f);
    EXPECT_FLOAT_EQ(key.smoothness(), 0.5f);
    EXPECT_FLOAT_EQ(key.spillReduce(), 2000.0f);
    EXPECT_FLOAT_EQ(key.edgeThin(), 20.0f);
    EXPECT_FLOAT_EQ(key.edgeFeather(), 15.0f);

    ChromaKeyEffect animated(static_cast<RenderLayer*>(nullptr));
    animated.loadFromJson(EffectTest::parseJson(R"({"data": [
        {"param_index": 2, "type": 5, "frames": 2, "value": [100, 900]},
        {"param_index": 1, "type": 5, "frames": 1, "value": 0.5},
        {"param_index": 3, "type": 6, "frames": 1, "value": [1, 1, 1, 1]}]})"),
                          nullptr);
    ChromaKeyEffect copy(animated);
    // At 30 frames a second frame 1 takes the second value, 900. Going back to frame 0 afterwards
    // must give 100 again, so the lookup has to depend on the time passed in and not on the calls
    // before it.
    copy.prepareForFrame(TimeUnit(1LL, 30.0));
    EXPECT_FLOAT_EQ(copy.similarity(), 900.0f);
    copy.prepareForFrame(TimeUnit(0LL, 30.0));
    EXPECT_FLOAT_EQ(copy.similarity(), 100.0f);
    // Wrong types: the key colour and smoothness keep their values.
    EXPECT_EQ(copy.keyColor(), Color(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(copy.smoothness(), 70.0f);
}

// Mend: made by name without JSON it answers its row's name, so a layer
// copy keeps it.
TEST_F(ChromaKey, CreatedByNameClonesAndDrawsAfterTheOriginalIsGone) {
    RenderLayer* l = layer(16, 16);
    RenderEffect* made = RenderEffectManager::createEffect("JW_Chroma_Key", l);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->matchName(), "JW_Chroma_Key");
    static_cast<ChromaKeyEffect*>(made)->setEdgeThin(1.0f);
    static_cast<ChromaKeyEffect*>(made)->setEdgeFeather(1);
    RenderLayer* other = layer(16, 16);
    RenderEffect* clone = RenderEffectManager::cloneEffect(made, other);
    ASSERT_NE(clone, nullptr);
    // The original goes before the clone is first drawn, so a clone that still pointed into it
    // would fail here. It was never added to a layer, which is why the test may delete it.
    delete made;
    other->addEffect(clone);
    TestTexture input(16, 16, Rgba8(255, 0, 0, 255));
    const Image out = drawLayer(other, input.glTexture());
    EXPECT_TRUE(out.at(8, 8).near(Rgba8(255, 0, 0, 255), 1)) << out.at(8, 8);
}

// Uniform tiles: the box filter sees one colour, so every tile is the
// formula's value for its colour.
TEST_F(ChromaKey, TilesMatchTheFormula) {
    std::vector<Rgba8> colours = {Rgba8(0, 255, 0, 255), Rgba8(255, 0, 0, 255), Rgba8(51, 204, 51, 255)};
    std::mt19937 random(23);
    std::uniform_int_distribution<int> channel(0, 255);
    // The fixed seed keeps runs repeatable. The exact colours do not matter, because the expected
    // value is computed from whatever was stored. The 23 colours leave the last of the 24 tiles
    // black and unchecked.
    while (colours.size() < 23) {
        colours.emplace_back(channel(random), channel(random), channel(random), 255);
    }
    const int columns = 6;
    const int rows = 4;
    RenderLayer* l = layer(columns * 8, rows * 8);
    addKey(l);
    for (bool flipped : {false, true}) {
        TestTexture input(columns * 8, rows * 8, tiles(colours, columns, rows), flipped);
        const Image out = drawLayer(l, input.glTexture());
        for (size_t i = 0; i < colours.size(); ++i) {
            // Samples the middle of each tile, 4 pixels in, so that filtering at the tile borders
            // cannot bring in a neighbour's colour.
            const int x = static_cast<int>(i % columns) * 8 + 4;
            const int y = static_cast<int>(i / columns) * 8 + 4;
            const Keyed expected = referenceKey(colours[i], 0.163389, 0.103019, 0.15, 0.07, 0.3);
            expectKeyed(out.at(x, y), expected, 2, "tile " + std::to_string(i) + (flipped ? " flipped" : ""));
        }
        // The figures worked by hand.
        EXPECT_EQ(out.at(4, 4).a, 0);
        // The key colour itself has distance 0, so base is -0.15 and both factors are 0: what is
        // left is green's grey, 0.7152, with alpha 0.
        EXPECT_EQ(out.at(4, 4).g, to255(0.7152));
        EXPECT_EQ(out.at(12, 4), Rgba8(255, 0, 0, 255));
        // The distance is about 0.2093, so base is 0.0593. Alpha is (0.0593 / 0.07)^1.5 = 0.7797
        // and the spill factor (0.0593 / 0.3)^1.5 = 0.0879. With grey 0.6291, red becomes 0.6291 *
        // 0.9121 + 0.2 * 0.0879 = 0.5914.
        expectKeyed(out.at(20, 4), {0.5914, 0.6441, 0.5914, 0.7797}, 1, "(0.2, 0.8, 0.2)");
    }
}

// Mend: a template smoothness or spill of 0 reaches the shader as 1
// thousandth: a pixel right at the similarity is transparent grey, not 0/0.
TEST_F(ChromaKey, ZeroSmoothnessAndSpillFromTemplate) {
    RenderLayer* l = layer(16, 8);
    ChromaKeyEffect* key = addKey(l);
    key->loadFromJson(EffectTest::parseJson(templateText("0", "0", "-5")), mConfig.get());
    std::vector<Rgba8> pixels = tiles({Rgba8(0, 255, 0, 255), Rgba8(255, 0, 0, 255)}, 2, 1);
    TestTexture input(16, 8, pixels);
    const Image out = drawLayer(l, input.glTexture());
    EXPECT_EQ(out.at(4, 4), Rgba8(to255(0.7152), to255(0.7152), to255(0.7152), 0));
    EXPECT_EQ(out.at(12, 4), Rgba8(255, 0, 0, 255));
}

TEST_F(ChromaKey, EdgeThinMovesTheOpaqueBoundary) {
    TestTexture input(64, 64, redDisc(64, 20.0));
    RenderLayer* plain = layer(64, 64);
    addKey(plain);
    const int radius = opaqueRadius(drawLayer(plain, input.glTexture()));
    EXPECT_NEAR(radius, 20, 1);

    RenderLayer* thinned = layer(64, 64);
    ChromaKeyEffect* key = addKey(thinned);
    key->setEdgeThin(4.0f);
    const Image out = drawLayer(thinned, input.glTexture());
    EXPECT_NEAR(opaqueRadius(out), radius - 4, 1);
    // Thinning alone needs one intermediate target; the second is for thinning and feathering
    // together.
    EXPECT_NE(key->stages().firstDestination(), nullptr);
    EXPECT_EQ(key->stages().secondDestination(), nullptr);
    // Every frame scales the stored value once.
    const Image again = drawLayer(thinned, input.glTexture(), 1);
    EXPECT_EQ(opaqueRadius(again), opaqueRadius(out));
}

TEST_F(ChromaKey, EdgeThinFollowsTheResolutionRatio) {
    manager(50);
    // At ratio 50 the layer's 64 x 64 content arrives as 32 x 32.
    TestTexture input(32, 32, redDisc(32, 10.0));
    RenderLayer* plain = layer(64, 64);
    addKey(plain);
    const int radius = opaqueRadius(drawLayer(plain, input.glTexture()));

    for (const char* how : {"setter", "template"}) {
        RenderLayer* l = layer(64, 64);
        ChromaKeyEffect* key = addKey(l);
        if (std::string(how) == "setter") {
            key->setEdgeThin(4.0f);
        } else {
            key->loadFromJson(EffectTest::parseJson(templateText("150", "70", "300", "4")), mConfig.get());
        }
        for (long long frame = 0; frame < 3; ++frame) {
            const Image out = drawLayer(l, input.glTexture(), frame);
            ASSERT_EQ(out.width(), 32);
            // Thinning is given in full-size pixels, so 4 becomes 2 at half resolution and a
            // radius of 10 shrinks to about 8. Both ways of setting the value must scale it alike,
            // on every frame.
            EXPECT_NEAR(opaqueRadius(out), radius - 2, 1) << how << " frame " << frame;
        }
    }
}

TEST_F(ChromaKey, SmallEdgeThinDrawsOnePass) {
    RenderLayer* l = layer(16, 16);
    ChromaKeyEffect* key = addKey(l);
    key->setEdgeThin(4.0f);
    TestTexture input(16, 16, Rgba8(255, 0, 0, 255));
    drawLayer(l, input.glTexture());
    // Without this the null check at the end would prove nothing, as the target might never have
    // existed.
    ASSERT_NE(key->stages().firstDestination(), nullptr);

    key->setEdgeThin(0.09f);
    Orvane::Test::ScopedGLRecording rec;
    // Calls the layer's draw directly, with recording begun just before, so that the count covers
    // this draw alone. A thin of 0.09 must cost a single pass and release the target left by the
    // earlier draw.
    l->draw(input.glTexture(), TimeUnit());
    EXPECT_EQ(rec->count("glDrawArrays"), 1u);
    EXPECT_EQ(key->stages().firstDestination(), nullptr);
}

// The feather blurs the alpha only: a monotonic ramp across the disc's
// edge, with the key pass's colours.
TEST_F(ChromaKey, FeatherRampsAlphaAndKeepsTheKeyedColour) {
    TestTexture input(64, 64, redDisc(64, 20.0));
    RenderLayer* plain = layer(64, 64);
    addKey(plain);
    const Image keyed = drawLayer(plain, input.glTexture());

    RenderLayer* l = layer(64, 64);
    ChromaKeyEffect* key = addKey(l);
    key->setEdgeFeather(3);
    const Image out = drawLayer(l, input.glTexture());
    const int y = 32;
    // Starts below any alpha so that a first pixel of 0 passes.
    int previous = -1;
    int ramp = 0;
    for (int x = 0; x <= 32; ++x) {
        const Rgba8 p = out.at(x, y);
        EXPECT_GE(p.a, previous) << x;
        ramp += p.a > 0 && p.a < 255 ? 1 : 0;
        previous = p.a;
        EXPECT_LE(std::abs(p.r - keyed.at(x, y).r), 1) << x;
        EXPECT_LE(std::abs(p.g - keyed.at(x, y).g), 1) << x;
    }
    EXPECT_GE(ramp, 4); // wider than the key's own one-pixel band
    // The centre is 20 pixels inside the edge, beyond the blur's reach of 8, so it must stay fully
    // opaque; the corner pixel is likewise too far outside to gain any alpha.
    EXPECT_EQ(out.at(32, 32).a, 255);
    EXPECT_EQ(out.at(2, 2).a, 0);
    ASSERT_NE(key->stages().blurRender(), nullptr);
    EXPECT_EQ(key->stages().blurRender()->sampleRadius(), 8);

    // Thin and feather together: two intermediate targets.
    key->setEdgeThin(2.0f);
    drawLayer(l, input.glTexture());
    EXPECT_NE(key->stages().secondDestination(), nullptr);
    l->unprepare();
    EXPECT_EQ(key->stages().firstDestination(), nullptr);
}

TEST_F(ChromaKey, FeatherRadii) {
    ChromaKeyEffect::GaussianBlurRender blur;
    EXPECT_EQ(blur.sampleRadius(), 4);
    blur.setBlurScale(2.0f);
    // Setting 2 on a new blur leaves the radius at 4, yet setting 2 after 3 gives 6. The order of
    // these calls is therefore part of the test.
    EXPECT_EQ(blur.sampleRadius(), 4);
    EXPECT_FLOAT_EQ(blur.sigma(), 2.0f);
    blur.setBlurScale(3.0f);
    EXPECT_EQ(blur.sampleRadius(), 8);
    blur.setBlurScale(2.0f);
    EXPECT_EQ(blur.sampleRadius(), 6);
    blur.setBlurScale(0.6f);
    EXPECT_EQ(blur.sampleRadius(), 4);
    EXPECT_FLOAT_EQ(blur.sigma(), 1.0f);
    // Size 10: eleven pairs, seven in the vertex stage.
    blur.setBlurScale(10.0f);
    EXPECT_EQ(blur.sampleRadius(), 22);
    // A radius of 22 makes eleven pairs of samples. Seven pairs and the centre fill 15 coordinates
    // from the vertex stage; the other four pairs are reached in the fragment stage by stepping
    // away from coordinate 0.
    EXPECT_NE(blur.getVertexFunction().find("blurCoordinates[15]"), std::string::npos);
    EXPECT_NE(blur.getFragmentFunction().find("blurCoordinates[0] - step * "), std::string::npos);
}
