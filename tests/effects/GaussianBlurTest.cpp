#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffectManager.h"
#include "effects/EffectTestUtil.h"
#include "effects/GaussianBlurEffect.h"
#include "gpu/GLRenderDestination.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"
#include "support/media/ScopedTempDir.h"
#include "template/Config.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// The normalised Gaussian kernel w[0..radius], computed here from its
// definition (double precision) as the reference.
std::vector<double> referenceKernel(int radius, double sigma) {
    const double pi = 3.14159265358979323846;
    std::vector<double> w(static_cast<size_t>(radius) + 1);
    double sum = 0.0;
    for (int i = 0; i <= radius; ++i) {
        w[i] = std::exp(-double(i) * i / (2.0 * sigma * sigma)) / std::sqrt(2.0 * pi * sigma * sigma);
        sum += i == 0 ? w[i] : 2.0 * w[i];
    }
    for (double& v : w) {
        v /= sum;
    }
    return w;
}

// Spread (variance in texels squared) of the 1-D kernel the blur uses.
double kernelVariance(float amount) {
    const float sigma = GaussianBlurEffect::sigmaForAmount(amount);
    const int radius = GaussianBlurEffect::sampleRadiusForSigma(sigma);
    if (radius == 0) {
        return 0.0;
    }
    const std::vector<double> w = referenceKernel(radius, sigma);
    double variance = 0.0;
    for (int i = 1; i <= radius; ++i) {
        variance += 2.0 * w[i] * i * i;
    }
    return variance;
}

// One pass of the blur on the CPU: the 1-D reference kernel along a row
// or column (clamped at the edges). The vertical pass reads the
// straight-alpha texels premultiplied and keeps its sum so, rounded to 8
// bits like the intermediate target; the horizontal one reads that sum and
// gives rgb divided by the blurred alpha (or the colour).
std::vector<Rgba8> referencePass(const std::vector<Rgba8>& in, int width, int height, int radius,
                                 double sigma, bool vertical, const Color& color) {
    const std::vector<double> w = referenceKernel(radius, sigma);
    std::vector<Rgba8> out(in.size());
    auto level = [](double v) {
        return static_cast<uint8_t>(std::lround(std::min(std::max(v, 0.0), 1.0) * 255.0));
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double sum[4] = {0.0, 0.0, 0.0, 0.0};
            for (int j = -radius; j <= radius; ++j) {
                const int sx = vertical ? x : std::min(std::max(x + j, 0), width - 1);
                const int sy = vertical ? std::min(std::max(y + j, 0), height - 1) : y;
                const Rgba8 p = in[sy * width + sx];
                const double k = w[std::abs(j)] / 255.0;
                // The vertical pass reads the input premultiplied in 8 bits.
                auto level8 = [&](uint8_t c) { return vertical ? std::round(c * p.a / 255.0) : double(c); };
                sum[0] += k * level8(p.r);
                sum[1] += k * level8(p.g);
                sum[2] += k * level8(p.b);
                sum[3] += k * p.a;
            }
            Rgba8& o = out[y * width + x];
            if (vertical) {
                o = Rgba8(level(sum[0]), level(sum[1]), level(sum[2]), level(sum[3]));
            } else if (!color.isNil()) {
                o = Rgba8(level(color.r()), level(color.g()), level(color.b()), level(sum[3]));
            } else if (sum[3] > 0.0) {
                o = Rgba8(level(sum[0] / sum[3]), level(sum[1] / sum[3]), level(sum[2] / sum[3]),
                          level(sum[3]));
            } else {
                o = Rgba8(0, 0, 0, 0);
            }
        }
    }
    return out;
}

} // namespace

