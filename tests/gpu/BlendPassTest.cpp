#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BlendReference.h"
#include "foundation/Affine.h"
#include "foundation/Mat4.h"
#include "foundation/TimeUnit.h"
#include "gpu/AEBlendPass.h"
#include "gpu/AEBlendPass2.h"
#include "gpu/BlendModes.h"
#include "gpu/Driver.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"

namespace Orvane {
namespace Core {
namespace {

using Test::Image;
using Test::Rgb;
using Test::Rgba8;
using Test::ScopedGLRecording;
using Test::TestTexture;
namespace Ref = Test::BlendReference;

constexpr int kSize = 16;
// Per channel, in 1/255 steps.
constexpr int kTolerance = 2;
// Index of the pair whose two pixels are both fully transparent.
constexpr size_t kBothTransparent = 23;

struct PixelPair {
    Rgba8 below;
    Rgba8 layer;
};

// One pair per destination pixel (row by row from the top): chosen extremes
// first, then seeded random colours over a few alpha levels.
const std::vector<PixelPair>& pairTable() {
    static const std::vector<PixelPair> pairs = [] {
        std::vector<PixelPair> p = {
            // Opaque extremes: Color Dodge under a white layer, Color Burn under a black one.
            {{0, 0, 0, 255}, {255, 255, 255, 255}},
            {{128, 128, 128, 255}, {255, 255, 255, 255}},
            {{255, 255, 255, 255}, {255, 255, 255, 255}},
            {{0, 0, 0, 255}, {0, 0, 0, 255}},
            {{128, 128, 128, 255}, {0, 0, 0, 255}},
            {{255, 255, 255, 255}, {0, 0, 0, 255}},
            {{10, 128, 250, 255}, {255, 0, 255, 255}},
            {{250, 3, 128, 255}, {0, 255, 1, 255}},
            {{1, 100, 254, 255}, {254, 254, 254, 255}},
            {{254, 100, 1, 255}, {1, 1, 1, 255}},
            // Component modes: grey, black and white layers, saturated colours.
            {{200, 50, 100, 255}, {128, 128, 128, 255}},
            {{200, 50, 100, 255}, {0, 0, 0, 255}},
            {{200, 50, 100, 255}, {255, 255, 255, 255}},
            {{128, 128, 128, 255}, {200, 50, 100, 255}},
            {{255, 0, 0, 255}, {0, 255, 0, 255}},
            {{255, 255, 0, 255}, {0, 0, 255, 255}},
            {{30, 60, 90, 255}, {240, 120, 30, 255}},
            {{90, 200, 40, 255}, {60, 10, 220, 255}},
            // Straight alpha over and under partial and transparent pixels.
            {{40, 200, 90, 255}, {220, 30, 160, 128}},
            {{40, 200, 90, 77}, {220, 30, 160, 255}},
            {{40, 200, 90, 100}, {220, 30, 160, 60}},
            {{40, 200, 90, 0}, {220, 30, 160, 200}},
            {{40, 200, 90, 180}, {220, 30, 160, 0}},
            {{123, 45, 67, 0}, {89, 210, 33, 0}}, // kBothTransparent
            {{0, 0, 0, 0}, {255, 255, 255, 1}},
            {{255, 255, 255, 1}, {0, 0, 0, 0}},
        };
        std::mt19937 random(20240611u);
        std::uniform_int_distribution<int> channel(0, 255);
        const int alphas[] = {255, 255, 255, 192, 128, 40, 0};
        std::uniform_int_distribution<int> alphaIndex(0, 6);
        while (p.size() < static_cast<size_t>(kSize * kSize)) {
            PixelPair pair;
            pair.below = Rgba8(channel(random), channel(random), channel(random), alphas[alphaIndex(random)]);
            pair.layer = Rgba8(channel(random), channel(random), channel(random), alphas[alphaIndex(random)]);
            p.push_back(pair);
        }
        return p;
    }();
    return pairs;
}

// How a texel of 8 bits reaches the blend formula. The blend passes sample
// with highp samplers, so the exact value must match: near the poles of Color
// Dodge and Vivid Light (a layer of 254/255 over 1/255) a half-precision read
// alone would move the result by tens of levels.
enum class Read { kExact };
const Read kReads[] = {Read::kExact};

double texel(int byte, Read) {
    return byte / 255.0;
}

Rgb rgbOf(const Rgba8& p, Read read = Read::kExact) {
    return {texel(p.r, read), texel(p.g, read), texel(p.b, read)};
}

Rgba8 toRgba8(const Ref::Rgba& c) {
    auto byte = [](double v) {
        return static_cast<int>(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0));
    };
    return Rgba8(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

// Hard Mix thresholds the Vivid Light value at 0.5; pairs that land right on
// the threshold may go either way after 8-bit rounding and are not compared.
bool onHardMixThreshold(int mode, const PixelPair& p) {
    if (mode != BlendModeHardMix) {
        return false;
    }
    const Rgb b = rgbOf(p.below);
    const Rgb s = rgbOf(p.layer);
    for (auto pair : {std::make_pair(b.r, s.r), std::make_pair(b.g, s.g), std::make_pair(b.b, s.b)}) {
        if (std::fabs(Ref::vividLight(pair.first, pair.second) - 0.5) < 0.01) {
            return true;
        }
    }
    return false;
}

// Color Dodge and Reflect divide by 1 - s: a layer value of 254/255 blended
// with a neighbouring texel by a tiny filter weight moves the result by tens
// of levels. Nearest sampling makes every pixel read exactly its own pair.
void useNearest(const TestTexture& texture) {
    OpenGLSuite* gl = Driver::GL();
    gl->glBindTexture(GL_TEXTURE_2D, texture.id());
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
}

class BlendPassTest : public Test::GLTestFixture {
protected:
    BlendPassTest() : GLTestFixture(kSize, kSize) {}

    void SetUp() override {
        GLTestFixture::SetUp();
        std::vector<Rgba8> below;
        std::vector<Rgba8> layer;
        for (const PixelPair& p : pairTable()) {
            below.push_back(p.below);
            layer.push_back(p.layer);
        }
        mBelow.reset(new TestTexture(kSize, kSize, below));
        mBelowFlipped.reset(new TestTexture(kSize, kSize, below, true));
        mLayer.reset(new TestTexture(kSize, kSize, layer));
        mLayerFlipped.reset(new TestTexture(kSize, kSize, layer, true));
        for (const TestTexture* texture :
             {mBelow.get(), mBelowFlipped.get(), mLayer.get(), mLayerFlipped.get()}) {
            useNearest(*texture);
        }
    }

    void TearDown() override {
        mBelow.reset();
        mBelowFlipped.reset();
        mLayer.reset();
        mLayerFlipped.reset();
        GLTestFixture::TearDown();
    }

    // Compares every pixel with `expected(pair, read)` for each way of reading
    // the texels; reports the first few misses.
    template <typename Expected>
    void expectPixels(const Image& image, const std::string& what, int mode, Expected expected) {
        int misses = 0;
        const std::vector<PixelPair>& pairs = pairTable();
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (onHardMixThreshold(mode, pairs[i])) {
                continue;
            }
            const Rgba8 got = image.at(static_cast<int>(i % kSize), static_cast<int>(i / kSize));
            bool matched = false;
            for (Read read : kReads) {
                matched = matched || got.near(expected(pairs[i], read), kTolerance);
            }
            const Rgba8 want = expected(pairs[i], Read::kExact);
            if (!matched && ++misses <= 4) {
                ADD_FAILURE() << what << ", pair " << i << ": below " << pairs[i].below << ", layer "
                              << pairs[i].layer << ": expected " << want << ", got " << got;
            }
        }
        EXPECT_EQ(misses, 0) << what;
    }

    std::unique_ptr<TestTexture> mBelow;
    std::unique_ptr<TestTexture> mBelowFlipped;
    std::unique_ptr<TestTexture> mLayer;
    std::unique_ptr<TestTexture> mLayerFlipped;
};

// The whole-view placement of AEBlendPass.
void placeOverView(AEBlendPass& pass) {
    pass.setViewSize(kSize, kSize);
    pass.setSourceTextureSize(kSize, kSize);
}

Rgba8 expectedOver(int mode, const PixelPair& p, float opacity, Read read) {
    const double layerAlpha = texel(p.layer.a, read) * opacity;
    return toRgba8(
        Ref::composite(mode, rgbOf(p.below, read), texel(p.below.a, read), rgbOf(p.layer, read), layerAlpha));
}

class BlendModePixelTest : public BlendPassTest, public ::testing::WithParamInterface<int> {};

TEST_P(BlendModePixelTest, AEBlendPassMatchesReference) {
    const int mode = GetParam();
    const std::string name = BlendModes::GetBlendDisplayName(static_cast<BlendMode>(mode));
    AEBlendPass pass(nullptr);
    placeOverView(pass);
    pass.setBlendMode(static_cast<BlendMode>(mode));
    pass.setPreviousTexture(mBelow->glTexture());

    for (float opacity : {1.0f, 0.6f}) {
        clear(1.0f, 0.0f, 1.0f, 1.0f);
        pass.setAlpha(opacity);
        pass.draw(mLayer->glTexture(), TimeUnit());
        const Image image = readBack();
        expectPixels(image, name + " at opacity " + std::to_string(opacity), mode,
                     [&](const PixelPair& p, Read read) { return expectedOver(mode, p, opacity, read); });
        // Where both pixels are fully transparent: transparent black, never 0 / 0.
        EXPECT_EQ(image.at(kBothTransparent % kSize, kBothTransparent / kSize), Rgba8(0, 0, 0, 0)) << name;
    }
    expectNoGLError(name.c_str());
}

INSTANTIATE_TEST_SUITE_P(AllModes, BlendModePixelTest, ::testing::Range(0, kBlendModeCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string n = BlendModes::GetBlendName(static_cast<BlendMode>(info.param));
                             return n;
                         });

// The behaviours the formulas promise, checked on the drawn pixels directly.
TEST_F(BlendPassTest, ModeExtremes) {
    AEBlendPass pass(nullptr);
    placeOverView(pass);
    pass.setPreviousTexture(mBelow->glTexture());
    const std::vector<PixelPair>& pairs = pairTable();
    auto drawMode = [&](BlendMode mode) {
        pass.setBlendMode(mode);
        pass.draw(mLayer->glTexture(), TimeUnit());
        return readBack();
    };
    auto opaque = [](const PixelPair& p) { return p.below.a == 255 && p.layer.a == 255; };
    auto forChannels = [](const PixelPair& p, const Rgba8& got, auto check) {
        check(p.below.r, p.layer.r, got.r);
        check(p.below.g, p.layer.g, got.g);
        check(p.below.b, p.layer.b, got.b);
    };

    // Color Dodge: a layer channel of exactly 1 gives 1. Color Burn: 0 gives 0.
    Image dodge = drawMode(BlendModeColorDodge);
    Image burn = drawMode(BlendModeColorBurn);
    Image hardMix = drawMode(BlendModeHardMix);
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!opaque(pairs[i])) {
            continue;
        }
        const int x = static_cast<int>(i % kSize);
        const int y = static_cast<int>(i / kSize);
        forChannels(pairs[i], dodge.at(x, y), [&](int, int s, int got) {
            if (s == 255) {
                EXPECT_EQ(got, 255) << "Color Dodge, pair " << i;
            }
        });
        forChannels(pairs[i], burn.at(x, y), [&](int, int s, int got) {
            if (s == 0) {
                EXPECT_EQ(got, 0) << "Color Burn, pair " << i;
            }
        });
        forChannels(pairs[i], hardMix.at(x, y), [&](int, int, int got) {
            EXPECT_TRUE(got == 0 || got == 255) << "Hard Mix, pair " << i << ": " << got;
        });
    }

