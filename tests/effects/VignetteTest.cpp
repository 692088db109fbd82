/*
 * Checks a vignette that blends a colour over the input according to the distance from a centre.
 * Expected pixels come from a CPU model made of two helpers, one measuring the distance in texture
 * coordinates and one turning it into a blend amount. Other tests read the parsed records
 * directly, including a file with one record per frame, where prepareForFrame must run before
 * current() is read. The last test shifts the source inside a larger drawing area and expects the
 * centre to move with it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/StylizeEffectFixture.h"
#include "effects/VignetteEffect.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

class VignetteTest : public EffectTest::StylizeEffectFixture {
protected:
    // Returns null if the effect made is of another type. The caller owns the result until it is
    // handed to addEffect.
    VignetteEffect* vignette(RenderLayer* l, const std::string& data, Config* config = nullptr) {
        return dynamic_cast<VignetteEffect*>(made(l, "JW_Vignette", data, config));
    }
    MakeEffect with(const std::string& data) {
        return [this, data](RenderLayer* l) { return vignette(l, data); };
    }
};

// Needs e0 below e1, since equal edges divide by zero; the hard-edge check therefore compares
// distances directly instead of calling this.
double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Distance of pixel (x, y) (top row 0) of a width x height output from a
// centre given as fractions of the area, y down, in texture coordinates.
double textureDistance(int x, int y, int width, int height, double cx, double cy) {
    // Each axis is divided by its own size, so equal distances form an ellipse on a non-square
    // output: on 64 x 32, a distance of 0.25 spans 16 pixels across but 8 down. The 0.5 samples
    // pixel centres.
    return std::hypot((x + 0.5) / width - cx, (y + 0.5) / height - cy);
}

} // namespace

// Black over white from start 0 to end 50 about the middle.
TEST_F(VignetteTest, SmoothFromStartToEnd) {
    // A record lists centre x and y, red, green, blue, alpha, then start and end in percent; the
    // ten-number form adds the centre as fractions.
    const Image out = draw(with("[32, 32, 0, 0, 0, 1, 0, 50]"), 64, 64,
                           std::vector<Rgba8>(64 * 64, Rgba8(255, 255, 255, 255)));
    ASSERT_EQ(out.width(), 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const double expected =
                255.0 * (1.0 - smoothstep(0.0, 0.5, textureDistance(x, y, 64, 64, 0.5, 0.5)));
            ASSERT_NEAR(out.at(x, y).r, expected, 1.0) << x << "," << y;
            ASSERT_EQ(out.at(x, y).g, out.at(x, y).r);
            ASSERT_EQ(out.at(x, y).a, 255);
        }
    }
    // Fixed numbers guard against an error shared with the helpers. Pixel (16, 32) lies about
    // 0.242 from the centre, 0.485 of the way to the end; the smooth curve gives 0.477, and 255 *
    // (1 - 0.477) is 133.4.
    EXPECT_NEAR(out.at(32, 32).r, 254.6, 1.0);
    EXPECT_NEAR(out.at(16, 32).r, 133.4, 1.0);
    EXPECT_NEAR(out.at(24, 40).r, 181.7, 1.0);
    EXPECT_EQ(out.at(0, 32).r, 0);
}

// Ten numbers place the centre as fractions (elliptical on a wide layer);
// start at or above end gives a hard edge at end; with no record the input is
// copied.
TEST_F(VignetteTest, NormalisedCentreHardEdgeAndNoRecord) {
    const std::vector<Rgba8> picture = EffectTest::testPicture(64, 32);
    const Image ten = draw(with("[0, 0, 1, 0.5, 0, 1, 10, 40, 0.25, 0.75]"), 64, 32, picture);
    const Image hard = draw(with("[16, 8, 0, 0, 1, 1, 30, 30]"), 64, 32, picture);
    const Image none = draw(with(R"("none.json")"), 64, 32, picture);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Rgba8& in = picture[static_cast<size_t>(y) * 64 + x];
            const double p = smoothstep(0.1, 0.4, textureDistance(x, y, 64, 32, 0.25, 0.75));
            const Rgba8& t = ten.at(x, y);
            ASSERT_NEAR(t.r, in.r + (255 - in.r) * p, 1.0) << x << "," << y;
            ASSERT_NEAR(t.g, in.g + (128 - in.g) * p, 1.0) << x << "," << y;
            ASSERT_NEAR(t.b, in.b * (1.0 - p), 1.0) << x << "," << y;
            // Alpha is blended towards the record's alpha just like the colour channels.
            ASSERT_NEAR(t.a, in.a + (255 - in.a) * p, 1.0) << x << "," << y;

            const double d = textureDistance(x, y, 64, 32, 0.25, 0.25);
            // Pixels almost exactly on the edge are skipped, because rounding in the shader could
            // put them on either side.
            if (std::fabs(d - 0.3) > 1e-3) {
                ASSERT_EQ(hard.at(x, y), d >= 0.3 ? Rgba8(0, 0, 255, 255) : in) << x << "," << y;
            }
            ASSERT_EQ(none.at(x, y), in);
        }
    }
}

TEST_F(VignetteTest, RecordsFromFilesAndBadInput) {
    RenderLayer* l = layer(64, 32);
    // The second entry keeps the first's normalised centre; the one of too
    // few numbers is left out.
    writeData("vignette.json", R"([[0, 0, 1, 0, 0, 1, 0, 50, 0.5, 0.5], [32, 8, 0, 1, 0, 1, 10, 60], "x",
        [1, 2, 3], [16, 16, 0, 0, 1, 1, 20, 70]])");
    std::unique_ptr<VignetteEffect> file(vignette(l, R"("vignette.json")", templateConfig()));
    ASSERT_EQ(file->records().size(), 3u);
    EXPECT_TRUE(file->hasAnimation());
    const struct {
        long long frame;
        float green;
        float end;
    } frames[] = {{0, 0.0f, 50.0f}, {1, 1.0f, 60.0f}, {2, 0.0f, 70.0f}, {7, 0.0f, 70.0f}, {-1, 0.0f, 70.0f}};
    // Records are picked by frame number, and frame 7, past the end, keeps the last one. Frame -1
    // runs straight after it and expects the same values. The second record's own pixels would
    // give (0.5, 0.25), so the centre check proves that the first record's fractions carry over.
    for (const auto& f : frames) {
        file->prepareForFrame(TimeUnit(f.frame, 30.0));
        EXPECT_EQ(file->current().color.g(), f.green) << f.frame;
        EXPECT_EQ(file->current().end, f.end) << f.frame;
        EXPECT_EQ(file->current().normalizedCenter, Vec2(0.5f, 0.5f)) << f.frame;
    }

    // Eight numbers take the centre from pixels of the source.
    std::unique_ptr<VignetteEffect> pixels(vignette(l, "[16, 24, 0, 0, 0, 1, 0, 50]"));
    EXPECT_FALSE(pixels->hasAnimation());
    pixels->prepareForFrame(TimeUnit(0LL, 30.0));
    EXPECT_EQ(pixels->current().normalizedCenter, Vec2(0.25f, 0.75f));

    writeData("object.json", R"({"data": [0, 0, 0, 0, 0, 1, 0, 50]})");
    // The record inside object.json is complete, but a file must hold an array at its top level.
    // With no records, current() still has to be readable and gives an end of 0.
    for (const char* bad : {"[32, 32, 0, 0, 0, 1, 0]", R"([32, 32, 0, "0", 0, 1, 0, 50])", "{}", "3",
                            R"("object.json")", R"("none.json")"}) {
        std::unique_ptr<VignetteEffect> effect(vignette(l, bad, templateConfig()));
        effect->prepareForFrame(TimeUnit(0LL, 30.0));
        EXPECT_TRUE(effect->records().empty()) << bad;
        EXPECT_EQ(effect->current().end, 0.0f) << bad;
    }
}

TEST_F(VignetteTest, UpsideDownCloneAndNoInput) {
    expectFlipCloneAndEmpty(with("[12, 20, 0.2, 0.4, 0.9, 1, 5, 45]"), 48, 32,
                            EffectTest::testPicture(48, 32), 1);
}

// Inside an area enlarged by earlier effects the centre stays on the source.
TEST_F(VignetteTest, CentreFollowsTheSourceInAnEnlargedArea) {
    RenderLayer* l = layer(64, 64);
    RenderEffect* effect = vignette(l, "[32, 16, 0, 0, 0, 1, 0, 40]");
    l->addEffect(effect);
    LayerSizeExtendData& record = l->layerSizeExtendData();
    // The size record is set by hand to mimic an area already enlarged. The source centre (32, 16)
    // plus the offset (16, 8) lands on (48, 24), or (0.5, 0.3) of the 96 x 80 area. The end of 40
    // percent is measured over the enlarged area too, not over the 64 x 64 source.
    record.mSize = Vec2i(96, 80);
    record.mLastSize = record.mSize;
    record.mOffset = Vec2(16.0f, 8.0f);
    TestTexture input(96, 80, Rgba8(255, 255, 255, 255));
    effect->draw(input.glTexture(), TimeUnit(0LL, 30.0));
    const Image out = readBack(effect->getDestination());
    ASSERT_EQ(out.width(), 96);
    ASSERT_EQ(out.height(), 80);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 96; ++x) {
            const double d = textureDistance(x, y, 96, 80, 48.0 / 96.0, 24.0 / 80.0);
            ASSERT_NEAR(out.at(x, y).r, 255.0 * (1.0 - smoothstep(0.0, 0.4, d)), 1.0) << x << "," << y;
        }
    }
}