TEST(GaussianBlur, SigmaToRadius) {
    struct Case {
        float sigma;
        int radius;
    };
    const Case cases[] = {{0, 0},   {0.9f, 0}, {1, 4},   {2, 6},   {3, 8},    {5, 12},   {10, 22},
                          {20, 36}, {50, 60},  {62, 62}, {63, 62}, {100, 62}, {103, 62}, {500, 62}};
    for (const Case& c : cases) {
        EXPECT_EQ(GaussianBlurEffect::sampleRadiusForSigma(c.sigma), c.radius) << "sigma " << c.sigma;
    }
    EXPECT_EQ(GaussianBlurEffect::sampleRadiusForSigma(std::nanf("")), 0);
    EXPECT_FLOAT_EQ(GaussianBlurEffect::sigmaForAmount(2.5f), 3.0f); // halves away from zero
    EXPECT_FLOAT_EQ(GaussianBlurEffect::sigmaForAmount(-2.5f), -3.0f);
}

// Mend: the radius never falls as the amount grows, and neither does the
// spread of the kernel, so a larger amount never blurs less.
TEST(GaussianBlur, LargerAmountNeverBlursLess) {
    int lastRadius = 0;
    double lastVariance = 0.0;
    for (int amount = 1; amount <= 400; ++amount) {
        const int radius = GaussianBlurEffect::sampleRadiusForSigma(static_cast<float>(amount));
        const double variance = kernelVariance(static_cast<float>(amount));
        EXPECT_GE(radius, lastRadius) << amount;
        EXPECT_GE(variance, lastVariance) << amount;
        lastRadius = radius;
        lastVariance = variance;
    }
    EXPECT_GT(kernelVariance(100.0f), kernelVariance(50.0f));
}

TEST(GaussianBlur, ShaderNumbers) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {{0.0044330f, "0.004433"},
                          {0.0000123f, "1.23e-05"},
                          {0.123456789f, "0.123457"},
                          {1.5f, "1.5"},
                          {0.0001f, "0.0001"},
                          {0.00009f, "9e-05"},
                          {30.25f, "30.25"},
                          {2.0f, "2.0"},
                          {0.0f, "0.0"}};
    for (const Case& c : cases) {
        EXPECT_EQ(GaussianBlurEffect::formatShaderNumber(c.value), c.text);
    }
}

TEST(GaussianBlur, KernelAndShaderText) {
    std::vector<float> w;
    std::vector<float> pairWeights;
    std::vector<float> pairOffsets;
    GaussianBlurEffect::computeKernel(22, 10.0f, w, pairWeights, pairOffsets);
    const std::vector<double> reference = referenceKernel(22, 10.0);
    ASSERT_EQ(w.size(), 23u);
    ASSERT_EQ(pairWeights.size(), 11u);
    for (size_t i = 0; i < w.size(); ++i) {
        EXPECT_NEAR(w[i], reference[i], 1e-7);
    }
    for (int k = 0; k < 11; ++k) {
        const double wa = reference[2 * k + 1];
        const double wb = reference[2 * k + 2];
        EXPECT_NEAR(pairWeights[k], wa + wb, 1e-7);
        EXPECT_NEAR(pairOffsets[k], (wa * (2 * k + 1) + wb * (2 * k + 2)) / (wa + wb), 1e-5);
    }

    // The kernel is uniform data. Radius 22: seven pairs read at
    // coordinates the vertex stage computes, the rest in a loop bounded by
    // the pair count; the same text serves every wider radius.
    const std::string vertex = GaussianBlurEffect::vertexShaderSource(22);
    const std::string fragment = GaussianBlurEffect::fragmentShaderSource(22, false);
    EXPECT_EQ(GaussianBlurEffect::vertexShaderSource(16), vertex);
    EXPECT_EQ(GaussianBlurEffect::fragmentShaderSource(GaussianBlurEffect::kMaxSampleRadius, false),
              fragment);
    EXPECT_EQ(EffectTest::countOf(vertex, "varying vec2 blurCoordinates[15];"), 1u);
    EXPECT_EQ(EffectTest::countOf(vertex, "= coords + singleStepOffset * taps["), 7u);
    EXPECT_EQ(EffectTest::countOf(fragment, "uniform highp vec2 taps[31];"), 1u);
    EXPECT_EQ(EffectTest::countOf(fragment, "for (int k = 7; k < 31; ++k)"), 1u);
    EXPECT_EQ(EffectTest::countOf(fragment, "k >= pairCount"), 1u);
    EXPECT_EQ(EffectTest::countOf(fragment, "texture2D("), 17u);

    // Radius 4: two pairs, all in the vertex stage, no loop; the colour
    // replaces rgb.
    EXPECT_EQ(EffectTest::countOf(GaussianBlurEffect::vertexShaderSource(4), "blurCoordinates[5]"), 1u);
    EXPECT_EQ(EffectTest::countOf(GaussianBlurEffect::fragmentShaderSource(4, false), "for ("), 0u);
    EXPECT_EQ(EffectTest::countOf(GaussianBlurEffect::fragmentShaderSource(4, false), "texture2D("), 5u);
    EXPECT_NE(GaussianBlurEffect::fragmentShaderSource(4, true).find("vec4(color.rgb, sum.a)"),
              std::string::npos);
    // Radius 0: the standard vertex stage and a copy.
    EXPECT_EQ(GaussianBlurEffect::vertexShaderSource(0), RenderEffect::kStandardVertexSource);
}