    // Hue over a grey layer keeps the base's lightness with no saturation:
    // base (200, 50, 100) has lightness (200 + 50) / 2 = 125.
    Image hue = drawMode(BlendModeHue);
    EXPECT_TRUE(hue.at(10, 0).near(Rgba8(125, 125, 125, 255), 1)) << hue.at(10, 0);
    // A black layer is grey too.
    EXPECT_TRUE(hue.at(11, 0).near(Rgba8(125, 125, 125, 255), 1)) << hue.at(11, 0);
}

TEST_F(BlendPassTest, FlippedTexturesAreReadUpright) {
    AEBlendPass pass(nullptr);
    placeOverView(pass);
    pass.setBlendMode(BlendModeMultiply);
    pass.setAlpha(0.8f);
    pass.setPreviousTexture(mBelowFlipped->glTexture());
    pass.draw(mLayerFlipped->glTexture(), TimeUnit());
    expectPixels(readBack(), "flipped inputs", BlendModeMultiply, [](const PixelPair& p, Read read) {
        return expectedOver(BlendModeMultiply, p, 0.8f, read);
    });
}

TEST_F(BlendPassTest, AffinePlacementInViewPixels) {
    // An 8 x 8 source moved by (4, 2) in a 16 x 16 view (y down) covers
    // x 4..11 and y 2..9; without a previous texture it is written as it is.
    std::vector<Rgba8> pixels;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            pixels.push_back(Rgba8(30 * x, 30 * y, 200, 255));
        }
    }
    TestTexture small(8, 8, pixels);
    AEBlendPass pass(nullptr);
    pass.setViewSize(kSize, kSize);
    pass.setSourceTextureSize(8, 8);
    pass.setTransForm(Affine(1.0f, 0.0f, 0.0f, 1.0f, 4.0f, 2.0f));
    pass.setAlpha(0.5f);
    clear(0.0f, 1.0f, 0.0f, 1.0f);
    pass.draw(small.glTexture(), TimeUnit());
    const Image image = readBack();
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool inside = x >= 4 && x < 12 && y >= 2 && y < 10;
            const Rgba8 want = inside ? Rgba8(30 * (x - 4), 30 * (y - 2), 200, 128) : Rgba8(0, 255, 0, 255);
            ASSERT_TRUE(image.at(x, y).near(want, 1)) << "(" << x << ", " << y << "): " << image.at(x, y);
        }
    }
}

