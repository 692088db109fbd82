/*
 * Tests an effect that mirrors a layer across a floor line, fades and tints the reflection and can
 * blur it. The TEST cases work without a layer: they load values from JSON, call
 * willExtendLayerSize() and read back the enlarged area or the values chosen for a frame. The
 * ReflectDraw cases render a 64 x 32 picture through the fixture and compare pixels with mirrored
 * source rows or with a CPU version of the blur. The area and the values belong to the last
 * willExtendLayerSize() call, so they are read after it. With the floor at 32, the layer's bottom
 * edge, the reflection starts right below the picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/Reflect.h"
#include "effects/WarpEffectFixture.h"
#include "effects/WarpEffectSupport.h"
#include "gpu/Driver.h"
#include "support/media/ScopedTempDir.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// Inline values: floor x, y, angle, distance, falloff, skew, r, g, b, a,
// alpha, blur type, blur amount, blur offset, blur falloff, blend style.
std::string values(float floorY, float falloff = 0.5f, float blurAmount = 0.0f, int style = 1,
                   const char* tint = "1, 1, 1, 1", int blurType = 1, float skew = 0.0f) {
    // The inline form needs exactly 16 numbers. The tint is pasted in as text and must supply four
    // of them, otherwise the whole array is refused and the effect keeps its defaults.
    return "[0, " + std::to_string(floorY) + ", 0, 100, " + std::to_string(falloff) + ", " + std::to_string(skew) +
           ", " + tint + ", 100, " + std::to_string(blurType) + ", " + std::to_string(blurAmount) + ", 0, 0.5, " +
           std::to_string(style) + "]";
}

// The caller owns the result: the tests without drawing wrap it in a unique_ptr, the others hand
// it to a layer with addEffect(). The layer may be null as long as nothing is drawn.
Reflect* reflectWith(RenderLayer* layer, const std::string& data, Config* config = nullptr) {
    auto* reflect = new Reflect(layer);
    reflect->loadFromJson(EffectTest::parseJson(R"({"name": "VIDEOCOPILOT VCReflect", "data": )" + data + "}"),
                          config);
    return reflect;
}

} // namespace

// The extent is x, y, width and height in layer coordinates. Blur at 50 adds 32 on each side, so
// 64 x 64 becomes 128 x 128, while 0.01 adds nothing. With the floor at -10 the bottom edge at 32
// mirrors to -52, which makes a height of 32 + 52 = 84. A skew of 45 degrees shifts the far end of
// the 32-pixel reflection by 32, hence a width of 96.
TEST(Reflect, AreaHoldsTheReflectionAndTheBlurMargin) {
    const struct {
        std::string data;
        float maxDistance;
        Rect extent;
    } cases[] = {
        {values(32), 32, Rect(0, 0, 64, 64)},
        {values(32, 0.5f, 50.0f), 32, Rect(-32, -32, 128, 128)},
        {values(32, 0.5f, 0.01f), 32, Rect(0, 0, 64, 64)},
        {values(-10), 0, Rect(0, -52, 64, 84)},                   // floor above the layer
        {values(32, 0.5f, 0.0f, 1, "1, 1, 1, 1", 1, 45.0f), 32, Rect(0, 0, 96, 64)}, // skewed by 45 degrees
    };
    for (const auto& c : cases) {
        std::unique_ptr<Reflect> reflect(reflectWith(nullptr, c.data));
        LayerSizeExtendData record = EffectTest::recordOf(64, 32);
        EXPECT_TRUE(reflect->willExtendLayerSize(record, 0)) << c.data;
        // The part of the layer above the floor sets this distance: all 32 rows for a floor at the
        // bottom edge, none for a floor above the layer.
        EXPECT_FLOAT_EQ(reflect->maximumDistance(), c.maxDistance) << c.data;
        const Rect& e = reflect->extent();
        EXPECT_NEAR(e.x, c.extent.x, 1e-3) << c.data;
        EXPECT_NEAR(e.y, c.extent.y, 1e-3) << c.data;
        EXPECT_NEAR(e.z, c.extent.z, 1e-3) << c.data;
        EXPECT_NEAR(e.w, c.extent.w, 1e-3) << c.data;
        // The offset is the layer's position inside the enlarged area, so it is the extent's
        // origin with the sign turned.
        EXPECT_EQ(record.mOffset, Vec2(-c.extent.x, -c.extent.y)) << c.data;
        EXPECT_EQ(record.mStepOffset, Vec2(-c.extent.x, -c.extent.y)) << c.data;
        EXPECT_EQ(record.mSize, Vec2i(int(c.extent.z), int(c.extent.w))) << c.data;
    }

    // A floor along the left edge turned by 90 degrees mirrors to the left.
    std::unique_ptr<Reflect> side(reflectWith(nullptr, "[0, 0, 90, 100, 0.5, 0, 1, 1, 1, 1, 100, 1, 0, 0, 0.5, 1]"));
    LayerSizeExtendData record = EffectTest::recordOf(64, 32);
    EXPECT_TRUE(side->willExtendLayerSize(record, 0));
    // With the mirror turned sideways the distance runs along the layer's width of 64, which
    // doubles the width and moves the layer 64 to the right.
    EXPECT_FLOAT_EQ(side->maximumDistance(), 64.0f);
    EXPECT_EQ(record.mSize, Vec2i(128, 32));
    EXPECT_EQ(record.mOffset, Vec2(64, 0));
}

TEST(Reflect, ValuesFromJson) {
    Orvane::Test::ScopedTempDir folder("orvane-reflect");
    std::filesystem::create_directories(folder.file("datas"));
    ASSERT_TRUE(Orvane::Test::writeFileText(
        folder.file("datas/reflect.json"),
        R"({"floor_pos": {"index": 2, "value": [[0, 10], 5, [0, 20], [0, 30]]},
            "color": {"index": 0, "value": [[1, 0]]},
            "blend_style": {"index": 0, "value": [3]},
            "angle": 12, "unknown": {"index": 0, "value": [1]}})"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/array.json"), "[1, 2]"));
    // Collects what is logged while malformed data is loaded; the text is not examined in this
    // test.
    EffectTest::LogCapture quiet;
    Config config("{}", folder.path());

    std::unique_ptr<Reflect> animated(reflectWith(nullptr, "\"reflect.json\"", &config));
    EXPECT_TRUE(animated->hasAnimation());
    const struct {
        long long frame;
        float floorY;
    } frames[] = {{0, 10}, {2, 10}, {3, 20}, {4, 30}, {40, 30}, {-5, 10}};
    // The track starts at its index, frame 2, and the malformed entry 5 is dropped, so the later
    // ones move up: floor y is 10, 20, 30 for frames 2, 3, 4. Earlier frames take the first entry
    // and later ones the last.
    for (const auto& f : frames) {
        LayerSizeExtendData record = EffectTest::recordOf(64, 32);
        animated->willExtendLayerSize(record, f.frame);
        EXPECT_EQ(animated->values().floorPosition, Vec2(0, f.floorY)) << f.frame;
    }
    EXPECT_EQ(animated->values().color, Color(1, 0, 1, 1)); // missing components stay 1
    EXPECT_EQ(animated->values().blendStyle, 3);
    EXPECT_EQ(animated->values().angle, 0.0f);          // not an object: ignored
    EXPECT_EQ(animated->values().blurFalloff, 0.5f);    // the file form's default
    // The copy has to carry the animation along, not just the current values.
    EXPECT_TRUE(Reflect(*animated).hasAnimation());

    std::unique_ptr<Reflect> fixed(reflectWith(nullptr, values(32)));
    EXPECT_FALSE(fixed->hasAnimation());
    EXPECT_EQ(fixed->values().floorPosition, Vec2(0, 32));
    Reflect defaults(static_cast<RenderLayer*>(nullptr));
    EXPECT_EQ(defaults.values().blurFalloff, 0.0f); // the inline form's default
    EXPECT_EQ(defaults.matchName(), "VIDEOCOPILOT VCReflect");

    // In turn: 15 numbers instead of 16, a string among the numbers, a file that does not exist, a
    // file holding an array, and a bare number. The first two name a floor y of 32, so a partial
    // read would show up as a floor that is not at 0.
    for (const char* bad : {"[0, 32, 0, 100, 0.5, 0, 1, 1, 1, 1, 100, 1, 0, 0, 0.5]",
                            "[0, \"32\", 0, 100, 0.5, 0, 1, 1, 1, 1, 100, 1, 0, 0, 0.5, 1]", "\"missing.json\"",
                            "\"array.json\"", "7"}) {
        std::unique_ptr<Reflect> reflect(reflectWith(nullptr, bad, &config));
        EXPECT_FALSE(reflect->hasAnimation()) << bad;
        EXPECT_EQ(reflect->values().floorPosition, Vec2(0, 0)) << bad;
        EXPECT_EQ(reflect->values().distance, 100.0f) << bad;
    }
}

// ---- On llvmpipe ----

class ReflectDraw : public EffectTest::WarpEffectFixture {
protected:
    // Red steps by 4 per column and green by 8 per row, both more than the tolerance of 2 used on
    // the reflection, so a sample from the wrong row or column is noticed.
    static std::vector<Rgba8> picture() {
        return EffectTest::makePixels(64, 32, [](int x, int y) { return Rgba8(x * 4, y * 8, 200 - x, 255); });
    }
    // Each call builds a new layer, which the fixture keeps. A test that needs the layer's size
    // record after the draw gets the layer through out.
    Image reflected(const std::string& data, bool flipped = false, RenderLayer** out = nullptr) {
        RenderLayer* l = layer(64, 32);
        l->addEffect(reflectWith(l, data));
        TestTexture input(64, 32, picture(), flipped);
        if (out != nullptr) {
            *out = l;
        }
        return run(l, input.glTexture());
    }
};

TEST_F(ReflectDraw, MirrorFadesLinearlyBelowTheFloor) {
    RenderLayer* l = nullptr;
    const Image out = reflected(values(32), false, &l);
    ASSERT_EQ(out.width(), 64);
    ASSERT_EQ(out.height(), 64);
    EXPECT_LE(EffectTest::maxDifference(out, reflected(values(32), true)), 1);
    Mat4 transform;
    // The size worked out on request must agree with the one the draw recorded.
    EXPECT_EQ(l->calculateFinalSize(TimeUnit(), transform).mSize, l->layerSizeExtendData().mSize);

    const std::vector<Rgba8> in = picture();
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; x += 7) {
            EXPECT_TRUE(out.at(x, y).near(in[y * 64 + x], 1)) << x << "," << y;
        }
    }
    // Row d below the floor shows source row 31 - d. Alpha is taken at the pixel centre and falls
    // evenly over the 32 rows: about 251 at d = 0 and 4 at d = 31.
    for (int d = 0; d < 32; ++d) {
        const double alpha = 255.0 * (1.0 - (d + 0.5) / 32.0);
        for (int x = 0; x < 64; x += 9) {
            const Rgba8 p = out.at(x, 32 + d);
            const Rgba8& source = in[(31 - d) * 64 + x];
            EXPECT_NEAR(p.a, alpha, 2.0) << x << "," << d;
            // At very low alpha the stored colour is too coarse to compare, so only alpha is
            // checked there.
            if (p.a > 8) {
                EXPECT_LE(std::abs(p.r - source.r), 2) << x << "," << d;
                EXPECT_LE(std::abs(p.g - source.g), 2) << x << "," << d;
            }
        }
    }
}

TEST_F(ReflectDraw, TintAndBlendStyles) {
    const Image red = reflected(values(32, 0.5f, 0.0f, 1, "1, 0, 0, 1"));
    // Row 36 is the fifth below the floor and mirrors source row 31 - 4 = 27. The red tint keeps
    // that pixel's red and removes green and blue.
    const Rgba8 p = red.at(40, 36);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, 0);
    EXPECT_NEAR(p.r, picture()[27 * 64 + 40].r, 2);

    // Style 3 draws the reflection without the layer: nothing above the floor, and the same pixels
    // as style 1 below it.
    const Image only = reflected(values(32, 0.5f, 0.0f, 3));
    const Image clipped = reflected(values(32));
    for (int x = 0; x < 64; x += 5) {
        EXPECT_EQ(only.at(x, 10).a, 0) << x;
        EXPECT_EQ(only.at(x, 40), clipped.at(x, 40)) << x;
    }

    // A floor through the middle of a layer whose lower half is half
    // transparent: style 1 shows the reflection there, style 2 blends the
    // layer over it.
    const std::vector<Rgba8> halves = EffectTest::makePixels(
        64, 32, [](int, int y) { return y < 16 ? Rgba8(0, 255, 0, 255) : Rgba8(255, 0, 0, 128); });
    Image styled[2];
    for (int style : {1, 2}) {
        RenderLayer* l = layer(64, 32);
        l->addEffect(reflectWith(l, values(16, 0.5f, 0.0f, style)));
        TestTexture input(64, 32, halves);
        styled[style - 1] = run(l, input.glTexture());
    }
    const Rgba8 below = styled[0].at(20, 20);
    EXPECT_EQ(below.g, 255);
    const double a = 128 / 255.0;
    // The layer's red has alpha 128, about 0.5, so style 2 gives about 128 red and lets 127 of the
    // reflection's green through. Above the floor both styles leave the layer as it was.
    const Rgba8 over = styled[1].at(20, 20);
    EXPECT_NEAR(over.r, 255 * a, 2);
    EXPECT_NEAR(over.g, below.g * (1 - a), 2);
    EXPECT_NEAR(over.a, 128 + below.a * (1 - a), 2);
    EXPECT_EQ(styled[0].at(20, 5), Rgba8(0, 255, 0, 255));
    EXPECT_EQ(styled[1].at(20, 5), Rgba8(0, 255, 0, 255));
}

TEST_F(ReflectDraw, FloorAboveTheLayerLeavesNothingInStyleOne) {
    const Image out = reflected(values(-10));
    // This is the extent's height from the area test. The whole layer lies below the floor, where
    // style 1 does not show it, and no part above the floor is left to mirror.
    ASSERT_EQ(out.height(), 84);
    for (int y = 0; y < out.height(); y += 3) {
        for (int x = 0; x < out.width(); x += 5) {
            EXPECT_EQ(out.at(x, y).a, 0) << x << "," << y;
        }
    }
}

// Mend: falloffs of 0 and 1 no longer divide by zero; the fade keeps its
// shape up to the limits.
TEST_F(ReflectDraw, FalloffLimitsStayFinite) {
    const Image hard = reflected(values(32, 1.0f));
    const Image soft = reflected(values(32, 0.0f));
    // A falloff of 0.5 would give about 171 at d = 10, so these bounds tell both limits from the
    // linear fade.
    for (int d : {1, 10, 25}) {
        EXPECT_GE(hard.at(30, 32 + d).a, 250) << d; // full up to the reach
        EXPECT_LE(soft.at(30, 32 + d).a, 2) << d;   // faded at once
    }
    EXPECT_EQ(hard.at(30, 5), soft.at(30, 5));
}

TEST_F(ReflectDraw, BlurSmearsAwayFromTheFloorAndKeepsTransparentEmpty) {
    for (int type : {1, 2}) {
        RenderLayer* l = nullptr;
        const Image out = reflected(values(32, 0.5f, 50.0f, 1, "1, 1, 1, 1", type), false, &l);
        // The area grows by 32 on each side. Layer pixel (20, 10) is therefore found at (52, 42),
        // and the floor at row 64.
        ASSERT_EQ(out.width(), 128) << type;
        ASSERT_EQ(out.height(), 128) << type;
        EXPECT_EQ(l->layerSizeExtendData().mOffset, Vec2(32, 32));
        // The layer itself is unchanged above the floor.
        EXPECT_TRUE(out.at(32 + 20, 32 + 10).near(picture()[10 * 64 + 20], 1)) << type;
        // Where every sample is transparent the result is transparent black
        // (the one-sided pass never reaches beside the reflection).
        if (type == 1) {
            EXPECT_EQ(out.at(5, 80), Rgba8(0, 0, 0, 0));
        }
        EXPECT_EQ(out.at(5, 10).a, 0) << type;
        // The reflection is still there, a little softer further down.
        EXPECT_GT(out.at(32 + 30, 32 + 36).a, 0) << type;
    }
}

// The one-pass blur against its loop on the CPU, over the unblurred
// reflection (drawn alone) read back: every pixel below the floor averages
// the reflection's samples along the normal, alpha-weighted, spaced by the
// smear's length over at most 40 samples.
TEST_F(ReflectDraw, OnePassBlurMatchesItsSamples) {
    // Style 3 without blur yields the blur's input by itself: 64 x 64, with the reflection in rows
    // 32 to 63.
    const Image plain = reflected(values(32, 0.5f, 0.0f, 3));
    ASSERT_EQ(plain.height(), 64);
    const Image out = reflected(values(32, 0.5f, 50.0f, 1));
    ASSERT_EQ(out.width(), 128);
    // The reflection alone sits at (32, 32) in the blurred output; beyond it
    // everything reads as transparent.
    const auto sample = [&plain](int x, double y) {
        const double at = y - 0.5;
        const int y0 = static_cast<int>(std::floor(at));
        const double f = at - y0;
        double c[4] = {0, 0, 0, 0};
        for (int k = 0; k < 2; ++k) {
            const int row = std::min(std::max(y0 + k, 0), 127) - 32;
            const int column = x - 32;
            const double w = k == 0 ? 1.0 - f : f;
            if (row >= 32 && row < 64 && column >= 0 && column < 64) {
                const Rgba8 p = plain.at(column, row);
                c[0] += w * p.r * p.a;
                c[1] += w * p.g * p.a;
                c[2] += w * p.b * p.a;
                c[3] += w * p.a;
            }
        }
        return std::vector<double>(c, c + 4);
    };
    int checked = 0;
    int off = 0;
    for (int y = 64; y < 128; ++y) {
        const double d = y + 0.5 - 64.0;
        // The smear grows with the distance from the floor, here floor(3.75 * d). Row 64 has d =
        // 0.5 and takes one sample, row 74 has d = 10.5 and takes 39, and from row 75 on the count
        // stays at 40 while the spacing widens.
        const double length = std::floor(1.5 * 2.5 * (d / 32.0) * 32.0);
        const int n = static_cast<int>(std::min(length, 40.0));
        if (n <= 0) {
            continue;
        }
        for (int x = 0; x < 128; x += 3) {
            double sum[4] = {0, 0, 0, 0};
            for (int i = 0; i < n; ++i) {
                // Samples start at the pixel and step away from the floor. From row 96 on all of
                // them lie past the reflection's end, so the expected pixel is transparent black.
                const std::vector<double> c = sample(x, y + 0.5 + i * length / n);
                for (int k = 0; k < 4; ++k) {
                    sum[k] += c[k];
                }
            }
            // Colour is divided by the summed alpha but alpha by the number of samples, so samples
            // that fall on empty space lower the opacity without darkening the colour.
            const Rgba8 want = sum[3] > 0.0 ? Rgba8(static_cast<int>(std::lround(sum[0] / sum[3])),
                                                    static_cast<int>(std::lround(sum[1] / sum[3])),
                                                    static_cast<int>(std::lround(sum[2] / sum[3])),
                                                    static_cast<int>(std::lround(sum[3] / n)))
                                            : Rgba8(0, 0, 0, 0);
            const Rgba8 got = out.at(x, y);
            ++checked;
            // Colour under a faint alpha is dominated by rounding; up to 16 only the alpha counts.
            const bool colourShows = want.a > 16;
            const int worst = colourShows ? got.maxDifference(want) : std::abs(got.a - want.a);
            off += worst > 3 ? 1 : 0;
        }
    }
    // 64 rows by 43 columns make 2752 pixels, so this fails if the loops skip much of the area. Up
    // to 27 of them may be off by more than 3.
    EXPECT_GT(checked, 2000);
    EXPECT_LE(off, checked / 100) << off << " of " << checked;
}

// A reflection skewed nearly flat (89.9 degrees, the end of the range)
// needs an area no texture can hold: the area is held to the largest
// texture, once logged, and the layer and the reflection near it are drawn.
TEST_F(ReflectDraw, AreaBeyondTheLargestTextureIsHeldToIt) {
    const int largest = WarpEffectSupport::largestTexture();
    ASSERT_GT(largest, 64);
    RenderLayer* l = layer(64, 32);
    // The reflection's far end moves sideways by 32 * tan(89.9 degrees), about 18,335 pixels. The
    // expected size relies on the driver's largest texture being narrower than that shift plus the
    // layer's 64.
    auto* reflect = reflectWith(l, values(32, 0.5f, 0.0f, 1, "1, 1, 1, 1", 1, 90.0f));
    l->addEffect(reflect);
    TestTexture input(64, 32, picture());
    EffectTest::LogCapture log;
    Image out;
    // Several frames are drawn because the message must appear once in all, not once per frame.
    for (long long frame = 0; frame < 3; ++frame) {
        out = run(l, input.glTexture(), frame);
    }
    const std::string text = log.stop();
    const LayerSizeExtendData& record = l->layerSizeExtendData();
    EXPECT_EQ(record.mSize, Vec2i(largest, 64));
    EXPECT_EQ(out.width(), largest);
    EXPECT_EQ(EffectTest::countOf(text, "(VIDEOCOPILOT VCReflect) area "), 1u) << text;
    EXPECT_EQ(EffectTest::countOf(text, " held to " + std::to_string(largest) + " x 64, the largest texture (" +
                                            std::to_string(largest) + "); the reflection beyond is cut off"),
              1u)
        << text;
    // Holding the area beforehand must also keep this other size message out of the log.
    EXPECT_EQ(text.find("exceeds the largest texture"), std::string::npos) << text;
    // The layer where the held area puts it.
    const std::vector<Rgba8> in = picture();
    // The held area need not begin at the layer's left edge, so the layer's position is taken from
    // the record.
    const int left = static_cast<int>(record.mOffset.x);
    const int top = static_cast<int>(record.mOffset.y);
    for (int y = 0; y < 32; y += 5) {
        for (int x = 0; x < 64; x += 9) {
            EXPECT_TRUE(out.at(left + x, top + y).near(in[y * 64 + x], 1)) << x << "," << y;
        }
    }
}