TEST(GaussianBlur, SetBlurScaleAndColor) {
    GaussianBlurEffect blur(static_cast<RenderLayer*>(nullptr));
    EXPECT_EQ(blur.matchName(), "JW_Gaussian_Blur");
    EXPECT_FLOAT_EQ(blur.sigma(), 2.0f);
    EXPECT_EQ(blur.sampleRadius(), 4); // the defaults are not recomputed
    EXPECT_TRUE(blur.shadersChanged());
    EXPECT_TRUE(blur.color().isNil());

    blur.setBlurScale(2.4f);
    EXPECT_EQ(blur.sampleRadius(), 4);
    blur.setBlurScale(2.6f);
    EXPECT_FLOAT_EQ(blur.sigma(), 3.0f);
    EXPECT_EQ(blur.sampleRadius(), 8);
    blur.setBlurScale(100.0f);
    EXPECT_EQ(blur.sampleRadius(), GaussianBlurEffect::kMaxSampleRadius);
    blur.setBlurScale(0.4f);
    EXPECT_FLOAT_EQ(blur.sigma(), 0.0f);
    EXPECT_EQ(blur.sampleRadius(), 0);

    blur.setColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(blur.color(), Color(1.0f, 0.0f, 0.0f, 1.0f));

    GaussianBlurEffect copy(blur);
    EXPECT_EQ(copy.sampleRadius(), 0);
    EXPECT_EQ(copy.color(), Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(copy.shadersChanged());
    EXPECT_EQ(copy.getDestination(), nullptr);
}

TEST(GaussianBlur, AmountsFromJsonByFrame) {
    Orvane::Test::ScopedTempDir folder("orvane-fx");
    std::filesystem::create_directories(folder.file("datas"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/blur.json"), "[4, 8, \"x\", 12.7]"));
    EffectTest::LogCapture quiet;
    Config config("{}", folder.path());

    GaussianBlurEffect inline7(static_cast<RenderLayer*>(nullptr));
    inline7.loadFromJson(EffectTest::parseJson(R"({"name": "ADBE Fast Blur", "data": 7.8})"), &config);
    EXPECT_EQ(inline7.amounts(), std::vector<float>({7.0f}));
    EXPECT_FALSE(inline7.hasAnimation());

    GaussianBlurEffect fromFile(static_cast<RenderLayer*>(nullptr));
    fromFile.loadFromJson(EffectTest::parseJson(R"({"data": "blur.json"})"), &config);
    EXPECT_EQ(fromFile.amounts(), std::vector<float>({4.0f, 8.0f, 12.0f}));
    EXPECT_TRUE(fromFile.hasAnimation());

    for (const char* bad :
         {R"({"data": "missing.json"})", R"({"data": [1, 2]})", R"({"data": null})", "[]"}) {
        GaussianBlurEffect blur(static_cast<RenderLayer*>(nullptr));
        blur.loadFromJson(EffectTest::parseJson(bad), &config);
        EXPECT_TRUE(blur.amounts().empty()) << bad;
    }

    // The amount of a frame: its own entry, else the last (negative frames
    // too). Recorded GL only: no context is needed to size the output.
    GaussianBlurEffect blur(static_cast<RenderLayer*>(nullptr));
    blur.addAnimation(4.0f);
    blur.addAnimation(8.0f);
    Orvane::Test::ScopedGLRecording rec(nullptr);
    EffectTest::TestParent parent(nullptr, 8, 8);
    blur.setParent(&parent);
    const struct {
        long long frame;
        float sigma;
    } frames[] = {{0, 4.0f}, {1, 8.0f}, {7, 8.0f}, {-1, 8.0f}, {0, 4.0f}};
    for (const auto& f : frames) {
        blur.prepareForFrame(TimeUnit(f.frame, 30.0));
        EXPECT_FLOAT_EQ(blur.sigma(), f.sigma) << f.frame;
    }
    ASSERT_NE(blur.getDestination(), nullptr);
    EXPECT_EQ(blur.getDestination()->width(), 8);
}

// ---- On llvmpipe ----

class GaussianBlurDraw : public Orvane::Test::GLTestFixture {
protected:
    GaussianBlurDraw() : GLTestFixture(8, 8) {}

    // Draws the blur for an input of the parent's size and reads its output.
    Image blurred(GaussianBlurEffect& blur, EffectTest::TestParent& parent, Orvane::Core::GLTexture input) {
        parent.mManager = frameBuffers();
        blur.setParent(&parent);
        blur.draw(input, TimeUnit(0LL, 30.0));
        expectNoGLError("blur");
        return readBack(blur.getDestination());
    }

    // Compares an alpha channel (0..255) with an expected coverage (0..1):
    // within 1/255 + 3 %.
    static void expectAlpha(int actual, double expected, const std::string& where) {
        const double expected255 = expected * 255.0;
        EXPECT_LE(std::fabs(actual - expected255), 1.0 + 0.03 * expected255) << where;
    }
};

// A single white texel spreads as the product of the 1-D weights, the same
// in every direction.
TEST_F(GaussianBlurDraw, SingleTexelMatchesSeparableWeights) {
    const int size = 33;
    const int centre = 16;
    std::vector<Rgba8> pixels(size * size, Rgba8(0, 0, 0, 0));
    pixels[centre * size + centre] = Rgba8(255, 255, 255, 255);
    TestTexture input(size, size, pixels);

    for (float amount : {1.0f, 2.0f, 3.0f}) {
        GaussianBlurEffect blur(static_cast<RenderLayer*>(nullptr));
        blur.setBlurScale(amount);
        const int radius = blur.sampleRadius();
        const std::vector<double> w = referenceKernel(radius, amount);
        EffectTest::TestParent parent(nullptr, size, size);
        const Image out = blurred(blur, parent, input.glTexture());
        ASSERT_EQ(out.width(), size);

        double energy = 0.0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int dx = std::abs(x - centre);
                const int dy = std::abs(y - centre);
                const double expected = dx <= radius && dy <= radius ? w[dx] * w[dy] : 0.0;
                const Rgba8 p = out.at(x, y);
                const std::string where =
                    "amount " + std::to_string(amount) + " at " + std::to_string(x) + "," + std::to_string(y);
                expectAlpha(p.a, expected, where);
                energy += p.a / 255.0;
                // Symmetric about the texel in both directions.
                EXPECT_LE(std::abs(int(p.a) - int(out.at(2 * centre - x, y).a)), 1) << where;
                EXPECT_LE(std::abs(int(p.a) - int(out.at(x, 2 * centre - y).a)), 1) << where;
                if (p.a >= 8) {
                    EXPECT_TRUE(p.near(Rgba8(255, 255, 255, p.a), 2)) << where << " " << p;
                }
            }
        }
        // The total is kept where the 8-bit targets can hold the spread: at
        // sigma 1 no weight product falls below half a level.
        if (amount == 1.0f) {
            EXPECT_NEAR(energy, 1.0, 0.02);
        }
    }
}