TEST_F(BlendPassTest, EmptySourceDrawsNothing) {
    AEBlendPass pass(nullptr);
    placeOverView(pass);
    pass.setPreviousTexture(mBelow->glTexture());
    AEBlendPass2 pass2(nullptr);
    clear(0.0f, 0.0f, 1.0f, 1.0f);
    ScopedGLRecording recording;
    pass.draw(GLTexture(), TimeUnit());
    pass2.draw(GLTexture(), TimeUnit());
    EXPECT_EQ(recording->count("glDrawArrays"), 0u);
    EXPECT_EQ(recording->count("glLinkProgram"), 0u);
    EXPECT_EQ(pixelAt(3, 3), Rgba8(0, 0, 255, 255));
}

TEST_F(BlendPassTest, CopyKeepsSettingsButNoGLObjects) {
    AEBlendPass pass(nullptr);
    placeOverView(pass);
    pass.setBlendMode(BlendModeScreen);
    pass.setAlpha(0.6f);
    pass.setPreviousTexture(mBelow->glTexture());
    pass.draw(mLayer->glTexture(), TimeUnit());

    ScopedGLRecording recording;
    AEBlendPass copy(pass);
    EXPECT_EQ(recording->total(), 0u);
    clear();
    copy.draw(mLayer->glTexture(), TimeUnit());
    // The copy makes its own buffer; its program, of the same text, is the
    // one the original built on this context.
    EXPECT_EQ(recording->count("glLinkProgram"), 0u);
    EXPECT_EQ(recording->count("glGenBuffers"), 1u);
    expectPixels(readBack(), "copied pass", BlendModeScreen,
                 [](const PixelPair& p, Read read) { return expectedOver(BlendModeScreen, p, 0.6f, read); });
}

