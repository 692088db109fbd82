/*
 * Checks the mosaic effect's settings, its transition geometry and its pixels. The value tests
 * load arrays or data files without a layer and read the values back, frame by frame where there
 * are keyframes. The drawing tests compare output with a bilinear read done on the CPU, or check
 * which cells have become transparent. The last one also counts program links, to show that
 * shaders are kept per shape.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/GeneratedEffectTestUtil.h"
#include "effects/SuperMosaic.h"
#include "effects/WarpEffectFixture.h"
#include "support/gl/RecordingGLSuite.h"
#include "support/media/ScopedTempDir.h"

using namespace Orvane::Core;
using EffectTest::CpuPicture;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// `data` goes into the JSON unquoted, so pass an array or a file name with its quotes. The caller
// owns the effect until addEffect takes it.
SuperMosaic* mosaicWith(RenderLayer* layer, const std::string& data, Config* config = nullptr) {
    auto* mosaic = new SuperMosaic(layer);
    mosaic->loadFromJson(EffectTest::parseJson(R"({"name": "JW_Super_Mosaic", "data": )" + data + "}"), config);
    return mosaic;
}

// Square cells of 10 pixels with nothing else switched on. The order is shape, size, ratio, size
// random, size level, its seed, dissolve, its seed, transition type, progress, feather, direction,
// use alpha. The drawing tests below change single entries of this list.
const char* const kPlain = "[1, 10, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1]";

} // namespace

TEST(SuperMosaic, ValuesFromArraysAndDataFiles) {
    SuperMosaic full(static_cast<RenderLayer*>(nullptr));
    // Each of the 13 entries differs from its default where that matters, so a swapped position
    // shows up. Size random, dissolve and progress are given in percent and stored as fractions:
    // 40 becomes 0.4.
    full.loadFromJson(EffectTest::parseJson(R"({"data": [2, 12, 1.5, 40, 3, 7, 25, 9, 3, 60, 2, 45, 0]})"), nullptr);
    const SuperMosaic::AnimationData& v = full.values();
    EXPECT_EQ(v.shapeType, 2);
    EXPECT_EQ(v.size, 12);
    EXPECT_EQ(v.ratio, 1.5f);
    EXPECT_FLOAT_EQ(v.sizeRandom, 0.4f);
    EXPECT_EQ(v.sizeLevel, 3);
    EXPECT_EQ(v.sizeRandomSeed, 7);
    EXPECT_FLOAT_EQ(v.dissolve, 0.25f);
    EXPECT_EQ(v.dissolveRandomSeed, 9);
    EXPECT_EQ(v.transitionType, 3);
    EXPECT_FLOAT_EQ(v.transitionProgress, 0.6f);
    EXPECT_EQ(v.feather, 2);
    EXPECT_EQ(v.direction, 45.0f);
    EXPECT_EQ(v.useAlpha, 0);
    // The render parameters hold what selects the shader: shape 2, transition type 3, and
    // feathering as a yes or no, true here because feather is 2.
    EXPECT_TRUE(full.renderParam() == (MosaicRenderParam{2, 3, true}));
    EXPECT_FALSE(full.hasAnimation());

    // A short array sets only what it holds; the shape needs all 13.
    SuperMosaic shortArray(static_cast<RenderLayer*>(nullptr));
    shortArray.loadFromJson(EffectTest::parseJson(R"({"data": [2, 20, 2]})"), nullptr);
    EXPECT_EQ(shortArray.values().shapeType, 1);
    EXPECT_EQ(shortArray.values().size, 20);
    EXPECT_EQ(shortArray.values().ratio, 2.0f);
    EXPECT_EQ(shortArray.values().useAlpha, 1);

    Orvane::Test::ScopedTempDir folder("orvane-mosaic");
    std::filesystem::create_directories(folder.file("datas"));
    // `transition_progress` starts at index 1, so frames 1, 2 and 3 get 0, 50 and 100 percent.
    // `size` is a string and `ratio` has a bare number where a list is expected, so both must keep
    // their defaults, 10 and 1.
    ASSERT_TRUE(Orvane::Test::writeFileText(
        folder.file("datas/mosaic.json"),
        R"({"shape_type": {"value": [{"index": 0, "value": 1}, {"index": 2, "value": 2}, {"value": 9}]},
            "transition_type": {"value": [{"index": 0, "value": 3}]},
            "transition_progress": {"index": 1, "value": [0, 50, 100]},
            "feather": {"index": 0, "value": [0, 2]},
            "size": "x", "ratio": {"index": 0, "value": 3}})"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/array.json"), "[1, 2]"));
    Config config("{}", folder.path());
    SuperMosaic file(static_cast<RenderLayer*>(nullptr));
    file.loadFromJson(EffectTest::parseJson(R"({"data": "mosaic.json"})"), &config);
    EXPECT_TRUE(file.hasAnimation());
    EXPECT_EQ(file.values().transitionType, 3);
    const struct {
        long long frame;
        int shape;
        float progress;
        bool feathered;
    } frames[] = {{0, 1, 0.0f, false}, {1, 1, 0.0f, true}, {2, 2, 0.5f, true}, {3, 2, 1.0f, true}, {9, 2, 1.0f, true}};
    // Past the end of a list the last value holds, as frame 9 shows. Feather is 0 at frame 0 and 2
    // from frame 1 on, which flips `feathered`. The keyframe value 9 must not appear at any frame.
    for (const auto& f : frames) {
        file.prepareForFrame(TimeUnit(f.frame, 30.0));
        EXPECT_EQ(file.values().shapeType, f.shape) << f.frame; // the keyframe without an index is the same frame
        EXPECT_FLOAT_EQ(file.values().transitionProgress, f.progress) << f.frame;
        EXPECT_EQ(file.renderParam().feathered, f.feathered) << f.frame;
        EXPECT_EQ(file.values().size, 10) << f.frame;
        EXPECT_EQ(file.values().ratio, 1.0f) << f.frame;
    }
    SuperMosaic copy(file);
    EXPECT_TRUE(copy.hasAnimation());
    EXPECT_EQ(copy.matchName(), "JW_Super_Mosaic");

    // None of these gives usable data, so the defaults stay and no animation is reported.
    for (const char* bad : {R"({"data": "array.json"})", R"({"data": "none.json"})", R"({"data": {}})", R"({})"}) {
        SuperMosaic mosaic(static_cast<RenderLayer*>(nullptr));
        mosaic.loadFromJson(EffectTest::parseJson(bad), &config);
        mosaic.prepareForFrame(TimeUnit(2LL, 30.0));
        EXPECT_EQ(mosaic.values().size, 10) << bad;
        EXPECT_FALSE(mosaic.hasAnimation()) << bad;
    }
}

// The angle is first brought into 0 to 360, then its quadrant picks the corner where the line
// starts. -90 becomes 270 and 710 becomes 350, so both start at (0, 30). `corner` holds the two
// ends of the diagonal through that start, which is why opposite quadrants such as 100 and 350
// degrees share it.
TEST(SuperMosaic, LinearTransitionStartCorner) {
    const struct {
        float degrees;
        Vec2 start;
        Vec4 corner;
    } cases[] = {{0, Vec2(0, 0), Vec4(0, 0, 40, 30)},    {-90, Vec2(0, 30), Vec4(40, 0, 0, 30)},
                 {100, Vec2(40, 0), Vec4(40, 0, 0, 30)}, {200, Vec2(40, 30), Vec4(0, 0, 40, 30)},
                 {-360, Vec2(0, 0), Vec4(0, 0, 40, 30)}, {710, Vec2(0, 30), Vec4(40, 0, 0, 30)}};
    for (const auto& c : cases) {
        Vec2 start;
        Vec4 corner;
        ASSERT_TRUE(SuperMosaic::CalculateLineTransitionCorner(c.degrees, Vec2(40, 30), start, corner));
        EXPECT_EQ(start, c.start) << c.degrees;
        EXPECT_TRUE(corner.x == c.corner.x && corner.y == c.corner.y && corner.z == c.corner.z &&
                    corner.w == c.corner.w)
            << c.degrees;
    }
    Vec2 start;
    Vec4 corner;
    // NaN belongs to no quadrant, so the call must report failure.
    EXPECT_FALSE(SuperMosaic::CalculateLineTransitionCorner(std::nanf(""), Vec2(40, 30), start, corner));
}

class SuperMosaicDraw : public EffectTest::WarpEffectFixture {
protected:
    // Every 10 x 10 cell is one colour: the input read at the cell's centre
    // (a corner between four pixels), here in texture pixels with y up.
    static void expectCells(const Image& out, const CpuPicture& in, int cell, const std::string& what) {
        const int h = in.height();
        for (int y = 0; y < out.height(); ++y) {
            for (int x = 0; x < out.width(); ++x) {
                const int ty = h - 1 - y;
                // Left edge of the cell plus half its size: x = 13 with cell 10 gives 10 + 5 = 15.
                // Dividing by 2.0 keeps the half for odd sizes, so cell 5 has its centre at 2.5.
                const double cx = x - x % cell + cell / 2.0;
                const double cy = ty - ty % cell + cell / 2.0;
                // The row was turned to y up to find the cell, and h - cy turns it back. With h =
                // 40, y = 3 gives ty = 36, cy = 35 and a read at 5.
                const EffectTest::Rgbaf e = in.bilinear(cx, h - cy);
                const Rgba8 p = out.at(x, y);
                ASSERT_NEAR(p.r, e.r * 255, 2.0) << what << " " << x << "," << y;
                ASSERT_NEAR(p.g, e.g * 255, 2.0) << what << " " << x << "," << y;
                ASSERT_NEAR(p.b, e.b * 255, 2.0) << what << " " << x << "," << y;
                ASSERT_EQ(p.a, 255) << what << " " << x << "," << y;
            }
        }
    }
};

TEST_F(SuperMosaicDraw, SquareCellsTakeTheColourAtTheirCentre) {
    const std::vector<Rgba8> pixels = EffectTest::ramp(40, 40);
    const CpuPicture picture(40, 40, pixels);
    Image outputs[2];
    for (bool flipped : {false, true}) {
        TestTexture input(40, 40, pixels, flipped);
        RenderLayer* l = layer(40, 40);
        SuperMosaic* original = mosaicWith(l, kPlain);
        l->addEffect(new SuperMosaic(*original));
        delete original;
        outputs[flipped] = run(l, input.glTexture());
        // Both orientations are held against the same upright picture, so a flipped texture must
        // not turn the result over.
        expectCells(outputs[flipped], picture, 10, flipped ? "flipped" : "upright");
    }
}

TEST_F(SuperMosaicDraw, DissolveAndLinearTransition) {
    const std::vector<Rgba8> pixels = EffectTest::ramp(40, 40);
    TestTexture input(40, 40, pixels);
    RenderLayer* gone = layer(40, 40);
    // Dissolve 100 removes every cell.
    gone->addEffect(mosaicWith(gone, "[1, 10, 1, 0, 1, 0, 100, 0, 1, 0, 0, 0, 1]"));
    const Image none = run(gone, input.glTexture());
    for (const Rgba8& p : none.glRows()) {
        ASSERT_EQ(p.a, 0);
    }
    // Half way with direction 0: the cells whose centre lies at x <= 20.
    RenderLayer* half = layer(40, 40);
    half->addEffect(mosaicWith(half, "[1, 10, 1, 0, 1, 0, 0, 0, 1, 50, 0, 0, 1]"));
    const Image out = run(half, input.glTexture());
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Cells vanish whole. Their centres lie at 5, 15, 25 and 35, so the first two are gone
            // at progress 50, and without feather the edge at x = 20 is sharp.
            ASSERT_EQ(out.at(x, y).a, x < 20 ? 0 : 255) << x << "," << y;
        }
    }
    // use_alpha 0 shows the picture where the cells are gone.
    RenderLayer* shown = layer(40, 40);
    shown->addEffect(mosaicWith(shown, "[1, 10, 1, 0, 1, 0, 0, 0, 1, 50, 0, 0, 0]"));
    const Image behind = run(shown, input.glTexture());
    // Pixel (3, 7) lies in the half that is gone, so it must be the untouched input and not a cell
    // colour.
    EXPECT_EQ(behind.at(3, 7), pixels[7 * 40 + 3]);
}

// Shapes switching every frame build two programs; at ratio 50 the cells
// are half as large; an empty input draws nothing.
TEST_F(SuperMosaicDraw, ShaderCacheRatioAndEmptyInput) {
    Orvane::Test::ScopedTempDir folder("orvane-mosaic-draw");
    std::filesystem::create_directories(folder.file("datas"));
    ASSERT_TRUE(Orvane::Test::writeFileText(
        folder.file("datas/shapes.json"),
        R"({"shape_type": {"value": [{"index": 0, "value": 1}, {"index": 1, "value": 2}, {"index": 2, "value": 1},
                                     {"index": 3, "value": 2}]}})"));
    Config config("{}", folder.path());
    // Ratio 50 halves the 40 x 40 layer to 20 x 20 pixels, and cells of size 10 shrink to 5 with
    // it.
    manager(50);
    const std::vector<Rgba8> pixels = EffectTest::ramp(20, 20);
    TestTexture input(20, 20, pixels);
    RenderLayer* l = layer(40, 40);
    auto* mosaic = mosaicWith(l, R"("shapes.json")", &config);
    l->addEffect(mosaic);
    size_t links = 0;
    // The shapes run 1, 2, 1, 2. Each is linked on first use and found in the cache afterwards,
    // which makes two links over four frames.
    for (long long frame = 0; frame < 4; ++frame) {
        Orvane::Test::ScopedGLRecording rec;
        const Image out = run(l, input.glTexture(), frame);
        links += rec->count("glLinkProgram");
        if (frame == 0) {
            // expectCells knows square cells, so it fits shape 1 at frame 0. Later frames are
            // checked for coverage alone.
            expectCells(out, CpuPicture(20, 20, pixels), 5, "ratio 50");
        } else {
            for (const Rgba8& p : out.glRows()) {
                ASSERT_EQ(p.a, 255) << frame; // triangles cover the picture too
            }
        }
    }
    EXPECT_EQ(links, 2u);
    EXPECT_EQ(mosaic->cachedShaderCount(), 2u);

    // Drawn after four real frames, so stale cells would show up here.
    const Image none = run(l, GLTexture());
    for (const Rgba8& p : none.glRows()) {
        ASSERT_EQ(p, Rgba8(0, 0, 0, 0));
    }
}