// Wide kernels (pairs in the fragment stage, the held radius) across an
// edge: coverage is the running sum of the 1-D weights.
TEST_F(GaussianBlurDraw, EdgeMatchesRunningSum) {
    const int width = 256;
    const int height = 4;
    const int edge = 128; // columns left of it are opaque white
    std::vector<Rgba8> pixels(width * height, Rgba8(0, 0, 0, 0));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < edge; ++x) {
            pixels[y * width + x] = Rgba8(255, 255, 255, 255);
        }
    }
    TestTexture input(width, height, pixels);

    for (float amount : {10.0f, 20.0f, 60.0f, 100.0f}) {
        GaussianBlurEffect blur(static_cast<RenderLayer*>(nullptr));
        blur.setBlurScale(amount);
        const int radius = blur.sampleRadius();
        const std::vector<double> w = referenceKernel(radius, amount);
        EffectTest::TestParent parent(nullptr, width, height);
        const Image out = blurred(blur, parent, input.glTexture());
        for (int x = edge - radius - 2; x <= edge + radius + 2; ++x) {
            double expected = 0.0;
            for (int j = -radius; j <= radius; ++j) {
                expected += x + j < edge ? w[std::abs(j)] : 0.0;
            }
            for (int y = 0; y < height; ++y) {
                expectAlpha(out.at(x, y).a, expected,
                            "amount " + std::to_string(amount) + " x " + std::to_string(x));
            }
        }
    }
}