TEST_F(BlendPassTest, ShaderRebuiltOnlyWhenItsTextChanges) {
    TestTexture otherBelow(kSize, kSize, Rgba8(9, 9, 9, 255));
    AEBlendPass pass(nullptr);
    placeOverView(pass);
    ScopedGLRecording recording;
    pass.setPreviousTexture(mBelow->glTexture());
    pass.draw(mLayer->glTexture(), TimeUnit());
    EXPECT_EQ(recording->count("glLinkProgram"), 1u);

    // Another previous texture, the same mode: same text.
    pass.setPreviousTexture(otherBelow.glTexture());
    pass.setBlendMode(BlendModeNormal);
    pass.draw(mLayer->glTexture(), TimeUnit());
    EXPECT_EQ(recording->count("glLinkProgram"), 1u);

    // No previous texture any more, then another mode: two new texts.
    pass.setPreviousTexture(GLTexture());
    pass.draw(mLayer->glTexture(), TimeUnit());
    EXPECT_EQ(recording->count("glLinkProgram"), 2u);
    pass.setBlendMode(BlendModeScreen);
    pass.draw(mLayer->glTexture(), TimeUnit());
    EXPECT_EQ(recording->count("glLinkProgram"), 3u);

    // unprepare frees the program and the buffer; the next draw makes them again.
    pass.unprepare();
    EXPECT_EQ(recording->count("glDeleteProgram"), 3u);
    EXPECT_EQ(recording->count("glDeleteBuffers"), 1u);
    pass.draw(mLayer->glTexture(), TimeUnit());
    EXPECT_EQ(recording->count("glLinkProgram"), 4u);
}

