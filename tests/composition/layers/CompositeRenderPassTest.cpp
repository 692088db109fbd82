/*
 * Draws one layer through CompositeRenderPass into a small framebuffer and compares the pixels
 * read back with a formula computed on the CPU. The fixture builds config, manager, layer and pass
 * in that order, and makeLayer() swaps the last two when a case needs another type, size or a
 * clean state. A test sets up the pass, calls drawFrame() with the texture that lies below, and
 * compares with composite() or ResampleReference. Where the picture can't tell how it was made,
 * the GL calls are recorded and counted instead: edge ring, copy of what lies below, shader links.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "composition/layers/CompositeRenderPass.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "foundation/Mat4.h"
#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"
#include "template/Config.h"

namespace Orvane {
namespace Core {
namespace {

using Test::GLCall;
using Test::Image;
using Test::Rgba8;
using Test::ScopedGLRecording;
using Test::TestTexture;

// Small enough to compare whole frames pixel by pixel. The placements and expected rows in the
// tests are worked out for 8.
constexpr int kCompositeSize = 8;
// Allowed difference in 8-bit steps, for rounding between the shader and the CPU formula.
constexpr int kTolerance = 2;
constexpr double kPi = 3.14159265358979323846;

const Rgba8 kRed(255, 0, 0, 255);
const Rgba8 kBlue(0, 0, 255, 255);

// A straight-alpha colour with channels from 0 to 1, in double so that the reference adds no
// rounding of its own before toRgba8().
struct Rgba {
    double r, g, b, a;
};

Rgba8 toRgba8(const Rgba& c) {
    return Rgba8::fromFloats(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                             static_cast<float>(c.a));
}

// 255 becomes 1.0 and 128 becomes 0.502, the value that appears in the expected colours below.
Rgba toFloats(const Rgba8& c) {
    return {c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
}

// Straight-alpha compositing of a layer colour (alpha as) over a colour below,
// with blend function f: A = as + ab (1 - as),
// C = (1 - as/A) Cb + as/A ((1 - ab) Cs + ab f(Cb, Cs)).
Rgba composite(const Rgba& below, const Rgba& layer, double as, const std::function<double(double, double)>& f) {
    // With as = 0.5 this gives 1 over an opaque pixel and 0.5 over an empty one.
    const double a = as + below.a * (1.0 - as);
    // Both sides are fully transparent; the division as / a below would have no value.
    if (a == 0.0) {
        return {0.0, 0.0, 0.0, 0.0};
    }
    auto channel = [&](double cb, double cs) {
        // Red at 0.5 over opaque blue gives 0.5 x 0 + 0.5 x 1 = 0.5 in red. Over an empty pixel as
        // / a is 1 and below.a is 0, so the layer's colour comes out unchanged.
        return (1.0 - as / a) * cb + as / a * ((1.0 - below.a) * cs + below.a * f(cb, cs));
    };
    return {channel(below.r, layer.r), channel(below.g, layer.g), channel(below.b, layer.b), a};
}

// The Normal blend function ignores the colour below; composite() alone does the mixing by alpha.
double normal(double, double s) {
    return s;
}

// A composition of kCompositeSize x kCompositeSize with one layer of content, drawn by the
// layer's composite pass into the fixture's destination.
class CompositeRenderPassTest : public Test::GLTestFixture {
protected:
    CompositeRenderPassTest() : GLTestFixture(kCompositeSize, kCompositeSize) {}

    void SetUp() override {
        // The base fixture comes first, since everything after it may make GL calls.
        GLTestFixture::SetUp();
        mConfig = std::make_unique<Config>(kCompositeSize, kCompositeSize, 25.0, 10, "main", kTemplateTypeNormal);
        mManager = std::make_unique<RenderManager>(mConfig.get(), false, 0u, -1);
        ASSERT_TRUE(mManager->isValid());
        makeLayer(kLayerTypeAV, kCompositeSize, kCompositeSize);
    }

    // Releases in the reverse order of creation, because pass, layer and manager each hold a
    // pointer to the object made before them. The base fixture goes last, when nothing that may
    // own GL objects is left.
    void TearDown() override {
        mPass.reset();
        mLayer.reset();
        mManager.reset();
        mConfig.reset();
        GLTestFixture::TearDown();
    }

    // Replaces layer and pass together, so settings from an earlier case are gone. Textures,
    // transform and matte have to be set again after it.
    void makeLayer(long type, int width, int height) {
        // The old pass points at the old layer, so it has to go before the assignment below
        // destroys that layer.
        mPass.reset();
        mLayer = std::make_unique<RenderLayer>(mManager.get(), type, false);
        mLayer->setWidth(width);
        mLayer->setHeight(height);
        mPass = std::make_unique<CompositeRenderPass>(mLayer.get(), BlendModeNormal, kTrackMatteNone, 0, 0, false);
        Mat4 ortho;
        // The view runs from -4 to 4 on both axes with the origin in the middle, which matches the
        // centred transforms that fromAE() returns.
        ortho.setOrtho(-kCompositeSize / 2.0f, kCompositeSize / 2.0f, kCompositeSize / 2.0f, -kCompositeSize / 2.0f, -1.0f, 100.0f);
        mPass->setProjection(ortho);
    }

    // A transform given in composition pixels (y down) as the pass takes it:
    // in the centred GL convention.
    static Mat4 fromAE(const Mat4& ae) {
        const Mat4 toGL = Mat4::getAEToGLConversionMatrix(kCompositeSize, kCompositeSize);
        Mat4 toAE;
        toGL.getInverse(toAE);
        // Read from the right: a centred GL point goes to composition pixels, is moved there, and
        // comes back. An identity transform therefore stays an identity.
        return toGL * ae * toAE;
    }

    // Scale about the layer's top-left, placed at (x, y), turned by `degrees`
    // about the layer's centre.
    static Mat4 place(float scale, float x, float y, float degrees = 0.0f, float layerSize = kCompositeSize) {
        // Calls written later act on the layer first: its centre moves to the origin, it is
        // turned, moved back, scaled and at last placed. place(2.5, 0, 0, 0, 4) thus spreads a 4 x
        // 4 layer over 10 x 10 pixels from the top-left.
        Mat4 ae;
        ae.translate(x, y, 0.0f);
        ae.scale(scale, scale, 1.0f);
        // layerSize has to match the layer, or the turn would be about a point other than its
        // centre. Without a turn the two half-size shifts cancel out.
        ae.translate(layerSize / 2.0f, layerSize / 2.0f, 0.0f);
        ae.rotateZ(static_cast<float>(degrees * kPi / 180.0));
        ae.translate(-layerSize / 2.0f, -layerSize / 2.0f, 0.0f);
        return fromAE(ae);
    }

    // An empty GLTexture as previous means that nothing lies below. Errors are checked before
    // reading back, so that one raised by the draw is reported as such.
    Image drawFrame(GLTexture previous) {
        mPass->draw(previous, TimeUnit(0LL, 25.0));
        expectNoGLError("draw");
        return readBack();
    }

    std::unique_ptr<Config> mConfig;
    std::unique_ptr<RenderManager> mManager;
    std::unique_ptr<RenderLayer> mLayer;
    std::unique_ptr<CompositeRenderPass> mPass;
};

TEST_F(CompositeRenderPassTest, StraightAlphaCompositing) {
    auto multiply = [](double b, double s) { return b * s; };
    auto screen = [](double b, double s) { return 1.0 - (1.0 - b) * (1.0 - s); };
    // The expected colour is either written out or taken from composite(), with as being the
    // content's alpha times the opacity, such as 200 / 255 x 0.8 = 0.627.
    struct Case {
        const char* name;
        long layerType;
        BlendMode mode;
        bool final;
        Rgba8 below;
        Rgba8 content;
        float opacity;
        Rgba expected;
    } cases[] = {
        {"normal", kLayerTypeAV, BlendModeNormal, true, kBlue, kRed, 0.5f, {0.5, 0.0, 0.5, 1.0}},
        {"multiply", kLayerTypeAV, BlendModeMultiply, true, kBlue, kRed, 0.5f, {0.0, 0.0, 0.5, 1.0}},
        // Nothing below: the layer's colour stays, its alpha is the opacity.
        {"transparent below", kLayerTypeAV, BlendModeNormal, true, Rgba8(0, 0, 0, 0), kRed, 0.5f,
         {1.0, 0.0, 0.0, 0.5}},
        {"screen over half alpha", kLayerTypeAV, BlendModeScreen, true, Rgba8(0, 255, 0, 128), kRed, 0.5f,
         composite(toFloats(Rgba8(0, 255, 0, 128)), {1, 0, 0, 1}, 0.5, screen)},
        {"multiply formula", kLayerTypeAV, BlendModeMultiply, true, Rgba8(255, 128, 64, 255),
         Rgba8(128, 255, 0, 200), 0.8f,
         composite(toFloats(Rgba8(255, 128, 64, 255)), toFloats(Rgba8(128, 255, 0, 200)), 200 / 255.0 * 0.8,
                   multiply)},
        // Not final: no opacity, and the layer's own alpha is written.
        {"not final", kLayerTypeAV, BlendModeNormal, false, kBlue, Rgba8(255, 0, 0, 128), 0.3f,
         {0.502, 0.0, 0.498, 0.502}},
        // An adjustment layer's picture replaces what lies below as far as
        // its coverage and opacity reach.
        {"adjustment", kLayerTypeAV | kLayerTypeAdjustment, BlendModeNormal, true, kBlue, Rgba8(255, 0, 0, 128),
         1.0f, {1.0, 0.0, 0.0, 0.502}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pass for each case, as the layer type differs and no setting may carry over.
        makeLayer(c.layerType, kCompositeSize, kCompositeSize);
        TestTexture below(kCompositeSize, kCompositeSize, c.below);
        TestTexture content(kCompositeSize, kCompositeSize, c.content);
        mPass->setBlendMode(c.mode);
        // In the "not final" case the opacity of 0.3 has no say: red with alpha 128 / 255 = 0.502
        // over blue leaves 0.502 red and 1 - 0.502 = 0.498 blue.
        mPass->setDrawAsFinal(c.final);
        mPass->setAlpha(c.opacity);
        mPass->setSourceTexture(content.glTexture());
        clear(0.3f, 0.3f, 0.3f, 0.3f); // must be overwritten everywhere
        const Image image = drawFrame(below.glTexture());
        const Rgba8 expected = toRgba8(c.expected);
        for (int y = 0; y < kCompositeSize; ++y) {
            for (int x = 0; x < kCompositeSize; ++x) {
                ASSERT_TRUE(image.at(x, y).near(expected, kTolerance))
                    << "(" << x << "," << y << ") " << image.at(x, y) << " expected " << expected;
            }
        }
    }
}

// Pins orientation for content, what lies below and placement: the content's
// top-left lands on the composition's top-left whichever way the textures are
// stored, and what the layer leaves uncovered shows what lies below.
TEST_F(CompositeRenderPassTest, LayerLandsWhereItIsPlaced) {
    // Four different colours, so that any flip or turn of the content moves at least one of them:
    // red, green in the top row, yellow, white in the bottom row.
    const Rgba8 quadrant[4] = {kRed, Rgba8(0, 255, 0, 255), Rgba8(255, 255, 0, 255), Rgba8(255, 255, 255, 255)};
    std::vector<Rgba8> contentPixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Pixel (3, 1) gives 0 x 2 + 1 = 1, green; pixel (0, 2) gives 1 x 2 + 0 = 2, yellow.
            contentPixels.push_back(quadrant[(y / 2) * 2 + x / 2]);
        }
    }
    // Below: top half cyan, bottom half blue.
    const Rgba8 cyan(0, 255, 255, 255);
    std::vector<Rgba8> belowPixels;
    for (int i = 0; i < kCompositeSize * kCompositeSize; ++i) {
        belowPixels.push_back(i / kCompositeSize < kCompositeSize / 2 ? cyan : kBlue);
    }
    // The flags change how a texture is stored, not what it shows, so the expected picture doesn't
    // depend on them.
    struct Case {
        bool contentFlipped;
        bool belowFlipped;
        int x;
        int y;
    } cases[] = {{false, false, 0, 0}, {true, false, 0, 0}, {false, true, 0, 0}, {true, true, 4, 4}, {false, false, 2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.contentFlipped << c.belowFlipped << " at " << c.x << "," << c.y);
        makeLayer(kLayerTypeAV, 4, 4);
        TestTexture content(4, 4, contentPixels, c.contentFlipped);
        TestTexture below(kCompositeSize, kCompositeSize, belowPixels, c.belowFlipped);
        mPass->setSourceTexture(content.glTexture());
        // The layer is 4 pixels wide here, not the default size of place(), so its size is passed
        // along.
        mPass->setTransform(place(1.0f, static_cast<float>(c.x), static_cast<float>(c.y), 0.0f, 4.0f));
        mPass->setAlpha(0.5f); // what lies below shows through the layer too
        clear();
        const Image image = drawFrame(below.glTexture());
        for (int y = 0; y < kCompositeSize; ++y) {
            for (int x = 0; x < kCompositeSize; ++x) {
                // Position inside the layer. With the layer at (4, 4), pixel (5, 6) becomes (1,
                // 2), which lies in the yellow quadrant.
                const int lx = x - c.x;
                const int ly = y - c.y;
                const bool inside = lx >= 0 && lx < 4 && ly >= 0 && ly < 4;
                const Rgba8 under = y < kCompositeSize / 2 ? cyan : kBlue;
                // The content is opaque, so its alpha is just the opacity 0.5. Red over cyan gives
                // 0.5 in all three colour channels.
                const Rgba8 expected =
                    inside ? toRgba8(composite(toFloats(under), toFloats(quadrant[(ly / 2) * 2 + lx / 2]), 0.5, normal))
                           : under;
                ASSERT_TRUE(image.at(x, y).near(expected, kTolerance))
                    << "(" << x << "," << y << ") " << image.at(x, y) << " expected " << expected;
            }
        }
    }
}

// The matte covers the top half of the frame (identity matte transform); the
// bottom half is outside it, where the matte reads as transparent.
TEST_F(CompositeRenderPassTest, TrackMattes) {
    auto luma = [](const Rgba8& m) { return (0.299 * m.r + 0.587 * m.g + 0.114 * m.b) / 255.0; };
    // Opacity that a matte pixel leaves to the layer. Grey has alpha 0.502 and luma 0.502, so a
    // luma matte gives 0.252 and its inverse 0.748. Orange at matte alpha 0.5 has a = 0.375 and
    // luma 0.487, so the inverted luma matte gives 1 - 0.182 = 0.818.
    auto alphaFor = [&](TrackMatteType type, const Rgba8& m, double matteAlpha) {
        const double a = m.a / 255.0 * matteAlpha;
        switch (type) {
        case kTrackMatteAlpha:
            return a;
        case kTrackMatteAlphaInverted:
            return 1.0 - a;
        case kTrackMatteLuma:
            return luma(m) * a;
        case kTrackMatteLumaInverted:
            return 1.0 - luma(m) * a;
        default:
            return 1.0;
        }
    };
    const Rgba8 grey(128, 128, 128, 128);
    const Rgba8 orange(200, 100, 50, 191);
    struct Case {
        TrackMatteType type;
        Rgba8 matte;
        float matteAlpha;
    } cases[] = {
        {kTrackMatteAlpha, grey, 1.0f},      {kTrackMatteAlphaInverted, grey, 1.0f},
        {kTrackMatteLuma, grey, 1.0f},       {kTrackMatteLumaInverted, grey, 1.0f},
        {kTrackMatteLuma, orange, 1.0f},     {kTrackMatteLumaInverted, orange, 1.0f},
        {kTrackMatteAlpha, orange, 0.5f},    {kTrackMatteLumaInverted, orange, 0.5f},
    };
    TestTexture below(kCompositeSize, kCompositeSize, kBlue);
    TestTexture content(kCompositeSize, kCompositeSize, kRed);
    // The same pass serves all these cases, so each round sets every matte property anew.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " matte " << c.matte << " x " << c.matteAlpha);
        TestTexture matte(kCompositeSize, kCompositeSize / 2, c.matte);
        mPass->setSourceTexture(content.glTexture());
        mPass->setMatteType(c.type);
        mPass->setMatteTexture(matte.glTexture());
        mPass->setMatteTransform(Mat4());
        // The size equals the texture's, 8 x 4, so under the identity transform the matte ends
        // exactly between rows 3 and 4.
        mPass->setMatteSize(Vec2(kCompositeSize, kCompositeSize / 2));
        mPass->setMatteAlpha(c.matteAlpha);
        const Image image = drawFrame(below.glTexture());
        const double inside = alphaFor(c.type, c.matte, c.matteAlpha);
        // Outside the matte alpha and luma are both 0: plain mattes give opacity 0 and leave blue,
        // inverted ones give 1 and show red.
        const double outside = alphaFor(c.type, Rgba8(0, 0, 0, 0), 1.0);
        const Rgba8 top = toRgba8(composite({0, 0, 1, 1}, {1, 0, 0, 1}, inside, normal));
        const Rgba8 bottom = toRgba8(composite({0, 0, 1, 1}, {1, 0, 0, 1}, outside, normal));
        // Checks both sides of the matte's border, rows 3 and 4, and the frame's outer rows, so a
        // border off by one row or a flipped matte fails.
        for (int x : {0, kCompositeSize - 1}) {
            EXPECT_TRUE(image.at(x, 0).near(top, kTolerance)) << image.at(x, 0) << " expected " << top;
            EXPECT_TRUE(image.at(x, kCompositeSize / 2 - 1).near(top, kTolerance)) << image.at(x, kCompositeSize / 2 - 1);
            EXPECT_TRUE(image.at(x, kCompositeSize / 2).near(bottom, kTolerance)) << image.at(x, kCompositeSize / 2);
            EXPECT_TRUE(image.at(x, kCompositeSize - 1).near(bottom, kTolerance)) << image.at(x, kCompositeSize - 1);
        }
    }
}

// Without a usable matte (no texture, or a transform that collapses an axis)
// the matte opacity is 0: alpha and luma mattes hide the layer, inverted ones
// show it fully.
TEST_F(CompositeRenderPassTest, MissingOrCollapsedMatte) {
    TestTexture below(kCompositeSize, kCompositeSize, kBlue);
    TestTexture content(kCompositeSize, kCompositeSize, kRed);
    // Used normally, an opaque white matte would give the opposite result for all four types, so a
    // collapsed matte that was sampled after all would be noticed.
    TestTexture matte(kCompositeSize, kCompositeSize, Rgba8(255, 255, 255, 255));
    Mat4 collapsed;
    // A scale of 0 in y can't be inverted, so a frame position has no matching place in the matte.
    collapsed.setScale(1.0f, 0.0f, 1.0f);
    for (bool missing : {true, false}) {
        for (TrackMatteType type : {kTrackMatteAlpha, kTrackMatteAlphaInverted, kTrackMatteLuma,
                                    kTrackMatteLumaInverted}) {
            SCOPED_TRACE(testing::Message() << (missing ? "missing" : "collapsed") << " type " << type);
            makeLayer(kLayerTypeAV, kCompositeSize, kCompositeSize);
            mPass->setSourceTexture(content.glTexture());
            mPass->setMatteType(type);
            mPass->setMatteTexture(missing ? GLTexture() : matte.glTexture());
            // The missing case gets a sound transform and the collapsed case a real texture, so
            // each round tests one cause by itself.
            mPass->setMatteTransform(missing ? Mat4() : collapsed);
            mPass->setMatteSize(Vec2(kCompositeSize, kCompositeSize));
            const Image image = drawFrame(below.glTexture());
            const bool shown = type == kTrackMatteAlphaInverted || type == kTrackMatteLumaInverted;
            EXPECT_TRUE(image.at(3, 3).near(shown ? kRed : kBlue, kTolerance)) << image.at(3, 3);
        }
    }
}

// A turned layer draws its quad and then the anti-aliased ring (a strip of 10
// vertices for the 4 corners); an unturned one draws its quad only.
TEST_F(CompositeRenderPassTest, EdgeRingOnlyForRotatedLayers) {
    // The turn of 5e-6 degrees is there because it must count as none: a tiny rounding error in a
    // transform shouldn't bring in the ring.
    struct Case {
        float degrees;
        bool drawEdge;
        bool ring;
    } cases[] = {{0.0f, true, false}, {30.0f, true, true}, {30.0f, false, false}, {5e-6f, true, false},
                 {45.0f, true, true}};
    TestTexture content(4, 4, kRed);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees, edge " << c.drawEdge);
        makeLayer(kLayerTypeAV, 4, 4);
        mPass->setSourceTexture(content.glTexture());
        mPass->setDrawEdge(c.drawEdge);
        // The 4 x 4 layer at (2, 2) has its centre on the frame's centre (4, 4). Its corners reach
        // 2.83 pixels from there, so at any angle pixel (3, 3) stays inside and pixel (0, 0),
        // almost 5 away, stays outside.
        mPass->setTransform(place(1.0f, 2.0f, 2.0f, c.degrees, 4.0f));
        clear();
        Image image;
        std::vector<GLCall> draws;
        {
            // Recorded calls still reach the driver, as the picture is read back. The clear stays
            // outside the block, and the draws are copied out because the recorder ends with it.
            ScopedGLRecording rec;
            image = drawFrame(GLTexture());
            draws = rec->callsTo("glDrawArrays");
            EXPECT_EQ(rec->count("glDrawElements"), 0u);
        }
        // Nothing lies below, so no copy is drawn and the count is the quad plus, if expected, the
        // ring.
        ASSERT_EQ(draws.size(), c.ring ? 2u : 1u);
        EXPECT_EQ(draws[0].i(0), GL_TRIANGLE_STRIP);
        // Argument 2 of glDrawArrays is the vertex count, argument 0 the primitive type.
        EXPECT_EQ(draws[0].i(2), 4);
        if (c.ring) {
            EXPECT_EQ(draws[1].i(2), 10);
        }
        // The ring's coverage fades the border; hard edges leave only opaque
        // and empty pixels.
        bool partial = false;
        for (int y = 0; y < kCompositeSize; ++y) {
            for (int x = 0; x < kCompositeSize; ++x) {
                const int a = image.at(x, y).a;
                // Values up to 20 and from 235 on pass as empty and opaque, so that small
                // deviations don't count as a faded edge.
                partial = partial || (a > 20 && a < 235);
            }
        }
        EXPECT_EQ(partial, c.ring);
        EXPECT_TRUE(image.at(3, 3).near(kRed, kTolerance)) << image.at(3, 3);
        EXPECT_EQ(image.at(0, 0).a, 0);
    }
}

// What lies below is copied first unless the layer covers the whole frame
// (corners within a quarter pixel count as covered), is 2D, unmasked and final.
TEST_F(CompositeRenderPassTest, CopiesWhatLiesBelowOnlyWhenNeeded) {
    // At scale (8 - 0.2) / 8 = 0.975 the far corner lies at 7.8, within the quarter pixel. At 7 /
    // 8 = 0.875 it lies at 7 and counts as uncovered.
    struct Case {
        const char* name;
        long layerType;
        float scale;
        bool stencil;
        bool withBelow;
        bool copy;
    } cases[] = {
        {"covers exactly", kLayerTypeAV, 1.0f, false, true, false},
        {"0.2 px short", kLayerTypeAV, (kCompositeSize - 0.2f) / kCompositeSize, false, true, false},
        {"1 px short", kLayerTypeAV, (kCompositeSize - 1.0f) / kCompositeSize, false, true, true},
        {"stencil", kLayerTypeAV, 1.0f, true, true, true},
        {"3D", kLayerTypeAV | kLayerType3D, 1.0f, false, true, true},
        {"nothing below", kLayerTypeAV, (kCompositeSize - 1.0f) / kCompositeSize, false, false, false},
    };
    TestTexture below(kCompositeSize, kCompositeSize, kBlue);
    TestTexture content(kCompositeSize, kCompositeSize, kRed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeLayer(c.layerType, kCompositeSize, kCompositeSize);
        mPass->setSourceTexture(content.glTexture());
        mPass->setTransform(place(c.scale, 0.0f, 0.0f));
        mPass->setEnableStencil(c.stencil);
        // The check looks at the placement alone: it is true for the stencil and 3D cases too,
        // which still need the copy. The limit 0.9 parts 1.0 and 0.975 from 0.875.
        EXPECT_EQ(mPass->checkFullScreenDraw(), c.scale > 0.9f);
        clear();
        Image image;
        size_t copies = 0;
        {
            ScopedGLRecording rec;
            image = drawFrame(c.withBelow ? below.glTexture() : GLTexture());
            for (const GLCall& call : rec->callsTo("glDrawArrays")) {
                // The copy is told apart by its primitive: it draws a triangle fan, the layer's
                // quad a triangle strip.
                copies += call.i(0) == GL_TRIANGLE_FAN ? 1 : 0;
            }
        }
        EXPECT_EQ(copies, c.copy ? 1u : 0u);
        EXPECT_TRUE(image.at(0, 0).near(kRed, kTolerance)) << image.at(0, 0);
        // At scale 0.875 the layer ends at x = 7, so column 7 belongs to what lies below. With the
        // copy left out it would keep the cleared colour.
        if (c.copy && c.scale < 0.9f) {
            // The uncovered column shows what lies below.
            EXPECT_TRUE(image.at(kCompositeSize - 1, 3).near(kBlue, kTolerance)) << image.at(kCompositeSize - 1, 3);
        }
    }
}

// CPU reference of the content filters on a 4 x 4 texture (rows top first).
class ResampleReference {
public:
    explicit ResampleReference(const std::vector<Rgba8>& topRowFirst) : mPixels(topRowFirst) {}

    // Texel (ix, iy) with iy counted from the bottom row, as v is.
    Rgba texel(int ix, int iy) const {
        // Indexes beyond the border repeat the edge texel, as the filters reach up to two texels
        // past the sampling point.
        ix = std::min(std::max(ix, 0), 3);
        iy = std::min(std::max(iy, 0), 3);
        // The pixels are stored top row first while iy counts from the bottom: iy = 0 reads row 3,
        // indexes 12 to 15.
        return toFloats(mPixels[static_cast<size_t>((3 - iy) * 4 + ix)]);
    }

    // Falls from 1 at distance 0 to 0.5 at 1 and 0 at 2. There is no clamp because sample() passes
    // distances from -2 to 2 only.
    static double triangular(double t) {
        t = t / 2.0;
        return t < 0.0 ? t + 1.0 : 1.0 - t;
    }
    static double bell(double x) {
        // Squeezes the distances -2 to 2 into -1.5 to 1.5, the width of the bell. The weight is
        // 0.75 at distance 0 and 0.5 x 0.75 x 0.75 = 0.281 at 1.
        const double f = (x / 2.0) * 1.5;
        if (f > -1.5 && f < -0.5) {
            return 0.5 * (f + 1.5) * (f + 1.5);
        }
        if (f > -0.5 && f < 0.5) {
            return 0.75 - f * f;
        }
        if (f > 0.5 && f < 1.5) {
            return 0.5 * (f - 1.5) * (f - 1.5);
        }
        return 0.0;
    }

    // Colour at (u, v), both from 0 to 1 with v pointing up. Modes 0 to 3 match the values that
    // resampleMode() reports in the test below.
    Rgba sample(int mode, double u, double v) const {
        const double fx = u * 4.0;
        const double fy = v * 4.0;
        if (mode == 0) { // hardware bilinear: texel centres at (i + 0.5) / 4
            const double x = fx - 0.5;
            const double y = fy - 0.5;
            // floor() rather than a cast, because x is negative near the left border: u = 0.05
            // gives x = -0.3, which needs x0 = -1 and a weight of 0.7. A cast would give 0.
            const int x0 = static_cast<int>(std::floor(x));
            const int y0 = static_cast<int>(std::floor(y));
            return mix(mix(texel(x0, y0), texel(x0 + 1, y0), x - x0), mix(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), x - x0),
                       y - y0);
        }
        // The other modes take no half-texel step. At fx = 1.3 mode 1 mixes texels 1 and 2 by 0.3,
        // where mode 0 mixes 0 and 1 by 0.8.
        const int nx = static_cast<int>(fx);
        const int ny = static_cast<int>(fy);
        const double a = fx - std::floor(fx);
        const double b = fy - std::floor(fy);
        if (mode == 1) {
            return mix(mix(texel(nx, ny), texel(nx + 1, ny), a), mix(texel(nx, ny + 1), texel(nx + 1, ny + 1), a), b);
        }
        double (*kernel)(double) = mode == 2 ? triangular : bell;
        Rgba sum = {0, 0, 0, 0};
        double weights = 0.0;
        // Four texels per axis, one before the sampling point's texel and two after it, weighted
        // by distance.
        for (int m = -1; m <= 2; ++m) {
            for (int n = -1; n <= 2; ++n) {
                // Both kernels are symmetric, so the sign in front of the vertical distance
                // doesn't change the weight.
                const double w = kernel(m - a) * kernel(-(n - b));
                const Rgba t = texel(nx + m, ny + n);
                sum = {sum.r + t.r * w, sum.g + t.g * w, sum.b + t.b * w, sum.a + t.a * w};
                weights += w;
            }
        }
        // The weights don't add up to 1, so the sum has to be divided. For the triangle at a = 0.3
        // they are 0.35, 0.85, 0.65 and 0.15, which is 2 per axis and 4 in all.
        return {sum.r / weights, sum.g / weights, sum.b / weights, sum.a / weights};
    }

private:
    static Rgba mix(const Rgba& p, const Rgba& q, double t) {
        return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
    }

    std::vector<Rgba8> mPixels;
};

// A 4 x 4 texture magnified 2.5 times: every pixel compared with the filter's
// formula. An unknown mode falls back to 0 and is logged once however often it
// is set; without advanced resampling every mode is 0.
TEST_F(CompositeRenderPassTest, ResampleModes) {
    std::vector<Rgba8> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Red and green rise in steps of 85 from 0 to 255, which shows where a sample was
            // taken; blue alternates between neighbours, which brings out how strongly a filter
            // smooths.
            pixels.push_back(Rgba8(x * 85, y * 85, ((x + y) % 2) * 255, 255));
        }
    }
    const ResampleReference reference(pixels);
    TestTexture content(4, 4, pixels);
    struct Case {
        int requested;
        bool advanced;
        int expected;
    } cases[] = {{0, true, 0}, {1, true, 1}, {2, true, 2}, {3, true, 3}, {7, true, 0}, {-1, true, 0}, {3, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.requested << (c.advanced ? "" : " not advanced"));
        makeLayer(kLayerTypeAV, 4, 4);
        // The switch belongs to the manager, which outlives makeLayer(), so it has to be set in
        // every round.
        mManager->setEnableAdvanceResample(c.advanced);
        mPass->setSourceTexture(content.glTexture());
        mPass->setTransform(place(2.5f, 0.0f, 0.0f, 0.0f, 4.0f));
        testing::internal::CaptureStderr();
        Image image;
        // The mode is set again before each of three frames, so a message printed on every call
        // would be counted three times.
        for (int frame = 0; frame < 3; ++frame) {
            mPass->setResampleMode(static_cast<LayerResampleMode>(c.requested));
            image = drawFrame(GLTexture());
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(mPass->resampleMode(), c.expected);
        const std::string line = "unknown resample mode " + std::to_string(c.requested);
        size_t lines = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++lines;
        }
        // A message is due for 7 and -1, which are unknown. Mode 3 without advanced resampling
        // also ends as 0, but it is a known mode and stays silent.
        EXPECT_EQ(lines, c.expected != c.requested && c.advanced ? 1u : 0u) << log;

        for (int y = 0; y < kCompositeSize; ++y) {
            for (int x = 0; x < kCompositeSize; ++x) {
                // Undoes the placement for the pixel's centre: divided by the scale 2.5 and the 4
                // texels, x = 0 gives 0.05 and x = 7 gives 0.75. v is turned round, as y counts
                // from the top.
                const double u = (x + 0.5) / 2.5 / 4.0;
                const double v = 1.0 - (y + 0.5) / 2.5 / 4.0;
                const Rgba8 expected = toRgba8(reference.sample(c.expected, u, v));
                ASSERT_TRUE(image.at(x, y).near(expected, kTolerance))
                    << "(" << x << "," << y << ") " << image.at(x, y) << " expected " << expected;
            }
        }
    }
    // The filters differ enough for the comparison above to tell them apart.
    for (int m = 1; m < 4; ++m) {
        int largest = 0;
        for (int i = 0; i < 16; ++i) {
            const double u = (i % 4 + 0.3) / 4.0;
            const double v = (i / 4 + 0.3) / 4.0;
            // Compares each mode with the one before it at one point in each of the 16 texels and
            // keeps the widest gap.
            largest = std::max(largest, toRgba8(reference.sample(m, u, v)).maxDifference(
                                            toRgba8(reference.sample(m - 1, u, v))));
        }
        // The gap must exceed 6 steps, well over the tolerance of 2, or a pass running the
        // neighbouring filter could go unnoticed.
        EXPECT_GT(largest, 3 * kTolerance) << "modes " << m - 1 << " and " << m;
    }
}

// A shader is built only when its text changes, never per frame, and a
// switch back to a text built a moment ago reuses that program: each step
// changes something and then draws three frames.
TEST_F(CompositeRenderPassTest, ShaderRebuiltOnlyWhenItsTextChanges) {
    TestTexture below(kCompositeSize, kCompositeSize, kBlue);
    TestTexture otherBelow(kCompositeSize, kCompositeSize, Rgba8(0, 255, 0, 255));
    TestTexture content(kCompositeSize, kCompositeSize, kRed);
    TestTexture depthA(kCompositeSize, kCompositeSize, Rgba8(255, 255, 255, 255));
    TestTexture depthB(kCompositeSize, kCompositeSize, Rgba8(255, 255, 255, 255));
    // The steps change this variable by reference and the loop below draws over whatever it then
    // holds.
    GLTexture previous = below.glTexture();
    mPass->setSourceTexture(content.glTexture());
    // These references stay good because this test doesn't call makeLayer(), which would replace
    // both objects.
    CompositeRenderPass& pass = *mPass;
    RenderLayer& layer = *mLayer;
    // Steps build on each other: every one starts from the state and the programs that the earlier
    // ones left, so moving or removing one can change the link counts after it. links is the total
    // over a step's three frames.
    struct Step {
        const char* name;
        std::function<void()> change;
        size_t links;
    } steps[] = {
        // Stencil forces the copy of what lies below, whose shader is built once too.
        {"first frames", [&] { pass.setEnableStencil(true); }, 2},
        {"plain setters",
         [&] {
             // These values may change from frame to frame, so none of them may be part of the
             // shader's text.
             pass.setEnableStencil(false);
             pass.setAlpha(0.4f);
             pass.setDrawEdge(false);
             pass.setTransform(place(1.0f, 0.0f, 0.0f));
             pass.setSourceSize(kCompositeSize, kCompositeSize);
             pass.setMatteAlpha(0.5f);
         },
         0},
        {"same blend mode", [&] { pass.setBlendMode(BlendModeNormal); }, 0},
        {"other texture below", [&] { previous = otherBelow.glTexture(); }, 0},
        {"nothing below", [&] { previous = GLTexture(); }, 1},
        {"something below again", [&] { previous = below.glTexture(); }, 0},
        {"blend mode", [&] { pass.setBlendMode(BlendModeMultiply); }, 1},
        {"matte type", [&] { pass.setMatteType(kTrackMatteLuma); }, 1},
        {"same matte type", [&] { pass.setMatteType(kTrackMatteLuma); }, 0},
        {"resample mode", [&] { pass.setResampleMode(kLayerResampleBicubicBell); }, 1},
        {"same resample mode", [&] { pass.setResampleMode(kLayerResampleBicubicBell); }, 0},
        {"screen texture", [&] { pass.setUseScreenTexture(true); }, 1},
        {"depth texture given", [&] { pass.setOITLastDepthTexture(depthA.id()); }, 1},
        {"other depth texture", [&] { pass.setOITLastDepthTexture(depthB.id()); }, 0},
        {"no depth texture", [&] { pass.setOITLastDepthTexture(0); }, 0},
        {"depth texture again", [&] { pass.setOITLastDepthTexture(depthA.id()); }, 0},
        {"depth texture dropped before a draw",
         [&] {
             // Taking the texture away and giving another before any draw leaves the pass, when it
             // draws, in the same kind of state as before.
             pass.setOITLastDepthTexture(0);
             pass.setOITLastDepthTexture(depthB.id());
         },
         0},
        {"no depth texture again", [&] { pass.setOITLastDepthTexture(0); }, 0},
        {"not final", [&] { pass.setDrawAsFinal(false); }, 1},
        {"still not final", [&] { pass.setDrawAsFinal(false); }, 0},
        {"became an adjustment layer", [&] { layer.setLayerType(kLayerTypeAdjustment, true); }, 1},
        {"became 3D", [&] { layer.setLayerType(kLayerType3D, true); }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Recording starts before the change, so a program linked inside a setter is counted as
        // well as one linked while drawing.
        ScopedGLRecording rec;
        step.change();
        for (int frame = 0; frame < 3; ++frame) {
            // With three frames, a build on every frame would give 3 links rather than 1.
            mPass->draw(previous, TimeUnit(static_cast<long long>(frame), 25.0));
        }
        EXPECT_EQ(rec->count("glLinkProgram"), step.links);
        expectNoGLError(step.name);
    }
}

// Needs no fixture, as the answer depends on the name alone. The limit lies between iPhone7 and
// iPhone8, and the number is read whole: a check of the first digit would take iPhone10 for 1.
// Other families, and names without a number, give false.
TEST(CompositeRenderPassMachine, LowPrecisionDepthOnOlderPhones) {
    struct Case {
        const char* machine;
        bool low;
    } cases[] = {{"iPhone7,2", true}, {"iPhone6,1", true}, {"iPhone8,1", false}, {"iPhone10,3", false},
                 {"iPad7,2", false},  {"x86_64", false},   {"iPhone", false},    {"iPhone,", false},
                 {"aarch64", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(neddLowP(c.machine), c.low) << c.machine;
    }
}

} // namespace
} // namespace Core
} // namespace Orvane