// An upside-down input is read the right way up; the output is upright.
TEST_F(GaussianBlurDraw, FlippedInputGivesUprightOutput) {
    const int size = 32;
    std::vector<Rgba8> pixels(size * size, Rgba8(0, 0, 0, 0));
    for (int x = 0; x < size * 8; ++x) {
        pixels[x] = Rgba8(255, 255, 255, 255); // the top eight rows
    }
    for (bool flipped : {false, true}) {
        TestTexture input(size, size, pixels, flipped);
        ASSERT_EQ(input.glTexture().flipped, flipped);
        GaussianBlurEffect blur(static_cast<RenderLayer*>(nullptr));
        EffectTest::TestParent parent(nullptr, size, size);
        const Image out = blurred(blur, parent, input.glTexture());
        EXPECT_EQ(out.at(5, 2).a, 255) << flipped;
        EXPECT_EQ(out.at(5, 20).a, 0) << flipped;
        EXPECT_GT(out.at(5, 7).a, out.at(5, 8).a) << flipped;
    }
}

TEST_F(GaussianBlurDraw, ColourTakesBlurredAlpha) {
    const int size = 17;
    std::vector<Rgba8> pixels(size * size, Rgba8(0, 0, 0, 0));
    pixels[8 * size + 8] = Rgba8(0, 255, 0, 255);
    TestTexture input(size, size, pixels);

    GaussianBlurEffect plain(static_cast<RenderLayer*>(nullptr));
    EffectTest::TestParent parent(nullptr, size, size);
    const Image reference = blurred(plain, parent, input.glTexture());

    GaussianBlurEffect red(static_cast<RenderLayer*>(nullptr));
    red.setColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    const Image out = blurred(red, parent, input.glTexture());
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Rgba8 p = out.at(x, y);
            EXPECT_LE(std::abs(int(p.a) - int(reference.at(x, y).a)), 1);
            if (p.a > 0) {
                EXPECT_EQ(p.r, 255);
                EXPECT_EQ(p.g, 0);
            }
        }
    }
}

