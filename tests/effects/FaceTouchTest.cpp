/*
 * Tests a skin retouching effect at three levels: its setters and generated fragment shader text,
 * its values loaded from a template, and its drawn pixels. The drawing tests add the effect to a
 * layer, draw a known texture and compare the result with worked-out colours, noise variance or a
 * CPU bilateral blur. Others check when a program is linked again, that instances share a program,
 * and that a clone stands alone. Blur and stages are part of the program text while strengths are
 * not, and the rebuild and sharing tests depend on that split.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "composition/effects/RenderEffectManager.h"
#include "effects/FaceTouch.h"
#include "effects/LayerEffectFixture.h"
#include "gpu/GLProgramCache.h"
#include "support/gl/RecordingGLSuite.h"

using namespace Orvane::Core;
using EffectTest::to255;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// An HSV colour with per-channel noise of up to `noise` levels.
std::vector<Rgba8> noisyPatch(int size, double hue, double saturation, double value, int noise,
                              unsigned seed) {
    // The hue is in turns, so h counts sixths of the circle. Hue 0.05, saturation 0.5 and value
    // 0.7 give h = 0.3, c = 0.35, x = 0.105 and m = 0.35, hence a colour of (0.7, 0.455, 0.35).
    const double h = hue * 6.0;
    const double c = value * saturation;
    const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    switch (static_cast<int>(h) % 6) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
    }
    const double m = value - c;
    // A fixed seed repeats the same patch on every run with the same standard library. Each
    // channel gets its own draw, so the noise varies in colour too. The values used by these tests
    // stay between 62 and 199 after the noise.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> jitter(-noise, noise);
    std::vector<Rgba8> pixels;
    for (int i = 0; i < size * size; ++i) {
        pixels.emplace_back(to255(r + m) + jitter(random), to255(g + m) + jitter(random),
                            to255(b + m) + jitter(random), 255);
    }
    return pixels;
}

// Variance of the red channel over the middle half of an image.
double redVariance(int size, const std::function<int(int, int)>& red) {
    // Mean of the squares minus square of the mean. Taking red through a callback lets one
    // function measure both the input vector and the drawn image. For size 32 it covers 16 x 16
    // pixels.
    double sum = 0.0;
    double squares = 0.0;
    int n = 0;
    for (int y = size / 4; y < 3 * size / 4; ++y) {
        for (int x = size / 4; x < 3 * size / 4; ++x) {
            const double v = red(x, y);
            sum += v;
            squares += v * v;
            ++n;
        }
    }
    const double mean = sum / n;
    return squares / n - mean * mean;
}

class FaceTouchDraw : public EffectTest::LayerEffectFixture {
protected:
    FaceTouch* addTouch(RenderLayer* l) {
        auto* touch = new FaceTouch(l);
        l->addEffect(touch);
        return touch;
    }
};

} // namespace

// Works without a layer or a draw, because the text comes straight from fragmentSource.
TEST(FaceTouch, SettersAndProgramText) {
    FaceTouch touch(static_cast<RenderLayer*>(nullptr));
    EXPECT_EQ(touch.matchName(), "JW_Face_Touch");
    EXPECT_FLOAT_EQ(touch.getBlurAmount(), 9.0f);
    // The kernel is a loop over (2h + 1)^2 taps, h = (int(blur) - 1) / 2.
    const struct {
        float blur;
        const char* loop; // null: no loop, the pixel is kept
    } kernels[] = {{9.0f, "for (int k = -4; k <= 4; ++k)"},
                   {30.0f, "for (int k = -14; k <= 14; ++k)"},
                   {0.9f, nullptr},
                   {2.0f, nullptr}};
    // Integer division drops the fraction: 30 gives 29 / 2 = 14, 2 gives 1 / 2 = 0 and 0.9 gives
    // -1 / 2 = 0, so the last two have no neighbours to read.
    for (const auto& kernel : kernels) {
        touch.setBlurAmount(kernel.blur);
        const std::string text = touch.fragmentSource();
        // This counts places in the text, not samples taken at run time, which is why the count is
        // 2 for both large kernels.
        EXPECT_EQ(EffectTest::countOf(text, "texture2D("), kernel.loop ? 2u : 1u) << kernel.blur;
        if (kernel.loop) {
            EXPECT_NE(text.find(kernel.loop), std::string::npos) << kernel.blur;
        }
    }
    touch.setBlurAmount(45.0f);
    EXPECT_FLOAT_EQ(touch.getBlurAmount(), 30.0f);

    // Only a new integer part asks for a new program.
    touch.setBlurAmount(9.0f);
    // Sets the state that programChanged compares with, so it has to come before the setter calls
    // below.
    touch.buildShader();
    EXPECT_FALSE(touch.programChanged());
    touch.setBlurAmount(9.2f);
    touch.setBlurAmount(9.8f);
    EXPECT_FALSE(touch.programChanged());
    touch.setBlurAmount(10.0f);
    EXPECT_TRUE(touch.programChanged());

    // Stages: whiten on by default, redden and pinking off.
    EXPECT_NE(touch.fragmentSource().find("whitening *"), std::string::npos);
    EXPECT_EQ(touch.fragmentSource().find("redden *"), std::string::npos);
    // Together with the 1.0 below this brackets the threshold: a whiten of 0.5 leaves the stage
    // out of the text, while 1 brings it in.
    touch.setWhiten(0.5f);
    EXPECT_EQ(touch.fragmentSource().find("whitening *"), std::string::npos);
    touch.setWhiten(1.0f);
    EXPECT_NE(touch.fragmentSource().find("whitening *"), std::string::npos);
    touch.setPinking(150.0f);
    EXPECT_FLOAT_EQ(touch.getPinking(), 100.0f);
    EXPECT_NE(touch.fragmentSource().find("pinking *"), std::string::npos);

    touch.setSkinHue(1.5f);
    EXPECT_FLOAT_EQ(touch.getSkinHue(), 1.0f);
    touch.setSkinColorRange(-5.0f);
    EXPECT_FLOAT_EQ(touch.getSkinColorRange(), 0.0f);
    // The peak of a normal distribution with sigma 10 is 0.39894 / 10.
    EXPECT_FLOAT_EQ(FaceTouch::normpdf(0.0f, 10.0f), 0.039894f);
}

TEST(FaceTouch, TemplateParameters) {
    FaceTouch touch(static_cast<RenderLayer*>(nullptr));
    touch.loadFromJson(EffectTest::parseJson(R"({"name": "JW_Face_Touch", "data": [
        {"param_index": 1, "type": 5, "frames": 2, "value": [5, 40]},
        {"param_index": 2, "type": 5, "frames": 1, "value": 150},
        {"param_index": 3, "type": 6, "frames": 1, "value": [1, 1, 1, 1]},
        {"param_index": 4, "type": 5, "frames": 1, "value": 20},
        {"param_index": 5, "type": 5, "frames": 1, "value": 0.5}]})"),
                       nullptr);
    // Copied after loading but before any frame is prepared, so the copy must carry the parameters
    // themselves and not just current values.
    FaceTouch copy(touch);
    for (FaceTouch* t : {&touch, &copy}) {
        t->prepareForFrame(TimeUnit(0LL, 30.0));
        EXPECT_FLOAT_EQ(t->getBlurAmount(), 5.0f);
        EXPECT_FLOAT_EQ(t->getSkinColorRange(), 150.0f); // as given
        EXPECT_FLOAT_EQ(t->getWhiten(), 30.0f);          // wrong type: ignored
        EXPECT_FLOAT_EQ(t->getRedden(), 20.0f);
        EXPECT_FLOAT_EQ(t->getPinking(), 0.5f);
        // The second frame asks for a blur of 40, which is held to 30, whereas the colour range of
        // 150 above comes through unchanged.
        t->prepareForFrame(TimeUnit(1LL, 30.0));
        EXPECT_FLOAT_EQ(t->getBlurAmount(), 30.0f);
    }
}

TEST_F(FaceTouchDraw, RebuildsOnlyWhenTheKernelOrStagesChange) {
    RenderLayer* l = layer(16, 16);
    FaceTouch* touch = addTouch(l);
    touch->setBlurAmount(1.0f);
    TestTexture input(16, 16, Rgba8(128, 128, 128, 255));
    // This first draw links the initial program outside any recording, so the counts below show
    // rebuilds alone.
    drawLayer(l, input.glTexture());
    struct Step {
        void (FaceTouch::*setter)(float);
        float value;
        size_t links;
    };
    // Small kernels (the flag test above covers 9.2, 9.8 and 10).
    const Step steps[] = {{&FaceTouch::setBlurAmount, 2.2f, 1},  {&FaceTouch::setBlurAmount, 2.8f, 0},
                          {&FaceTouch::setBlurAmount, 3.0f, 1},  {&FaceTouch::setBlurAmount, 1.5f, 1},
                          {&FaceTouch::setWhiten, 50.0f, 0},     {&FaceTouch::setWhiten, 0.5f, 1},
                          {&FaceTouch::setSkinHue, 0.3f, 0},     {&FaceTouch::setSkinColorRange, 40.0f, 0},
                          {&FaceTouch::setWhiten, 1.0f, 1}};
    // The steps build on one another. From blur 1 to 2.2 the integer part changes and a link is
    // expected, though neither value has a loop; 2.8 keeps the integer 2 and links nothing. Going
    // back to an earlier setting, as with the last whiten value, is expected to link again.
    for (const Step& step : steps) {
        (touch->*step.setter)(step.value);
        // A fresh recording per step, started before the draw, so the count covers this draw
        // alone.
        Orvane::Test::ScopedGLRecording rec;
        l->draw(input.glTexture(), TimeUnit());
        EXPECT_EQ(rec->count("glLinkProgram"), step.links) << step.value;
    }
}

TEST_F(FaceTouchDraw, ToneCurves) {
    struct Case {
        float whiten, redden, pinking;
        Rgba8 input;
        Rgba8 expected;
    };
    // For whiten 100 on grey 128, x is 0.502 and 1 - (1 - x)^2 is 0.752; mixing the two by x gives
    // 0.627, or 160. The last case has every stage at 0 and must keep the colour and the alpha of
    // 128.
    const Case cases[] = {
        {100.0f, 0.0f, 0.0f, Rgba8(128, 128, 128, 255), Rgba8(160, 160, 160, 255)},
        {0.0f, 0.0f, 100.0f, Rgba8(64, 64, 64, 255),
         Rgba8(to255(0.2756), to255(0.2855), to255(0.2978), 255)},
        {0.0f, 0.0f, 0.0f, Rgba8(10, 200, 90, 128), Rgba8(10, 200, 90, 128)},
    };
    for (const Case& c : cases) {
        RenderLayer* l = layer(8, 8);
        FaceTouch* touch = addTouch(l);
        // Uniform input: the blur changes nothing, so it is left out.
        touch->setBlurAmount(0.0f);
        touch->setWhiten(c.whiten);
        touch->setRedden(c.redden);
        touch->setPinking(c.pinking);
        for (bool flipped : {false, true}) {
            TestTexture input(8, 8, std::vector<Rgba8>(64, c.input), flipped);
            const Image out = drawLayer(l, input.glTexture());
            EXPECT_TRUE(out.at(3, 3).near(c.expected, 1)) << out.at(3, 3) << " vs " << c.expected;
        }
    }
}

// Skin is smoothed, other hues are not; hue distance wraps around the
// circle (mend).
TEST_F(FaceTouchDraw, SmoothsSkinOnly) {
    const int size = 32;
    struct Case {
        double hue;
        float skinHue, range;
        bool smoothed;
    };
    // In the last case the hues 0.986 and 0.02 are 0.034 apart across the wrap but 0.966 apart
    // without it, so only a circular distance finds skin there.
    const Case cases[] = {{0.05, 0.05f, 10.0f, true},
                          {0.62, 0.05f, 10.0f, false},
                          {0.05, 0.05f, -5.0f, false}, // range 0: nothing is skin
                          {0.986, 0.02f, 20.0f, true}};
    for (const Case& c : cases) {
        const std::vector<Rgba8> pixels = noisyPatch(size, c.hue, 0.5, 0.7, 6, 23);
        RenderLayer* l = layer(size, size);
        FaceTouch* touch = addTouch(l);
        // A 5 x 5 kernel is plenty for the noise and builds faster.
        touch->setBlurAmount(5.0f);
        touch->setWhiten(0.0f);
        touch->setSkinHue(c.skinHue);
        touch->setSkinColorRange(c.range);
        for (bool flipped : {false, true}) {
            TestTexture input(size, size, pixels, flipped);
            const Image out = drawLayer(l, input.glTexture());
            const double before = redVariance(size, [&](int x, int y) { return pixels[y * size + x].r; });
            const double after = redVariance(size, [&](int x, int y) { return out.at(x, y).r; });
            const std::string where = "hue " + std::to_string(c.hue) + (flipped ? " flipped" : "");
            if (c.smoothed) {
                // An even mean of 25 independent samples would leave 1/25 of the variance, so half
                // is a loose bound that leaves room for the uneven weights.
                EXPECT_LE(after, 0.5 * before) << where;
            } else {
                // A stride of 37 in a 32 px wide image moves down one row and across five columns,
                // so the 28 samples are spread over the picture.
                for (int i = 0; i < size * size; i += 37) {
                    EXPECT_TRUE(out.at(i % size, i / size).near(pixels[i], 1)) << where << " " << i;
                }
            }
        }
    }
}

// The bilateral blur against a CPU reference, up to the largest kernel
// (29 x 29 at 30): two skin-hued halves of different value with noise, so
// that both the spatial and the colour weights shape the result. Texels
// outside the picture repeat its edge.
TEST_F(FaceTouchDraw, BilateralBlurMatchesReference) {
    const int size = 24;
    std::vector<Rgba8> pixels = noisyPatch(size, 0.05, 0.5, 0.55, 8, 5);
    const std::vector<Rgba8> bright = noisyPatch(size, 0.05, 0.5, 0.75, 8, 6);
    // The left half stays dark and the right half becomes bright, with a hard vertical edge
    // between them at x = 12.
    for (int i = 0; i < size * size; ++i) {
        if (i % size >= size / 2) {
            pixels[i] = bright[i];
        }
    }
    auto at = [&](int x, int y) {
        return pixels[std::clamp(y, 0, size - 1) * size + std::clamp(x, 0, size - 1)];
    };
    for (float blur : {6.0f, 30.0f}) {
        // Blur 6 gives h = 2, a 5 x 5 kernel, and blur 30 gives h = 14. In the latter, reads from
        // every pixel of this 24 px picture go past its edge, so the clamping in at matters
        // throughout.
        const int h = (static_cast<int>(blur) - 1) / 2;
        RenderLayer* l = layer(size, size);
        FaceTouch* touch = addTouch(l);
        touch->setBlurAmount(blur);
        // Whitening is on by default and would shift the tones after the blur, which the reference
        // does not model.
        touch->setWhiten(0.0f);
        touch->setSkinColorRange(100.0f); // every pixel of these hues is skin
        for (bool flipped : {false, true}) {
            TestTexture input(size, size, pixels, flipped);
            const Image out = drawLayer(l, input.glTexture());
            int worst = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const Rgba8 c0 = at(x, y);
                    double sum[3] = {0.0, 0.0, 0.0};
                    double z = 0.0;
                    for (int j = -h; j <= h; ++j) {
                        for (int k = -h; k <= h; ++k) {
                            const Rgba8 c = at(x + j, y + k);
                            const double d[3] = {(c.r - c0.r) / 255.0, (c.g - c0.g) / 255.0,
                                                 (c.b - c0.b) / 255.0};
                            // The colour sigma is 0.1 on a 0..1 scale and the spatial sigma is 10
                            // px. Noise aside, the two halves differ by (0.2, 0.13, 0.1), which
                            // gives a colour weight of about 0.035, so little is mixed across the
                            // edge.
                            const double w =
                                std::exp(-0.5 * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / 0.01 -
                                         0.5 * (j * j + k * k) / 100.0);
                            // The centre tap has weight 1, so z is at least 1 and the division
                            // below cannot be by zero.
                            z += w;
                            sum[0] += w * c.r;
                            sum[1] += w * c.g;
                            sum[2] += w * c.b;
                        }
                    }
                    const Rgba8 expected(static_cast<int>(std::lround(sum[0] / z)),
                                         static_cast<int>(std::lround(sum[1] / z)),
                                         static_cast<int>(std::lround(sum[2] / z)), 255);
                    worst = std::max(worst, out.at(x, y).maxDifference(expected));
                }
            }
            EXPECT_LE(worst, 1) << "blur " << blur << (flipped ? " flipped" : "");
        }
    }
}

// Instances of one program text share one program on the context, each
// still drawing with its own strengths, whatever order they draw in.
TEST_F(FaceTouchDraw, InstancesShareOneProgramAndKeepTheirValues) {
    GLProgramCache& cache = GLProgramCache::shared();
    TestTexture input(8, 8, Rgba8(128, 128, 128, 255));
    std::vector<RenderLayer*> layers;
    auto addLayer = [&](float whiten) {
        RenderLayer* l = layer(8, 8);
        FaceTouch* touch = addTouch(l);
        touch->setBlurAmount(0.0f);
        touch->setWhiten(whiten);
        layers.push_back(l);
    };
    addLayer(100.0f);
    drawLayer(layers[0], input.glTexture());
    // Counted after the first draw, when the shared program exists, so the final comparison shows
    // whether the other 23 instances added one.
    const size_t programs = cache.programCount();
    for (int i = 1; i < 24; ++i) {
        // Both strengths are high enough to keep the whitening stage in the text, so the texts
        // match and the instances differ in their values alone.
        addLayer(i % 2 == 0 ? 100.0f : 50.0f);
    }
    // mix(x, 1 - (1 - x)^2, w * x) at x = 128 / 255.
    const Rgba8 full(160, 160, 160, 255);
    // At whiten 50 the mix weight is halved to 0.251: 0.502 + 0.25 * 0.251 = 0.565, or 144.
    const Rgba8 half(144, 144, 144, 255);
    // Neighbouring layers have different strengths, so a value left in the shared program by the
    // previous draw would show. The second round repeats this once every instance has already
    // drawn.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < layers.size(); ++i) {
            const Rgba8 got = drawLayer(layers[i], input.glTexture()).at(4, 4);
            EXPECT_TRUE(got.near(i % 2 == 0 ? full : half, 1)) << i << ": " << got;
        }
    }
    EXPECT_EQ(cache.programCount(), programs);
}

TEST_F(FaceTouchDraw, CloneDrawsAfterTheOriginalIsGone) {
    RenderLayer* l = layer(16, 16);
    RenderEffect* made = RenderEffectManager::createEffect("JW_Face_Touch", l);
    ASSERT_NE(made, nullptr);
    static_cast<FaceTouch*>(made)->setWhiten(100.0f);
    static_cast<FaceTouch*>(made)->setBlurAmount(3.0f);
    RenderLayer* other = layer(16, 16);
    RenderEffect* clone = RenderEffectManager::cloneEffect(made, other);
    ASSERT_NE(clone, nullptr);
    // The original was not added to its layer, so it is deleted by hand. Doing so before the clone
    // draws exposes anything the clone still borrows from it.
    delete made;
    other->addEffect(clone);
    TestTexture input(16, 16, Rgba8(128, 128, 128, 255));
    // The input is uniform, so the blur of 3 leaves it alone and 160 shows that the whiten value
    // was cloned.
    EXPECT_TRUE(drawLayer(other, input.glTexture()).at(5, 5).near(Rgba8(160, 160, 160, 255), 1));
}