TEST_F(BlendPassTest, ViewSizeSetsProjectionOnlyOnChange) {
    AEBlendPass pass(nullptr);
    pass.setViewSize(1920, 1080);
    // The view's centre-right edge maps to clip x = 1, the top edge to y = 1.
    const Vec4 corner = pass.projection() * Vec4(960.0f, 540.0f, 0.0f, 1.0f);
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-6f);

    Mat4 custom;
    custom.setScale(3.0f, 3.0f, 3.0f);
    pass.setProjection(custom);
    pass.setViewSize(1920, 1080);
    EXPECT_TRUE(pass.projection() == custom);
    pass.setViewSize(1280, 720);
    EXPECT_FALSE(pass.projection() == custom);
}

TEST_F(BlendPassTest, AEBlendPass2WritesTheLayersOwnAlpha) {
    const float opacity = 0.6f;
    const BlendMode modes[] = {BlendModeNormal,  BlendModeMultiply, BlendModeColorDodge,
                               BlendModeHardMix, BlendModeHue,      BlendModeLuminosity};
    AEBlendPass2 pass(nullptr);
    pass.setPreviousTexture(mBelow->glTexture());
    for (BlendMode mode : modes) {
        pass.setBlendMode(mode);
        for (bool applyAlpha : {true, false}) {
            pass.setAlpha(opacity, applyAlpha);
            clear(1.0f, 0.0f, 1.0f, 1.0f);
            pass.draw(mLayer->glTexture(), TimeUnit());
            const std::string what = BlendModes::GetBlendDisplayName(mode) +
                                     (applyAlpha ? " with" : " without") + " opacity in the alpha";
            expectPixels(readBack(), what, mode, [&](const PixelPair& p, Read read) {
                const double layerAlpha = texel(p.layer.a, read) * opacity;
                if (layerAlpha == 0.0) {
                    // A transparent layer pixel is written unchanged.
                    return Rgba8(p.layer.r, p.layer.g, p.layer.b, 0);
                }
                Ref::Rgba c = Ref::composite(mode, rgbOf(p.below, read), texel(p.below.a, read),
                                             rgbOf(p.layer, read), layerAlpha);
                c.a = applyAlpha ? layerAlpha : texel(p.layer.a, read);
                return toRgba8(c);
            });
        }
    }
}

TEST_F(BlendPassTest, AEBlendPass2RebuildsOnlyWhenApplyAlphaChanges) {
    AEBlendPass2 pass(nullptr);
    pass.setPreviousTexture(mBelow->glTexture());
    ScopedGLRecording recording;
    pass.setAlpha(0.5f, true);
    pass.draw(mLayer->glTexture(), TimeUnit());
    pass.setAlpha(0.7f, true);
    pass.draw(mLayer->glTexture(), TimeUnit());
    EXPECT_EQ(recording->count("glLinkProgram"), 1u);
    pass.setAlpha(0.7f, false);
    pass.draw(mLayer->glTexture(), TimeUnit());
    EXPECT_EQ(recording->count("glLinkProgram"), 2u);
}

TEST_F(BlendPassTest, AEBlendPass2PlacesItsQuadThroughTransformAndProjection) {
    // An 8 x 8 quad centred in a 16 x 16 orthographic view, moved right by 4
    // and up by 2 (GL space, y up): it covers x 8..15 and, from the top, y 2..9.
    TestTexture red(4, 4, Rgba8(255, 0, 0, 255));
    AEBlendPass2 pass(nullptr);
    Mat4 projection;
    projection.setOrtho(-8.0f, 8.0f, 8.0f, -8.0f, -1.0f, 100.0f);
    pass.setProjection(projection);
    pass.setSourceTextureSize(Vec2(8.0f, 8.0f));
    pass.setTransForm(Affine(1.0f, 0.0f, 0.0f, 1.0f, 4.0f, 2.0f));
    clear(0.0f, 0.0f, 0.0f, 1.0f);
    pass.draw(red.glTexture(), TimeUnit());
    const Image image = readBack();
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool inside = x >= 8 && y >= 2 && y < 10;
            EXPECT_EQ(image.at(x, y), inside ? Rgba8(255, 0, 0, 255) : Rgba8(0, 0, 0, 255)) << x << ", " << y;
        }
    }
}

} // namespace
} // namespace Core
} // namespace Orvane