// Below half a pixel the input passes unchanged (or coloured).
TEST_F(GaussianBlurDraw, TinyAmountCopiesExactly) {
    const int size = 16;
    std::vector<Rgba8> pixels;
    for (int i = 0; i < size * size; ++i) {
        pixels.emplace_back((i * 37) % 256, (i * 11) % 256, (i * 5) % 256, (i * 53) % 256);
    }
    TestTexture input(size, size, pixels);
    EffectTest::TestParent parent(nullptr, size, size);

    GaussianBlurEffect copy(static_cast<RenderLayer*>(nullptr));
    copy.setBlurScale(0.4f);
    const Image out = blurred(copy, parent, input.glTexture());
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            EXPECT_EQ(out.at(x, y), pixels[y * size + x]) << x << "," << y;
        }
    }

    GaussianBlurEffect tinted(static_cast<RenderLayer*>(nullptr));
    tinted.setBlurScale(0.4f);
    tinted.setColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
    const Image coloured = blurred(tinted, parent, input.glTexture());
    EXPECT_EQ(coloured.at(3, 4), Rgba8(0, 0, 255, pixels[4 * size + 3].a));
}

// GL objects are made once and remade only when something changed.
TEST_F(GaussianBlurDraw, ReusesAndRebuilds) {
    TestTexture input(16, 16, Rgba8(255, 255, 255, 255));
    EffectTest::TestParent parent(frameBuffers(), 16, 16);
    GaussianBlurEffect blur(static_cast<RenderLayer*>(nullptr));
    blurred(blur, parent, input.glTexture());
    EXPECT_FALSE(blur.shadersChanged());
    GLRenderDestination* output = blur.getDestination();

    {
        Orvane::Test::ScopedGLRecording rec;
        blur.setBlurScale(2.0f);
        blur.setColor(blur.color());
        blur.draw(input.glTexture(), TimeUnit());
        EXPECT_EQ(rec->count("glLinkProgram"), 0u);
        EXPECT_EQ(rec->count("glGenFramebuffers"), 0u);
        EXPECT_EQ(rec->count("glGenBuffers"), 0u);
        EXPECT_EQ(rec->count("glDrawArrays"), 3u); // premultiplied copy, two passes
    }
    EXPECT_EQ(blur.getDestination(), output);

    // A new colour rebuilds the program; a new size replaces the targets.
    blur.setColor(Color(1.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_TRUE(blur.shadersChanged());
    parent.mWidth = 12;
    {
        Orvane::Test::ScopedGLRecording rec;
        blur.draw(input.glTexture(), TimeUnit());
        EXPECT_EQ(rec->count("glLinkProgram"), 1u);
        EXPECT_EQ(rec->count("glGenFramebuffers"), 2u);
    }
    EXPECT_EQ(blur.getDestination()->width(), 12);
    EXPECT_EQ(readBack(blur.getDestination()).at(6, 8), Rgba8(255, 255, 0, 255));

    // An input of name 0 draws nothing; the output stays cleared.
    blur.draw(Orvane::Core::GLTexture(), TimeUnit());
    EXPECT_EQ(readBack(blur.getDestination()).at(6, 8), Rgba8(0, 0, 0, 0));

    // unprepare frees program and targets; the next draw makes them again.
    blur.unprepare();
    EXPECT_EQ(blur.getDestination(), nullptr);
    EXPECT_TRUE(blur.shadersChanged());
    blur.draw(input.glTexture(), TimeUnit());
    EXPECT_EQ(readBack(blur.getDestination()).at(6, 8), Rgba8(255, 255, 0, 255));
}

// One effect through a table of amounts (every program class, the held
// radius) on an input with edges and partial alpha: each result matches the
// CPU reference of both passes, and new amounts build only a few programs
// (the kernel is uniform data), none at all among the wide kernels.
TEST_F(GaussianBlurDraw, AnyAmountMatchesReferenceWithFewPrograms) {
    const int width = 64;
    const int height = 32;
    std::vector<Rgba8> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgba8 p(0, 0, 0, 0);
            if (x >= 8 && x < 40 && y >= 4 && y < 20) {
                p = Rgba8(255, 40, 10, 255);
            }
            if (x >= 30 && x < 56 && y >= 12 && y < 28) {
                p = Rgba8(20, 200, 90, 128);
            }
            if (x > 44 && (x + y) % 7 == 0) {
                p = Rgba8(250, 250, 250, 200);
            }
            pixels.push_back(p);
        }
    }
    TestTexture input(width, height, pixels);
    EffectTest::TestParent parent(nullptr, width, height);
    const Color tint(0.2f, 0.6f, 1.0f, 1.0f);
    GaussianBlurEffect plain(static_cast<RenderLayer*>(nullptr));
    GaussianBlurEffect tinted(static_cast<RenderLayer*>(nullptr));
    tinted.setColor(tint);

    {
        Orvane::Test::ScopedGLRecording rec;
        for (float amount : {1.0f, 2.0f, 3.0f, 5.0f, 13.0f, 20.0f, 40.0f, 62.0f, 100.0f}) {
            for (GaussianBlurEffect* blur : {&plain, &tinted}) {
                blur->setBlurScale(amount);
                const Image out = blurred(*blur, parent, input.glTexture());
                const int radius = blur->sampleRadius();
                std::vector<Rgba8> expected =
                    referencePass(pixels, width, height, radius, blur->sigma(), true, blur->color());
                expected =
                    referencePass(expected, width, height, radius, blur->sigma(), false, blur->color());
                int alphaError = 0;
                double colourError = 0.0;
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const Rgba8 p = out.at(x, y);
                        const Rgba8 e = expected[y * width + x];
                        alphaError = std::max(alphaError, std::abs(int(p.a) - int(e.a)));
                        // Weighed by coverage: each pass divides by its
                        // blurred alpha, which magnifies the filtering's
                        // rounding where covered areas of different alpha meet
                        // (most at the narrowest kernel).
                        const int difference = Rgba8(p.r, p.g, p.b, 0).maxDifference(Rgba8(e.r, e.g, e.b, 0));
                        colourError = std::max(colourError, difference * e.a / 255.0);
                    }
                }
                const std::string where =
                    "amount " + std::to_string(amount) + (blur == &tinted ? " tinted" : "");
                EXPECT_LE(alphaError, 1) << where;
                EXPECT_LE(colourError, 4.0) << where;
            }
        }
        // The radii 4, 6, 8, 12 and the wide ones are five program classes per
        // colour mode, where one program per amount would be eighteen; and
        // each effect's premultiplying copy.
        EXPECT_LE(rec->count("glLinkProgram"), 10u + 2u);
    }

    // An amount animated across wide kernels builds nothing more.
    Orvane::Test::ScopedGLRecording sweep;
    for (int amount = 14; amount <= 80; amount += 3) {
        plain.setBlurScale(static_cast<float>(amount));
        plain.draw(input.glTexture(), TimeUnit(0LL, 30.0));
    }
    expectNoGLError("sweep");
    EXPECT_EQ(sweep->count("glLinkProgram"), 0u);
}

