/*
 * Checks the bilateral blur from the sizes it loads, through the shader text it builds, to the
 * pixels it draws. The plain tests use effects without a layer and read back their sizes or source
 * text. The fixture tests put an effect on a layer, run it over a noisy step picture and hold the
 * result against a CPU version of the same window. Program links are counted per frame to show
 * when the shader is rebuilt.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/BilateralBlurEffect.h"
#include "effects/WarpEffectFixture.h"
#include "support/gl/RecordingGLSuite.h"
#include "support/media/ScopedTempDir.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// The data is pasted into the JSON as raw text, so "7.9" becomes a number and not a string. The
// effect comes back as a bare pointer: the tests either hand it to addEffect or delete it
// themselves.
BilateralBlurEffect* bilateralWith(RenderLayer* layer, const std::string& data) {
    auto* blur = new BilateralBlurEffect(layer);
    blur->loadFromJson(EffectTest::parseJson(R"({"name": "JW_Bilateral_Blur", "data": )" + data + "}"), nullptr);
    return blur;
}

// Deterministic noise in 0..255.
int noise(int x, int y, int channel) {
    unsigned int h = static_cast<unsigned int>(x * 73856093) ^ static_cast<unsigned int>(y * 19349663) ^
                     static_cast<unsigned int>(channel * 83492791);
    // The shifts fold the high bits into the low ones, because the result keeps just the lowest
    // eight bits of h.
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<int>(h % 256u);
}

// A step from dark to light at x = 8 with +-12 of noise, alpha varying.
std::vector<Rgba8> noisyStep(int width, int height) {
    return EffectTest::makePixels(width, height, [](int x, int y) {
        const int base = x < 8 ? 60 : 190;
        // The remainder is 0 to 24, so the noise is -12 to 12. The dark side stays in 48 to 72 and
        // the light side in 178 to 202, and no channel is clipped at 0 or 255.
        auto c = [&](int ch) { return base + noise(x, y, ch) % 25 - 12; };
        // Alpha runs from 155 to 254 and differs between neighbours, so a blur that also averaged
        // alpha would show up.
        return Rgba8(c(0), c(1), c(2), 155 + (x * 7 + y * 3) % 100);
    });
}

// The window of the effect on the CPU, reading clamped to the edge.
std::vector<double> cpuBilateral(const std::vector<Rgba8>& in, int width, int height, int size) {
    // Pixels read on either side of the centre: size 7 gives 3, so 7 by 7 reads. The integer
    // division makes an even size act like the odd one below it.
    const int k = (size - 1) / 2;
    // 0.39894 is 1 / sqrt(2 pi). It cancels out when the sums are divided by z.
    auto normpdf = [](double x, double s) { return 0.39894 * std::exp(-0.5 * x * x / (s * s)) / s; };
    std::vector<double> out(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba8& c0 = in[y * width + x];
            double sum[3] = {0, 0, 0};
            double z = 0.0;
            for (int i = -k; i <= k; ++i) {
                for (int j = -k; j <= k; ++j) {
                    const int sx = std::min(width - 1, std::max(0, x + i));
                    const int sy = std::min(height - 1, std::max(0, y + j));
                    const Rgba8& cc = in[sy * width + sx];
                    const double d[3] = {(cc.r - c0.r) / 255.0, (cc.g - c0.g) / 255.0, (cc.b - c0.b) / 255.0};
                    // This is a Gaussian of the colour distance with sigma 0.1, since 0.5 / 0.01
                    // is 50. Across the step a channel differs by about 130 / 255 = 0.51, which
                    // makes the weight about exp(-39), so the two sides do not mix. Noise differs
                    // by at most 24 / 255 = 0.094 and keeps a weight of at least 0.26.
                    const double range = std::exp(-50.0 * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
                    const double f = range * normpdf(i, 10.0) * normpdf(j, 10.0);
                    // The centre pixel has colour distance 0 and adds a positive weight, so z
                    // cannot be 0 in the divisions below.
                    z += f;
                    sum[0] += f * cc.r;
                    sum[1] += f * cc.g;
                    sum[2] += f * cc.b;
                }
            }
            double* o = &out[(static_cast<size_t>(y) * width + x) * 4];
            o[0] = sum[0] / z;
            o[1] = sum[1] / z;
            o[2] = sum[2] / z;
            o[3] = c0.a;
        }
    }
    return out;
}

} // namespace

TEST(BilateralBlur, SizesFromJsonAndDataFiles) {
    Orvane::Test::ScopedTempDir folder("orvane-bilateral");
    std::filesystem::create_directories(folder.file("datas"));
    // The string and the null are dropped and the numbers close up, which leaves 3, 3, 5.
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/sizes.json"), "[3, \"x\", 3, null, 5]"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/object.json"), "{\"a\": 3}"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/broken.json"), "[3, 4"));
    EffectTest::LogCapture quiet;
    Config config("{}", folder.path());

    BilateralBlurEffect fromFile(static_cast<RenderLayer*>(nullptr));
    fromFile.loadFromJson(EffectTest::parseJson(R"({"data": "sizes.json"})"), &config);
    EXPECT_EQ(fromFile.blurSizes(), (std::vector<float>{3, 3, 5}));
    EXPECT_TRUE(fromFile.hasAnimation());
    // Frame 9 lies past the end and holds the last size. Frame -1 takes the last size as well, not
    // the first.
    for (const auto& f : {std::make_pair(0LL, 3.0f), std::make_pair(2LL, 5.0f), std::make_pair(9LL, 5.0f),
                          std::make_pair(-1LL, 5.0f)}) {
        fromFile.prepareForFrame(TimeUnit(f.first, 30.0));
        EXPECT_EQ(fromFile.blurSize(), f.second) << f.first;
    }
    // A copy takes over the list of sizes but not the size of the current frame, which stays 0
    // until the copy is prepared for a frame itself.
    BilateralBlurEffect copy(fromFile);
    EXPECT_EQ(copy.blurSizes(), fromFile.blurSizes());
    EXPECT_EQ(copy.blurSize(), 0.0f);
    EXPECT_EQ(copy.matchName(), "JW_Bilateral_Blur");

    // An array of sizes counts only when it comes from a data file: the inline [5] is refused just
    // like a missing file, a broken one or a wrong type.
    for (const char* bad : {R"({"data": "missing.json"})", R"({"data": "object.json"})",
                            R"({"data": "broken.json"})", R"({"data": [5]})", R"({"data": true})", R"({})",
                            "[]"}) {
        BilateralBlurEffect blur(static_cast<RenderLayer*>(nullptr));
        blur.loadFromJson(EffectTest::parseJson(bad), &config);
        EXPECT_TRUE(blur.blurSizes().empty()) << bad;
        EXPECT_FALSE(blur.hasAnimation()) << bad;
    }
}

TEST(BilateralBlur, ShaderBakesTheWindow) {
    // Size 0 gives a shader with no window at all. Size 2 still has one, but with (2 - 1) / 2 = 0
    // pixels either side.
    EXPECT_EQ(BilateralBlurEffect::fragmentSource(0, 10.0f).find("kSize"), std::string::npos);
    const std::string seven = BilateralBlurEffect::fragmentSource(7, 10.0f);
    EXPECT_NE(seven.find("const int kSize = 3;"), std::string::npos);
    // The kernel of size 7 has its centre at index 3, so index 6 is the weight three pixels out.
    EXPECT_NE(seven.find("kernel[6] = 0.0381"), std::string::npos) << seven; // normpdf(3, 10), six digits
    EXPECT_NE(BilateralBlurEffect::fragmentSource(2, 10.0f).find("const int kSize = 0;"), std::string::npos);
}

class BilateralBlurDraw : public EffectTest::WarpEffectFixture {
protected:
    // How many programs are linked at each of `frames` frames of a layer
    // blurred with the sizes of a data file (`sizes`, a JSON array).
    std::vector<size_t> linksPerFrame(const std::string& sizes, long long frames) {
        Orvane::Test::ScopedTempDir folder("orvane-bilateral-frames");
        std::filesystem::create_directories(folder.file("datas"));
        EXPECT_TRUE(Orvane::Test::writeFileText(folder.file("datas/sizes.json"), sizes));
        Config config("{}", folder.path());
        RenderLayer* l = layer(16, 16);
        auto* blur = new BilateralBlurEffect(l);
        // The sizes have to go through a file and a Config, because an inline array is not taken.
        blur->loadFromJson(EffectTest::parseJson(R"({"data": "sizes.json"})"), &config);
        l->addEffect(blur);
        TestTexture input(16, 16, noisyStep(16, 16));
        std::vector<size_t> links;
        for (long long frame = 0; frame < frames; ++frame) {
            // A new recording for each frame keeps the counts apart, while the layer and its
            // effect live on so that a program can be reused.
            Orvane::Test::ScopedGLRecording rec;
            run(l, input.glTexture(), frame);
            links.push_back(rec->count("glLinkProgram"));
        }
        return links;
    }
};

TEST_F(BilateralBlurDraw, SmallSizesCopyAndLargerOnesMatchTheCpuWindow) {
    const int w = 24;
    const int h = 16;
    const std::vector<Rgba8> pixels = noisyStep(w, h);
    TestTexture input(w, h, pixels);
    // These sizes all have a half window of 0, so the picture must come out exactly, with no
    // tolerance.
    for (const char* size : {"0", "1", "2"}) {
        RenderLayer* l = layer(w, h);
        l->addEffect(bilateralWith(l, size));
        const Image out = run(l, input.glTexture());
        ASSERT_EQ(out.width(), w);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(out.at(x, y), pixels[y * w + x]) << size << " at " << x << "," << y;
            }
        }
    }
    RenderLayer* l = layer(w, h);
    // The fraction is cut off: (7.9 - 1) / 2 is 3.45, which reads three pixels either side, the
    // same as size 7 on the CPU.
    l->addEffect(bilateralWith(l, "7.9"));
    const Image out = run(l, input.glTexture());
    const std::vector<double> expected = cpuBilateral(pixels, w, h, 7);
    double flatVarianceIn = 0.0;
    double flatVarianceOut = 0.0;
    double leftOut = 0.0;
    double rightOut = 0.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba8 p = out.at(x, y);
            const double* e = &expected[(static_cast<size_t>(y) * w + x) * 4];
            EXPECT_NEAR(p.r, e[0], 2.0) << x << "," << y;
            EXPECT_NEAR(p.g, e[1], 2.0) << x << "," << y;
            EXPECT_NEAR(p.b, e[2], 2.0) << x << "," << y;
            EXPECT_EQ(p.a, pixels[y * w + x].a) << x << "," << y; // alpha untouched
            // Both regions keep clear of the step at x = 8 by the three pixels of the window: x =
            // 13 reads down to 10 and x = 4 reads up to 7. They are 11 and 5 columns wide, hence
            // the divisors of the contrast.
            if (x >= 13) {
                flatVarianceIn += std::pow(pixels[y * w + x].r - 190.0, 2);
                flatVarianceOut += std::pow(p.r - 190.0, 2);
                rightOut += p.r;
            } else if (x < 5) {
                leftOut += p.r;
            }
        }
    }
    // The blur must remove at least half of the squared noise on the light side, yet keep 95% of
    // the step of 190 - 60 = 130.
    EXPECT_LT(flatVarianceOut, 0.5 * flatVarianceIn);
    const double contrast = rightOut / (11.0 * h) - leftOut / (5.0 * h);
    EXPECT_GT(contrast, 0.95 * 130.0);
}

TEST_F(BilateralBlurDraw, RebuildsOnlyWhenTheSizeChanges) {
    // Frame 1 repeats size 3 and frame 3 holds the final 5, so neither links a program.
    EXPECT_EQ(linksPerFrame("[3, 3, 5]", 4), std::vector<size_t>({1, 0, 1, 0}));
}

// An animated size keeps its program while the text it builds stays the
// same: fractions of a pixel, and the two sizes of one half window (5 and 6
// both read two pixels either side). Frames list the size and whether the
// program is linked again.
TEST_F(BilateralBlurDraw, AnimatedSizesRebuildOnlyForANewShaderText) {
    const struct {
        float size;
        // The half windows are 2 for 5.2 to 6.9 and 3 for 7.0. Size 0.5 switches to the plain
        // copy, and -3 is held to 0, which is that same copy.
        size_t links;
    } frames[] = {{5.2f, 1}, {5.7f, 0}, {6.0f, 0}, {6.9f, 0}, {7.0f, 1}, {0.5f, 1}, {-3.0f, 0}};
    std::string sizes;
    std::vector<size_t> expected;
    for (const auto& frame : frames) {
        sizes += (sizes.empty() ? "[" : ",") + std::to_string(frame.size);
        expected.push_back(frame.links);
    }
    EXPECT_EQ(linksPerFrame(sizes + "]", static_cast<long long>(expected.size())), expected) << sizes;
}

// The window follows the ratio; oversized windows are held with a warning;
// a flipped input gives the same picture; a clone outlives its original.
TEST_F(BilateralBlurDraw, RatioClampFlipAndClone) {
    const std::vector<Rgba8> pixels = noisyStep(16, 16);
    manager(50);
    Image outputs[2];
    for (bool flipped : {false, true}) {
        RenderLayer* l = layer(32, 32);
        l->addEffect(bilateralWith(l, "7"));
        TestTexture input(16, 16, pixels, flipped);
        outputs[flipped] = run(l, input.glTexture());
    }
    ASSERT_EQ(outputs[0].width(), 16);
    EXPECT_LE(EffectTest::maxDifference(outputs[0], outputs[1]), 1);
    // At ratio 50 the size 7 becomes 3.5 and acts as 3, so the CPU window is 3 wide.
    const std::vector<double> expected = cpuBilateral(pixels, 16, 16, 3);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_NEAR(outputs[0].at(x, y).r, expected[(y * 16 + x) * 4], 2.0) << x << "," << y;
        }
    }

    EffectTest::LogCapture log;
    RenderLayer* big = layer(32, 32);
    auto* original = bilateralWith(big, "200");
    auto* clone = new BilateralBlurEffect(*original);
    // The original goes before the clone is drawn, so the clone cannot lean on anything the
    // original owned.
    delete original;
    big->addEffect(clone);
    TestTexture input(16, 16, pixels);
    const Image held = run(big, input.glTexture());
    EXPECT_NE(log.stop().find("held to 41"), std::string::npos);
    EXPECT_EQ(held.width(), 16);

    // A negative size is held to 0 (the picture as it is), with its line.
    EffectTest::LogCapture negativeLog;
    RenderLayer* negative = layer(32, 32);
    negative->addEffect(bilateralWith(negative, "-5"));
    const Image unchanged = run(negative, input.glTexture());
    // The line names the size as loaded, -5, not the value halved by the ratio, and must appear
    // once.
    EXPECT_EQ(EffectTest::countOf(negativeLog.stop(), "JW_Bilateral_Blur: size -5 held to 0."), 1u);
    EXPECT_LE(unchanged.at(5, 7).maxDifference(pixels[7 * 16 + 5]), 1);

    RenderLayer* empty = layer(32, 32);
    empty->addEffect(bilateralWith(empty, "5"));
    // A default GLTexture stands for no input, and the result must be fully transparent.
    const Image none = run(empty, GLTexture());
    for (const Rgba8& p : none.glRows()) {
        ASSERT_EQ(p.a, 0);
    }
}
