/*
 * Checks the radial blur's parameters, its drawing and when it links programs. Effects are built
 * from parameter JSON, run on a fixture layer and compared with cpuRadial, which repeats the
 * shader's sums for one output pixel at a time. Type, amount and centre have to be passed alike to
 * the effect and to the CPU side, with the centre already converted to output pixels. Further
 * tests cover animated types, a centre moved by an earlier effect, the resolution ratio and
 * copies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/CCRadialBlur.h"
#include "effects/DirectionalBlurEffect.h"
#include "effects/GeneratedEffectTestUtil.h"
#include "effects/WarpEffectFixture.h"
#include "support/gl/RecordingGLSuite.h"

using namespace Orvane::Core;
using EffectTest::CpuPicture;
using EffectTest::Rgbaf;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// Parameter 1 is the type, 2 the amount, 3 the quality and 4 the centre. The type is JSON text, so
// it may be one number or an array with a value per frame, and its value count is taken from that
// text.
std::string radialJson(const std::string& type, float amount, float quality, float cx, float cy) {
    return EffectTest::paramsEffect(
        "CC Radial Blur", {EffectTest::param(1, 5, type, EffectTest::valueCount(type)), EffectTest::param(2, 5, std::to_string(amount)),
                           EffectTest::param(3, 5, std::to_string(quality)),
                           EffectTest::param(4, 3, "[" + std::to_string(cx) + ", " + std::to_string(cy) + "]")});
}

CCRadialBlur* radialWith(RenderLayer* layer, const std::string& json) {
    auto* blur = new CCRadialBlur(layer);
    blur->loadFromJson(EffectTest::parseJson(json), nullptr);
    return blur;
}

// The shader's sums on the CPU; centre in output pixels, y down.
Rgbaf cpuRadial(const CpuPicture& in, int type, double amount, double quality, double cx, double cy, int x,
                int y) {
    const double w = in.width();
    const double h = in.height();
    auto read = [&](double qx, double qy) {
        const double u = qx / w;
        const double v = 1.0 - qy / h;
        // The test is made in texture coordinates with v pointing up, so the half-open range turns
        // over: a read at qy = 0 is outside, one at qy = h is inside.
        if (u < 0 || u >= 1 || v < 0 || v >= 1) {
            return Rgbaf();
        }
        return in.bilinear(qx, qy);
    };
    const double px = x + 0.5;
    const double py = y + 0.5;
    const Rgbaf f = read(px, py);
    // The sign matters to types 5 and 7, which turn one way. Types 1 to 3 use the absolute value,
    // and type 6 turns both ways.
    const double blur = -amount;
    // The distance between reads in pixels: quality 100 gives 1, quality 50 gives 1 / 0.354 =
    // 2.83.
    double step = 1.0 / std::pow(quality / 100.0, 1.5);
    double weight = 1.0, samples = 1.0, samplesA = 1.0;
    Rgbaf colour = f;
    double alpha = f.a;
    auto add = [&](const Rgbaf& s) {
        // Colour is weighted by the alpha of each read and divided by the same sum, so transparent
        // reads do not darken the result.
        colour.r += s.r * s.a * weight;
        colour.g += s.g * s.a * weight;
        colour.b += s.b * s.a * weight;
        alpha += s.a;
        samples += s.a * weight;
        samplesA += weight;
    };
    const double dx = px - cx;
    const double dy = py - cy;
    if (type >= 1 && type <= 3) {
        // The share of the distance to the centre that is smeared. Amount 40 gives 0.2, so a pixel
        // 30 away from the centre is smeared over 6. Type 3 reads in both directions and gets half
        // the share for each.
        const double strength = std::fabs(blur) / (type == 3 ? 400.0 : 200.0);
        const double len = std::hypot(dx, dy) * strength;
        // Below a length of 1 the loop does not start, because i begins at 1. So neither a step of
        // 0 nor a division by a length of 0 can occur, and the pixel keeps its own colour.
        step = std::min(step, len);
        for (double i = 1.0; i <= 250.0 && i <= len; i += step) {
            const double percent = i / len;
            if (type == 2) {
                // Type 2 fades out along the path, down to weight 0 at its far end.
                weight = 1.0 - percent;
            }
            add(read(px - percent * dx * strength, py - percent * dy * strength));
            if (type == 3) {
                add(read(px + percent * dx * strength, py + percent * dy * strength));
            }
        }
    } else if (type >= 5 && type <= 7) {
        const double radial = blur * 0.017453292519943;
        // The length of the arc in pixels, radius times angle. Amount 15 is 0.262 radians, which
        // at radius 20 gives 5.2 pixels and five steps at quality 100.
        const double curve = std::fabs(std::hypot(dx, dy) * radial);
        step = std::min(step, curve);
        for (double i = 1.0; (type == 6 ? i <= 2000.0 : i < 2000.0) && i <= curve; i += step) {
            const double percent = i / curve;
            if (type == 7) {
                weight = 1.0 - percent;
            }
            // Type 6 reads the same angle on both sides; types 5 and 7 leave after the first sign.
            for (double sign : {1.0, -1.0}) {
                const double a = sign * radial * percent;
                add(read(dx * std::cos(a) - dy * std::sin(a) + cx, dx * std::sin(a) + dy * std::cos(a) + cy));
                if (type != 6) {
                    break;
                }
            }
        }
    } else {
        // Every other type, such as 4, shows the picture as it is.
        return f;
    }
    // The weighted types count alpha unweighted over weighted samples; the
    // output clamps what runs above 1.
    return {colour.r / samples, colour.g / samples, colour.b / samples, std::min(1.0, alpha / samplesA)};
}

void expectCpuRadial(const Image& out, const CpuPicture& in, int type, double amount, double cx, double cy,
                     const std::string& what) {
    // A failed ASSERT leaves just this helper, not the test that called it.
    ASSERT_EQ(out.width(), in.width()) << what;
    int worst = 0;
    for (int y = 0; y < in.height(); ++y) {
        for (int x = 0; x < in.width(); ++x) {
            // The quality is fixed at 100 here, so the effect under test has to be loaded with 100
            // too.
            const Rgbaf e = cpuRadial(in, type, amount, 100.0, cx, cy, x, y);
            const Rgba8 p = out.at(x, y);
            const double d[4] = {p.r - e.r * 255, p.g - e.g * 255, p.b - e.b * 255, p.a - e.a * 255};
            for (double v : d) {
                // Rounding up makes the limit strict, and the small subtraction keeps a difference
                // of exactly 3 from turning into 4 through floating-point error.
                worst = std::max(worst, static_cast<int>(std::ceil(std::fabs(v) - 1e-6)));
            }
        }
    }
    EXPECT_LE(worst, 3) << what;
}

} // namespace

TEST(CCRadialBlur, ParametersByFrameAndCopies) {
    CCRadialBlur blur(static_cast<RenderLayer*>(nullptr));
    EXPECT_EQ(blur.type(), 6);
    EXPECT_EQ(blur.quality(), 10.0f);
    // The type is cut to a whole number, so 2.7 is type 2 at frame 0, and frame 1 takes the 5.
    blur.loadFromJson(EffectTest::parseJson(radialJson("[2.7, 5]", 30, 50, 12, 7)), nullptr);
    blur.prepareForFrame(TimeUnit(0LL, 30.0));
    EXPECT_EQ(blur.type(), 2);
    EXPECT_EQ(blur.amount(), 30.0f);
    EXPECT_EQ(blur.quality(), 50.0f);
    EXPECT_EQ(blur.center(), Vec2(12, 7));
    blur.prepareForFrame(TimeUnit(1LL, 30.0));
    EXPECT_EQ(blur.type(), 5);
    EXPECT_EQ(blur.matchName(), "CC Radial Blur");
    EXPECT_TRUE(blur.hasAnimation());

    CCRadialBlur copy(blur);
    // The copy has the type of the frame last prepared, but its centre stays at the origin until
    // it is prepared itself.
    EXPECT_EQ(copy.type(), 5);
    EXPECT_EQ(copy.center(), Vec2());
    copy.prepareForFrame(TimeUnit(0LL, 30.0));
    EXPECT_EQ(copy.center(), Vec2(12, 7));

    for (const char* bad : {R"({"data": 5})", R"({"data": [1, "x"]})", R"({})", "[]"}) {
        CCRadialBlur other(static_cast<RenderLayer*>(nullptr));
        other.loadFromJson(EffectTest::parseJson(bad), nullptr);
        other.prepareForFrame(TimeUnit());
        EXPECT_EQ(other.type(), 6) << bad;
        EXPECT_EQ(other.amount(), 0.0f) << bad;
    }
}

class CCRadialBlurDraw : public EffectTest::WarpEffectFixture {};

TEST_F(CCRadialBlurDraw, TypesMatchTheCpuPort) {
    const int w = 32;
    const int h = 24;
    const std::vector<Rgba8> pixels = EffectTest::ramp(w, h);
    const CpuPicture picture(w, h, pixels);
    TestTexture input(w, h, pixels);
    const struct {
        int type;
        float amount;
    } cases[] = {{1, 40}, {2, 60}, {3, 80}, {5, 25}, {6, 15}, {7, -30}, {4, 50}, {1, 0}, {6, 0}};
    for (const auto& c : cases) {
        RenderLayer* l = layer(w, h);
        l->addEffect(radialWith(l, radialJson(std::to_string(c.type), c.amount, 100, 11, 9)));
        const Image out = run(l, input.glTexture());
        expectCpuRadial(out, picture, c.type, c.amount, 11, 9, "type " + std::to_string(c.type));
        // Type 4 reads nothing extra, and amount 0 makes every path 0 long, so these cases must be
        // exact and not merely close.
        if (c.type == 4 || c.amount == 0.0f) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    ASSERT_EQ(out.at(x, y), pixels[y * w + x]) << c.type << " " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(CCRadialBlurDraw, TypeChangeRelinksInItsFrame) {
    // Ten entries of type 6 and then a 1 at index 10. Frame 11 lies past the end and keeps type 1,
    // so it must not link again.
    std::string types = "[6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 1]";
    RenderLayer* l = layer(16, 16);
    l->addEffect(radialWith(l, radialJson(types, 10, 50, 8, 8)));
    TestTexture input(16, 16, EffectTest::ramp(16, 16));
    for (long long frame = 0; frame < 12; ++frame) {
        Orvane::Test::ScopedGLRecording rec;
        run(l, input.glTexture(), frame);
        EXPECT_EQ(rec->count("glLinkProgram"), frame == 0 || frame == 10 ? 1u : 0u) << frame;
    }
}

// The centre is measured from the content's corner, which an enlarging
// effect before this one has moved.
TEST_F(CCRadialBlurDraw, CentreFollowsTheRecordOffset) {
    const std::vector<Rgba8> pixels = EffectTest::ramp(24, 24);
    TestTexture input(24, 24, pixels);
    auto blurred = [&](RenderLayer* l) {
        auto* d = new DirectionalBlurEffect(l);
        d->loadFromJson(EffectTest::parseJson(R"({"data": [0, 20]})"), nullptr);
        l->addEffect(d);
        return l;
    };
    // The first layer runs the directional blur alone. Its output, grown from 24 to 64 pixels by
    // 20 on each side, is the picture that the radial blur of the second layer receives.
    RenderLayer* first = blurred(layer(24, 24));
    const Image grown = run(first, input.glTexture());
    ASSERT_EQ(grown.width(), 64);

    RenderLayer* both = blurred(layer(24, 24));
    both->addEffect(radialWith(both, radialJson("6", 20, 100, 0, 0)));
    const Image out = run(both, input.glTexture());
    std::vector<Rgba8> rows;
    for (int y = 0; y < grown.height(); ++y) {
        for (int x = 0; x < grown.width(); ++x) {
            rows.push_back(grown.at(x, y));
        }
    }
    const CpuPicture picture(grown.width(), grown.height(), rows);
    // The centre (0, 0) of the content lies at (20, 20) in the grown picture.
    expectCpuRadial(out, picture, 6, 20, 20, 20, "offset");
}

// Flip invariance, half-size centres at ratio 50, an empty input and a clone
// outliving its original.
TEST_F(CCRadialBlurDraw, FlipRatioEmptyInputAndClone) {
    manager(50);
    const std::vector<Rgba8> pixels = EffectTest::ramp(24, 20);
    const CpuPicture picture(24, 20, pixels);
    Image outputs[2];
    for (bool flipped : {false, true}) {
        RenderLayer* l = layer(48, 40);
        auto* original = radialWith(l, radialJson("1", 50, 100, 30, 10));
        l->addEffect(new CCRadialBlur(*original));
        delete original;
        TestTexture input(24, 20, pixels, flipped);
        outputs[flipped] = run(l, input.glTexture());
    }
    EXPECT_LE(EffectTest::maxDifference(outputs[0], outputs[1]), 1);
    // The ratio halves the centre from (30, 10) to (15, 5). The amount stays 50, since it is a
    // share of the distance and not a length.
    expectCpuRadial(outputs[0], picture, 1, 50, 15, 5, "ratio 50");

    RenderLayer* l = layer(48, 40);
    l->addEffect(radialWith(l, radialJson("1", 50, 100, 30, 10)));
    const Image none = run(l, GLTexture());
    for (const Rgba8& p : none.glRows()) {
        ASSERT_EQ(p, Rgba8(0, 0, 0, 0));
    }
}