// Told that only the middle of its output is read, the blur draws there
// exactly what a whole draw gives (each pass reads only what it drew), and
// leaves the far edges transparent.
TEST_F(GaussianBlurDraw, ShownMiddleMatchesTheWholeDraw) {
    const int width = 160;
    const int height = 120;
    std::vector<Rgba8> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
            pixels.push_back(Rgba8(h & 255u, (h >> 8) & 255u, (h >> 16) & 255u, 255));
        }
    }
    TestTexture input(width, height, pixels);
    const struct {
        float widthPart, heightPart, amount;
    } cases[] = {{1.0f, 0.3f, 20.0f}, {0.25f, 1.0f, 20.0f}, {0.5f, 0.4f, 3.0f}, {0.05f, 0.1f, 62.0f}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.widthPart) + " x " + std::to_string(c.heightPart) +
                                 " amount " + std::to_string(c.amount);
        EffectTest::TestParent parent(nullptr, width, height);
        GaussianBlurEffect whole(static_cast<RenderLayer*>(nullptr));
        whole.setBlurScale(c.amount);
        const Image all = blurred(whole, parent, input.glTexture());
        // A blur of its own: no pass target filled by the whole draw.
        GaussianBlurEffect middle(static_cast<RenderLayer*>(nullptr));
        middle.setBlurScale(c.amount);
        middle.setShownMiddle(c.widthPart, c.heightPart);
        const Image part = blurred(middle, parent, input.glTexture());
        ASSERT_EQ(part.width(), width);
        const int halfW = static_cast<int>(std::ceil(c.widthPart * width / 2.0f));
        const int halfH = static_cast<int>(std::ceil(c.heightPart * height / 2.0f));
        int differing = 0;
        for (int y = height / 2 - halfH; y < height / 2 + halfH; ++y) {
            for (int x = width / 2 - halfW; x < width / 2 + halfW; ++x) {
                differing += part.at(x, y) == all.at(x, y) ? 0 : 1;
            }
        }
        EXPECT_EQ(differing, 0) << what;
        // Past the part and its margin nothing is drawn.
        const int x = c.widthPart < 1.0f ? 0 : width / 2;
        const int y = c.heightPart < 1.0f ? 0 : height / 2;
        EXPECT_EQ(part.at(x, y), Rgba8(0, 0, 0, 0)) << what;
        EXPECT_NE(all.at(x, y), Rgba8(0, 0, 0, 0)) << what;
    }
}

