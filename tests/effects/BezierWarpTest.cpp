/*
 * Tests a warp that bends a layer's picture into a patch bounded by four cubic curves. The first
 * tests need no drawing: they load patches from JSON, ask willExtendLayerSize how the layer's area
 * changes for a frame, and compare the resulting grid and bounds with the curves. The later ones
 * add the effect to a layer, run it on a texture and read pixels back. Patches come inline or from
 * a file with one entry per frame, and the two sources treat short data differently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "effects/BezierWarpEffect.h"
#include "effects/WarpEffectFixture.h"
#include "support/media/ScopedTempDir.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// A rectangle's patch with every control at a third or two thirds of its
// straight side, moved by (dx, dy).
std::string straightPatch(float w, float h, float dx = 0.0f, float dy = 0.0f) {
    // Twelve points, going round from the top left: corner, two controls, next corner, and so on.
    // The bottom side thus runs right to left and the left side upwards. For w = 60 the top side
    // is x = 0, 20, 40, 60.
    const float points[24] = {0,         0,         w / 3,     0,     2 * w / 3, 0,     w, 0,
                              w,         h / 3,     w,         2 * h / 3,        w,     h, 2 * w / 3,
                              h,         w / 3,     h,         0,     h,         0,     2 * h / 3,
                              0,         h / 3};
    std::ostringstream text;
    text << "[";
    for (int i = 0; i < 24; ++i) {
        // Even entries are x and odd ones y, hence the choice between dx and dy.
        text << (i ? ", " : "") << points[i] + (i % 2 == 0 ? dx : dy);
    }
    text << "]";
    return text.str();
}

// Sides bent outwards and inwards.
const char* const kCurvedPatch =
    "[0,0, 20,-10, 40,10, 60,0, 70,15, 50,30, 60,40, 40,50, 20,30, 0,40, -10,30, 10,10]";

// `corner` is pasted in as raw JSON: either an array of 24 numbers or a quoted file name, which
// needs `config` to be found. The caller takes over the returned pointer, by a unique_ptr or by
// handing it to a layer.
BezierWarpEffect* warpWith(RenderLayer* layer, const std::string& corner, Config* config = nullptr) {
    auto* warp = new BezierWarpEffect(layer);
    warp->loadFromJson(EffectTest::parseJson(R"({"name": "ADBE BEZMESH", "data": {"corner": )" + corner + "}}"),
                       config);
    return warp;
}

} // namespace

TEST(BezierWarp, CubicPoint) {
    EXPECT_FLOAT_EQ(bezierPoint(1, 5, -2, 7, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(bezierPoint(1, 5, -2, 7, 1.0f), 7.0f);
    // At the middle the weights are 1, 3, 3, 1 over 8: (1 + 15 - 6 + 7) / 8 = 2.125.
    EXPECT_FLOAT_EQ(bezierPoint(1, 5, -2, 7, 0.5f), (1 + 3 * 5 + 3 * -2 + 7) / 8.0f);
    const float t = 0.3f;
    const float u = 1.0f - t;
    EXPECT_NEAR(bezierPoint(1, 5, -2, 7, t), u * u * u * 1 + 3 * u * u * t * 5 + 3 * u * t * t * -2 + t * t * t * 7,
                1e-5);
}

// Row 0 lies on the top side, the last row on the bottom one (traced left to
// right), the first and last columns on the left and right sides.
TEST(BezierWarp, GridEdgesLieOnTheSides) {
    std::unique_ptr<BezierWarpEffect> warp(warpWith(nullptr, kCurvedPatch));
    ASSERT_EQ(warp->frames().size(), 1u);
    LayerSizeExtendData record = EffectTest::recordOf(60, 40);
    // The grid and bounds checked below are read after this call, which works on frame 0.
    EXPECT_TRUE(warp->willExtendLayerSize(record, 0));
    const BezierWarpEffect::BezierWarpData& p = warp->frames()[0];
    const int n = BezierWarpEffect::kColumns;
    const int m = BezierWarpEffect::kRows;
    auto curve = [](const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, float t) {
        return Vec2(bezierPoint(a.x, b.x, c.x, d.x, t), bezierPoint(a.y, b.y, c.y, d.y, t));
    };
    for (int i = 0; i <= n; ++i) {
        const float t = float(i) / n;
        EXPECT_TRUE(Vec2::equalWithTolerance(warp->gridPoint(i, 0), curve(p.tl(), p.control(0), p.control(1), p.tr(), t),
                                             1e-3f))
            << i;
        // The stored order of the bottom side is right to left, so tracing it from the left takes
        // control 5 before control 4. The left side takes 7 before 6 for the same reason.
        EXPECT_TRUE(Vec2::equalWithTolerance(warp->gridPoint(i, m), curve(p.bl(), p.control(5), p.control(4), p.br(), t),
                                             1e-3f))
            << i;
    }
    for (int j = 0; j <= m; ++j) {
        const float t = float(j) / m;
        EXPECT_TRUE(Vec2::equalWithTolerance(warp->gridPoint(0, j), curve(p.tl(), p.control(7), p.control(6), p.bl(), t),
                                             1e-3f));
        EXPECT_TRUE(Vec2::equalWithTolerance(warp->gridPoint(n, j), curve(p.tr(), p.control(2), p.control(3), p.br(), t),
                                             1e-3f));
    }
    // The area is the patch's box: x from about -3.1 (the left side's bulge).
    EXPECT_LT(warp->bounds().x, -2.0f);
    // The offset is the negated origin of the box, which brings its top left corner to (0, 0). The
    // size drops the fractions of the box's width and height.
    EXPECT_EQ(record.mOffset, Vec2(-warp->bounds().x, -warp->bounds().y));
    EXPECT_EQ(record.mSize, Vec2i(int(warp->bounds().z), int(warp->bounds().w)));
}

TEST(BezierWarp, StraightPatchKeepsTheAreaAndNegativePatchGetsItsBox) {
    std::unique_ptr<BezierWarpEffect> straight(warpWith(nullptr, straightPatch(60, 30)));
    LayerSizeExtendData record = EffectTest::recordOf(60, 30);
    // The box equals the layer's area, so nothing is extended and the record keeps its size.
    EXPECT_FALSE(straight->willExtendLayerSize(record, 0));
    EXPECT_EQ(record.mSize, Vec2i(60, 30));
    for (int i = 0; i <= BezierWarpEffect::kColumns; i += 5) {
        for (int j = 0; j <= BezierWarpEffect::kRows; j += 5) {
            // Controls at the thirds make each side linear in its parameter, so the grid is evenly
            // spaced: 3 per column across 60 and 1.5 per row across 30. Unevenly placed controls
            // would bunch the points even on a straight side.
            EXPECT_TRUE(Vec2::equalWithTolerance(straight->gridPoint(i, j), Vec2(3.0f * i, 1.5f * j), 1e-4f));
        }
    }

    // A patch lying wholly outside the layer gets just its own box, not the union with the layer.
    // Its origin (-100, -50) becomes the offset (100, 50).
    std::unique_ptr<BezierWarpEffect> negative(warpWith(nullptr, straightPatch(40, 20, -100, -50)));
    LayerSizeExtendData moved = EffectTest::recordOf(60, 30);
    EXPECT_TRUE(negative->willExtendLayerSize(moved, 0));
    EXPECT_NEAR(negative->bounds().x, -100.0f, 1e-4);
    EXPECT_NEAR(negative->bounds().y, -50.0f, 1e-4);
    EXPECT_NEAR(negative->bounds().z, 40.0f, 1e-4);
    EXPECT_NEAR(negative->bounds().w, 20.0f, 1e-4);
    EXPECT_EQ(moved.mOffset, Vec2(100, 50));
    EXPECT_EQ(moved.mStepOffset, Vec2(100, 50));
}

TEST(BezierWarp, FramesFromJson) {
    Orvane::Test::ScopedTempDir folder("orvane-bez");
    // The file is named without its folder in the JSON; it is looked up in `datas` below the
    // config's folder.
    std::filesystem::create_directories(folder.file("datas"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/warp.json"),
                                            "[" + straightPatch(60, 30) + ", 7, [1, 2, 3], " +
                                                straightPatch(60, 30, 5, 5) + "]"));
    EffectTest::LogCapture quiet;
    Config config("{}", folder.path());

    std::unique_ptr<BezierWarpEffect> warp(warpWith(nullptr, "\"warp.json\"", &config));
    // Of the four entries the number 7 is dropped and shifts the later ones down, while [1, 2, 3]
    // holds its place as an invalid frame. The patch moved by 5 is therefore frame 2.
    ASSERT_EQ(warp->frames().size(), 3u); // the short entry keeps its frame
    EXPECT_TRUE(warp->hasAnimation());
    EXPECT_FALSE(warp->frames()[1].isValid());
    const struct {
        long long frame;
        bool grows;
    } frames[] = {{0, false}, {1, false}, {2, true}, {-1, true}, {9, true}};
    // Frame 1 is the invalid one and changes nothing. Frames outside the list, -1 as well as 9,
    // use the last entry. That patch has its box at (5, 5), so the offset is -5 while the size
    // stays 60 by 30; the return value tells of a moved area, not only of a larger one.
    for (const auto& f : frames) {
        LayerSizeExtendData record = EffectTest::recordOf(60, 30);
        EXPECT_EQ(warp->willExtendLayerSize(record, f.frame), f.grows) << f.frame;
        EXPECT_EQ(record.mSize, Vec2i(60, 30)) << f.frame;
        EXPECT_EQ(record.mOffset, f.grows ? Vec2(-5, -5) : Vec2(0, 0)) << f.frame;
    }

    // A short array given inline leaves no frames at all, unlike a short entry in a file. An
    // effect without frames must still answer willExtendLayerSize, with false.
    for (const char* bad : {R"({"data": [1, 2]})", R"({"data": {"corner": 5}})", R"({"data": {"corner": [1, 2]}})",
                            R"({"data": {"corner": "missing.json"}})", R"({"data": {}})", R"({})"}) {
        BezierWarpEffect empty(static_cast<RenderLayer*>(nullptr));
        empty.loadFromJson(EffectTest::parseJson(bad), &config);
        EXPECT_TRUE(empty.frames().empty()) << bad;
        LayerSizeExtendData record = EffectTest::recordOf(60, 30);
        EXPECT_FALSE(empty.willExtendLayerSize(record, 0));
    }
    BezierWarpEffect copy(*warp);
    EXPECT_EQ(copy.frames().size(), 3u);
    EXPECT_EQ(copy.matchName(), "JW_Bezier_Warp");
}

// ---- On llvmpipe ----

using BezierWarpDraw = EffectTest::WarpEffectFixture;

// The input is drawn once per row order, and the two results may differ by at most 1 per channel.
// The colours vary with x and y, so a flipped, mirrored or shifted picture would fail.
TEST_F(BezierWarpDraw, StraightPatchReproducesTheInput) {
    const std::vector<Rgba8> pixels =
        EffectTest::makePixels(60, 30, [](int x, int y) { return Rgba8(x * 4, y * 8, (x * y) % 256, 255); });
    Image outputs[2];
    for (bool flipped : {false, true}) {
        RenderLayer* l = layer(60, 30);
        l->addEffect(warpWith(l, straightPatch(60, 30)));
        TestTexture input(60, 30, pixels, flipped);
        outputs[flipped] = run(l, input.glTexture());
    }
    const Image& out = outputs[0];
    ASSERT_EQ(out.width(), 60);
    ASSERT_EQ(out.height(), 30);
    EXPECT_LE(EffectTest::maxDifference(outputs[0], outputs[1]), 1);
    // The outermost row and column on each side are left out, because their alpha is reduced.
    for (int y = 1; y < 29; ++y) {
        for (int x = 1; x < 59; ++x) {
            EXPECT_TRUE(out.at(x, y).near(pixels[y * 60 + x], 2)) << x << "," << y << " " << out.at(x, y);
        }
    }
    // The ring softens the outermost pixels.
    EXPECT_LT(out.at(0, 15).a, 255);
    EXPECT_GT(out.at(0, 15).a, 0);
}

TEST_F(BezierWarpDraw, ShortEntryDrawsNothing) {
    Orvane::Test::ScopedTempDir folder("orvane-bez");
    std::filesystem::create_directories(folder.file("datas"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/warp.json"), "[[1, 2, 3]]"));
    Config config("{}", folder.path());
    RenderLayer* l = layer(32, 32);
    l->addEffect(warpWith(l, "\"warp.json\"", &config));
    TestTexture input(32, 32, Rgba8(255, 0, 0, 255));
    // The invalid frame still yields an output of the layer's size, but fully transparent: the red
    // input is not passed through.
    const Image out = run(l, input.glTexture());
    ASSERT_EQ(out.width(), 32);
    EXPECT_EQ(out.at(16, 16), Rgba8(0, 0, 0, 0));
}

// Mend: a layer scaled to nothing gets no edge ring (its width would be
// 1 / 0); the cells alone draw, with hard edges.
TEST_F(BezierWarpDraw, LayerScaledToNothingDrawsNoRing) {
    RenderLayer* l = layer(60, 30);
    // The scale is zero before the effect runs, yet the output is still 60 wide, so the drawing
    // size does not come from the layer's scale.
    l->setScaleAtTime(Vec3(0.0f, 0.0f, 0.0f), 0);
    l->addEffect(warpWith(l, straightPatch(60, 30)));
    TestTexture input(60, 30, Rgba8(0, 0, 255, 255));
    const Image out = run(l, input.glTexture());
    ASSERT_EQ(out.width(), 60);
    // This is the border pixel whose alpha lies between 0 and 255 for the same patch on an
    // unscaled layer; full opacity here shows that the softening is gone.
    EXPECT_EQ(out.at(0, 15), Rgba8(0, 0, 255, 255));
    EXPECT_EQ(out.at(30, 15), Rgba8(0, 0, 255, 255));
}
