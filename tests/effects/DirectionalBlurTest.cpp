/*
 * Checks the directional blur effect, first its numbers and then its pixels. JSON gives pairs of
 * direction and length; prepareForFrame picks the pair for a time, and willExtendLayerSize then
 * grows the size record by the picked length on each side. That order matters, since a blur that
 * has not been prepared has length 0. The drawing tests run small textures through the fixture and
 * measure how far the smear reaches, whether alpha and colour survive it, and how the growth is
 * held to the largest texture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/DirectionalBlurEffect.h"
#include "effects/WarpEffectSupport.h"
#include "effects/WarpEffectFixture.h"
#include "support/media/ScopedTempDir.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// The config is null, so data must be an inline pair and not a file name. Callers pass the pointer
// to addEffect, and some keep using it afterwards to drive the effect by hand.
DirectionalBlurEffect* blurWith(RenderLayer* layer, const std::string& data) {
    auto* blur = new DirectionalBlurEffect(layer);
    blur->loadFromJson(EffectTest::parseJson(R"({"name": "ADBE Motion Blur", "data": )" + data + "}"), nullptr);
    return blur;
}

} // namespace

TEST(DirectionalBlur, GrowsByTheRoundedLength) {
    struct Case {
        float length;
        bool grows;
        Vec2i size;
    };
    // The length's magnitude is rounded to whole pixels and added on every side, whatever the
    // direction: 10 gives 1920 + 20 by 1080 + 20, 0.5 rounds up to 1, and 0.4 rounds to 0 and
    // leaves the record alone.
    const Case cases[] = {{10.0f, true, Vec2i(1940, 1100)},
                          {0.4f, false, Vec2i(1920, 1080)},
                          {0.5f, true, Vec2i(1922, 1082)},
                          {-3.0f, true, Vec2i(1926, 1086)}, // a smear to both sides either way
                          {-0.4f, false, Vec2i(1920, 1080)}};
    for (const Case& c : cases) {
        DirectionalBlurEffect blur(static_cast<RenderLayer*>(nullptr));
        blur.loadFromJson(EffectTest::parseJson("{\"data\": [270, " + std::to_string(c.length) + "]}"), nullptr);
        blur.prepareForFrame(TimeUnit()); // no layer: takes the values only
        LayerSizeExtendData record = EffectTest::recordOf(1920, 1080);
        EXPECT_EQ(blur.willExtendLayerSize(record, 0), c.grows) << c.length;
        EXPECT_EQ(record.mSize, c.size) << c.length;
        // Half the growth in width is the margin on one side: (1940 - 1920) / 2 = 10.
        const float margin = c.grows ? static_cast<float>(c.size.x - 1920) / 2.0f : 0.0f;
        EXPECT_EQ(record.mOffset, Vec2(margin, margin)) << c.length;
        EXPECT_EQ(record.mStepOffset, Vec2(margin, margin)) << c.length;
    }
}

// A length past the longest blur (16384) grows the layer by that much, not
// by a size past int; one past float reads as the longest too. (Without a GL
// context there is no largest texture to hold it to.)
TEST(DirectionalBlur, LongLengthsAreHeldToTheLongestBlur) {
    // Each value probes another limit: 1.1e9 fits an int but its double does not, 2147483648 is
    // one past the largest int, 1e39 is past the largest float, and 16385 is just over the cap.
    // They are kept as text because a float could not carry 1e39 into the JSON.
    for (const char* length : {"1.1e9", "2147483648", "1e30", "1e39", "16385"}) {
        DirectionalBlurEffect blur(static_cast<RenderLayer*>(nullptr));
        blur.loadFromJson(EffectTest::parseJson(std::string("{\"data\": [270, ") + length + "]}"), nullptr);
        blur.prepareForFrame(TimeUnit());
        EXPECT_EQ(blur.length(), 16384.0f) << length;
        LayerSizeExtendData record = EffectTest::recordOf(64, 32);
        EffectTest::LogCapture quiet;
        EXPECT_TRUE(blur.willExtendLayerSize(record, 0)) << length;
        // The cap counts on both sides, so 64 x 32 becomes 32832 x 32800.
        EXPECT_EQ(record.mSize, Vec2i(64 + 2 * 16384, 32 + 2 * 16384)) << length;
        EXPECT_EQ(record.mOffset, Vec2(16384.0f, 16384.0f)) << length;
    }
    for (const char* length : {"-1e30", "-1e39"}) {
        DirectionalBlurEffect blur(static_cast<RenderLayer*>(nullptr));
        blur.loadFromJson(EffectTest::parseJson(std::string("{\"data\": [270, ") + length + "]}"), nullptr);
        blur.prepareForFrame(TimeUnit());
        // The held length keeps its sign; only the growth uses its magnitude.
        EXPECT_EQ(blur.length(), -16384.0f) << length;
        LayerSizeExtendData record = EffectTest::recordOf(64, 32);
        EffectTest::LogCapture quiet;
        EXPECT_TRUE(blur.willExtendLayerSize(record, 0)) << length;
        EXPECT_EQ(record.mSize, Vec2i(64 + 2 * 16384, 32 + 2 * 16384)) << length;
    }
}

TEST(DirectionalBlur, WarnsAboveTheRecommendedSizeOncePerCall) {
    DirectionalBlurEffect blur(static_cast<RenderLayer*>(nullptr));
    blur.loadFromJson(EffectTest::parseJson(R"({"data": [0, 10]})"), nullptr);
    blur.prepareForFrame(TimeUnit());
    EffectTest::LogCapture log;
    // 4090 + 2 * 10 = 4110 passes 4096 although the original size does not, so it is the grown
    // size that triggers the warning.
    LayerSizeExtendData record = EffectTest::recordOf(4090, 100);
    EXPECT_TRUE(blur.willExtendLayerSize(record, 0));
    EXPECT_EQ(record.mSize, Vec2i(4110, 120));
    const std::string text = log.stop();
    EXPECT_EQ(EffectTest::countOf(
                  text, "(ADBE Motion Blur extended size:[4110, 120], Origin Size:[4090, 100]).It is not "
                        "recommended that the material size exceed 4096."),
              1u)
        << text;

    EffectTest::LogCapture quiet;
    // 4000 grows to 4020, still under 4096, so the same blur stays silent.
    LayerSizeExtendData small = EffectTest::recordOf(4000, 100);
    blur.willExtendLayerSize(small, 0);
    EXPECT_EQ(quiet.stop().find("not recommended"), std::string::npos);
}

TEST(DirectionalBlur, PairsFromJsonByFrame) {
    Orvane::Test::ScopedTempDir folder("orvane-dblur");
    std::filesystem::create_directories(folder.file("datas"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/blur.json"),
                                            "[[0, 2], \"skip\", [90, 4], [1], [270, 6, 9], [180, 8]]"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/broken.json"), "[[0, 2"));
    EffectTest::LogCapture quiet;
    Config config("{}", folder.path());

    DirectionalBlurEffect fromFile(static_cast<RenderLayer*>(nullptr));
    fromFile.loadFromJson(EffectTest::parseJson(R"({"data": "blur.json"})"), &config);
    ASSERT_EQ(fromFile.pairs().size(), 3u); // entries without exactly two numbers are skipped
    EXPECT_TRUE(fromFile.hasAnimation());
    // The index counts only the three pairs that were kept, so frame 1 is [90, 4] although a
    // string stands before it in the file. Frames past the end hold the last pair, and so does
    // frame -1.
    const struct {
        long long frame;
        float direction;
        float length;
    } frames[] = {{0, 0, 2}, {1, 90, 4}, {2, 180, 8}, {7, 180, 8}, {-1, 180, 8}};
    for (const auto& f : frames) {
        fromFile.prepareForFrame(TimeUnit(f.frame, 30.0));
        EXPECT_EQ(fromFile.direction(), f.direction) << f.frame;
        EXPECT_EQ(fromFile.length(), f.length) << f.frame;
    }

    // The list covers files that cannot be read or parsed, a single number, a value that is not a
    // number, data of the wrong type, no data at all, and a root that is not an object. Each
    // leaves no pairs, and then the record does not grow.
    for (const char* bad : {R"({"data": "missing.json"})", R"({"data": "broken.json"})", R"({"data": [5]})",
                            R"({"data": [5, "x"]})", R"({"data": 7})", R"({"data": {"a": 1}})", R"({})", "[]"}) {
        DirectionalBlurEffect blur(static_cast<RenderLayer*>(nullptr));
        blur.loadFromJson(EffectTest::parseJson(bad), &config);
        EXPECT_TRUE(blur.pairs().empty()) << bad;
        blur.prepareForFrame(TimeUnit());
        LayerSizeExtendData record = EffectTest::recordOf(64, 32);
        EXPECT_FALSE(blur.willExtendLayerSize(record, 0)) << bad;
    }

    DirectionalBlurEffect copy(fromFile);
    EXPECT_EQ(copy.pairs(), fromFile.pairs());
    // The source last held length 8, but the copy takes only its pairs and has length 0 until it
    // is prepared itself.
    EXPECT_EQ(copy.length(), 0.0f);
    EXPECT_EQ(copy.matchName(), "ADBE Motion Blur");
}

// ---- On llvmpipe ----

class DirectionalBlurDraw : public EffectTest::WarpEffectFixture {
protected:
    // A 1-px opaque white column at x = 32 of a 64 x 32 transparent input.
    static std::vector<Rgba8> column() {
        return EffectTest::makePixels(64, 32, [](int x, int) {
            return x == 32 ? Rgba8(255, 255, 255, 255) : Rgba8(0, 0, 0, 0);
        });
    }
};

// The smear reaches half the length to each side plus one jittered step
// (and the input's linear filtering); over the picture the two sides balance
// and the column's alpha is kept.
TEST_F(DirectionalBlurDraw, HorizontalSmearKeepsItsAlphaAndSymmetry) {
    RenderLayer* l = layer(64, 32);
    l->addEffect(blurWith(l, "[270, 8]"));
    TestTexture input(64, 32, column());
    const Image out = run(l, input.glTexture());
    ASSERT_EQ(out.width(), 80);
    ASSERT_EQ(out.height(), 48);
    // Length 8 adds 8 pixels on each side, 80 x 48 in all, so output x = 40 is the input's column
    // 32.
    const int margin = 8;
    double left = 0.0;
    double right = 0.0;
    double total = 0.0;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const int inputX = x - margin;
            const Rgba8 p = out.at(x, y);
            // Column 32 may spread 4 pixels, half the length, plus one for jitter and filtering:
            // 27 to 37. No row outside the content may be touched, as the smear is purely
            // horizontal.
            if (inputX < 27 || inputX > 37 || y < margin || y >= margin + 32) {
                EXPECT_EQ(p.a, 0) << "x " << inputX << " y " << y;
            }
            total += p.a;
            left += inputX < 32 ? p.a : 0;
            right += inputX > 32 ? p.a : 0;
            // Faint pixels are left out because one rounding step there is a large share of the
            // colour, about 1/16 at alpha 16.
            if (p.a > 16) {
                EXPECT_GE(p.r, 245) << inputX; // the colour is kept where the column reaches
            }
        }
    }
    // The blur spreads alpha but does not create or lose it: the sum stays near 32 opaque pixels,
    // 8160, within 5 percent.
    EXPECT_NEAR(total, 32 * 255.0, 0.05 * 32 * 255.0);
    EXPECT_GT(left, 0.0);
    EXPECT_LE(std::fabs(left - right), 0.1 * std::max(left, right));
}

TEST_F(DirectionalBlurDraw, VerticalSmearKeepsTheColumnThin) {
    RenderLayer* l = layer(64, 32);
    l->addEffect(blurWith(l, "[0, 8]"));
    TestTexture input(64, 32, column());
    const Image out = run(l, input.glTexture());
    ASSERT_EQ(out.width(), 80);
    for (int y = 8; y < 40; ++y) {
        for (int x = 0; x < out.width(); ++x) {
            // 40 is column 32 plus the margin of 8. Direction 0 runs along the column, so its
            // neighbours stay empty over the content's rows 8 to 39.
            if (x != 40) {
                EXPECT_EQ(out.at(x, y).a, 0) << x << "," << y;
            }
        }
    }
    // Row 24 lies deep inside the column, so every sample within 4 pixels of it is opaque white.
    EXPECT_EQ(out.at(40, 24), Rgba8(255, 255, 255, 255));
    // The smear runs past the content's top and bottom by half the length.
    EXPECT_GT(out.at(40, 6).a, 0);
    // Row 2 is 6 pixels above the content, beyond the reach of 4 and one step; row 6 is 2 above
    // and within it.
    EXPECT_EQ(out.at(40, 2).a, 0);
}

// The picture does not depend on how the input is stored, the final size
// equals the drawn record, and short lengths only unpremultiply.
TEST_F(DirectionalBlurDraw, FlipFinalSizeAndShortLength) {
    // Red changes with x and green with y, so a picture turned over on either axis would show in
    // the comparison. The largest values, 234 and 228, still fit a byte.
    const std::vector<Rgba8> pixels =
        EffectTest::makePixels(40, 20, [](int x, int y) { return Rgba8(x * 6, y * 12, 128, 255); });
    Image outputs[2];
    for (bool flipped : {false, true}) {
        RenderLayer* l = layer(40, 20);
        l->addEffect(blurWith(l, "[300, 12]"));
        TestTexture input(40, 20, pixels, flipped);
        outputs[flipped] = run(l, input.glTexture());
        Mat4 transform;
        const LayerSizeExtendData finalSize = l->calculateFinalSize(TimeUnit(), transform);
        // calculateFinalSize must agree with the record the draw left behind, or the layer would
        // be placed with a size other than the one drawn.
        EXPECT_EQ(finalSize.mSize, l->layerSizeExtendData().mSize);
        EXPECT_EQ(finalSize.mOffset, l->layerSizeExtendData().mOffset);
    }
    // 40 + 2 * 12 = 64.
    ASSERT_EQ(outputs[0].width(), 64);
    EXPECT_LE(EffectTest::maxDifference(outputs[0], outputs[1]), 1);

    RenderLayer* l = layer(40, 20);
    l->addEffect(blurWith(l, "[300, 0.4]"));
    TestTexture input(40, 20, pixels);
    const Image out = run(l, input.glTexture());
    ASSERT_EQ(out.width(), 40);
    for (int y = 0; y < 20; y += 3) {
        for (int x = 0; x < 40; x += 3) {
            // Length 0.4 rounds to 0, so there is neither growth nor smear, and output and input
            // share the same coordinates.
            EXPECT_TRUE(out.at(x, y).near(pixels[y * 40 + x], 1)) << x << "," << y;
        }
    }
}

TEST_F(DirectionalBlurDraw, CollapsedOrAdjustmentLayerIsNotEnlarged) {
    // Length 10 would otherwise make the record 84 x 52; either layer type alone is enough to stop
    // it.
    for (long bits : {long(kLayerTypeAdjustment), long(kLayerTypeCollapse)}) {
        RenderLayer* l = layer(64, 32);
        l->setLayerType(bits, true);
        auto* blur = blurWith(l, "[270, 10]");
        l->addEffect(blur);
        LayerSizeExtendData record = EffectTest::recordOf(64, 32);
        blur->prepareForFrame(TimeUnit());
        EXPECT_FALSE(blur->willExtendLayerSize(record, 0)) << bits;
        EXPECT_EQ(record.mSize, Vec2i(64, 32));
    }
}

// The longest blur on a small layer would grow it past the largest texture
// (32798 a side), which draws nothing: held, it grows to the largest
// texture itself, with one line.
TEST_F(DirectionalBlurDraw, TheLongestBlurIsHeldToTheLargestTexture) {
    const int largest = WarpEffectSupport::largestTexture();
    // The limit comes from the GL context that the fixture provides.
    ASSERT_GE(largest, 64);
    RenderLayer* l = layer(30, 30);
    auto* blur = blurWith(l, "[90, 16384]");
    l->addEffect(blur);
    EffectTest::LogCapture log;
    blur->prepareForFrame(TimeUnit());
    LayerSizeExtendData record = EffectTest::recordOf(30, 30);
    EXPECT_TRUE(blur->willExtendLayerSize(record, 0));
    // Integer division rounds the margin down, so 30 + 2 * margin cannot pass the limit. With a
    // limit of 8192 the margin is 4081 and the side is exactly 8192.
    const int margin = (largest - 30) / 2;
    EXPECT_EQ(record.mSize, Vec2i(30 + 2 * margin, 30 + 2 * margin));
    EXPECT_EQ(record.mOffset, Vec2(static_cast<float>(margin), static_cast<float>(margin)));
    // Once for the effect, though its layer's own record grew first.
    const std::string text = log.stop();
    EXPECT_EQ(EffectTest::countOf(text, "(ADBE Motion Blur) length 16384 held to "), 1u) << text;
    EXPECT_EQ(EffectTest::countOf(text, ": the layer grown by it fits the largest texture (" +
                                            std::to_string(largest) + ")"),
              1u)
        << text;
}

// A negative length smears as much as its opposite (both sides alike).
TEST_F(DirectionalBlurDraw, NegativeLengthSmearsAsItsOpposite) {
    Image outputs[2];
    for (int negative = 0; negative < 2; ++negative) {
        RenderLayer* l = layer(64, 32);
        l->addEffect(blurWith(l, negative != 0 ? "[270, -8]" : "[270, 8]"));
        TestTexture input(64, 32, column());
        outputs[negative] = run(l, input.glTexture());
    }
    ASSERT_EQ(outputs[1].width(), 80);
    // The match is exact, without the tolerance of 1 that other comparisons allow.
    EXPECT_EQ(EffectTest::maxDifference(outputs[0], outputs[1]), 0);
    EXPECT_GT(outputs[1].at(36, 24).a, 0); // smeared four pixels left of the column
}

// A picture saved with white in its transparent pixels smears as the same
// picture with black ones: the fringe of a red square is red, at any
// sample position between texels.
TEST_F(DirectionalBlurDraw, TransparentPixelsLendNoColour) {
    // The first blur runs along an axis, the second at a slant, where samples fall between texels
    // and filtering mixes the square with its transparent surroundings.
    for (const char* data : {"[0, 4]", "[30, 7]"}) {
        Image outputs[2];
        for (int white = 0; white < 2; ++white) {
            // Only the colour hidden under zero alpha differs between the two inputs; the visible
            // picture is the same.
            const uint8_t v = white != 0 ? 255 : 0;
            const std::vector<Rgba8> pixels = EffectTest::makePixels(32, 32, [v](int x, int y) {
                return x >= 8 && x < 24 && y >= 8 && y < 24 ? Rgba8(255, 0, 0, 255) : Rgba8(v, v, v, 0);
            });
            RenderLayer* l = layer(32, 32);
            l->addEffect(blurWith(l, data));
            TestTexture input(32, 32, pixels);
            outputs[white] = run(l, input.glTexture());
        }
        int tinted = 0;
        int fringe = 0;
        for (int y = 0; y < outputs[1].height(); ++y) {
            for (int x = 0; x < outputs[1].width(); ++x) {
                const Rgba8 p = outputs[1].at(x, y);
                // Counts visible pixels that are not pure red. White leaking in from transparent
                // texels would raise green and blue.
                tinted += p.a > 0 && (p.r < 254 || p.g > 1 || p.b > 1) ? 1 : 0;
                fringe += p.a > 0 && p.a < 255 ? 1 : 0;
            }
        }
        EXPECT_EQ(tinted, 0) << data;
        // Some partly transparent pixels must exist, or the count of tinted ones would be zero
        // without having tested the fringe.
        EXPECT_GT(fringe, 0) << data;
        EXPECT_LE(EffectTest::maxDifference(outputs[0], outputs[1]), 1) << data;
    }
}