// A picture saved with white in its transparent pixels (255, 255, 255, 0)
// blurs as the same picture with black ones: a red square's fringe is red
// in every direction, at the alpha the blur gives, whatever the amount (taps
// between texels, wide kernels) and whichever way the input is stored.
TEST_F(GaussianBlurDraw, TransparentPixelsLendNoColour) {
    const int size = 48;
    const struct {
        bool flipped;
        float amount;
    } cases[] = {{false, 1.0f}, {false, 20.0f}, {true, 4.0f}};
    for (const auto& c : cases) {
        const bool flipped = c.flipped;
        const float amount = c.amount;
        GaussianBlurEffect blur(static_cast<RenderLayer*>(nullptr));
        blur.setBlurScale(amount);
        EffectTest::TestParent parent(nullptr, size, size);
        Image outputs[2];
        for (int white = 0; white < 2; ++white) {
            const uint8_t v = white != 0 ? 255 : 0;
            std::vector<Rgba8> pixels(size * size, Rgba8(v, v, v, 0));
            for (int y = 16; y < 32; ++y) {
                for (int x = 16; x < 32; ++x) {
                    pixels[y * size + x] = Rgba8(255, 0, 0, 255);
                }
            }
            TestTexture input(size, size, pixels, flipped);
            outputs[white] = blurred(blur, parent, input.glTexture());
        }
        const std::string what = "amount " + std::to_string(amount) + (flipped ? " flipped" : "");
        int tinted = 0;
        int differing = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const Rgba8 p = outputs[1].at(x, y);
                tinted += p.a > 0 && (p.r < 254 || p.g > 1 || p.b > 1) ? 1 : 0;
                differing += p.near(outputs[0].at(x, y), 1) ? 0 : 1;
            }
        }
        EXPECT_EQ(tinted, 0) << what;
        EXPECT_EQ(differing, 0) << what;
        // The fringe below and beside the square: red at partial alpha.
        EXPECT_GT(outputs[1].at(24, 33).a, 0) << what;
        EXPECT_EQ(outputs[1].at(24, 33).g, 0) << what;
        EXPECT_EQ(outputs[1].at(33, 24).g, 0) << what;
    }
}
